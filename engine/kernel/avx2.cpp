// The same kernel compiled for AVX2 (without FMA, so nothing contracts);
// chosen at run time where the CPU has it.
#include "engine/kernel/entry.h"
