// The same kernel compiled for AVX2 (without FMA, so nothing contracts);
// chosen at run time where the CPU has it.
#define VANTORELLE_KERNEL_NS avx2
#include "engine/kernel/entry.h"
