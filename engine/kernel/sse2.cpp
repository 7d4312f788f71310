// Baseline kernel: SSE2, what every x86-64 CPU and both DLLs' targets have.
#include "engine/kernel/entry.h"
