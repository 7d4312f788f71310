// Baseline kernel: SSE2, what every x86-64 CPU and both DLLs' targets have.
#define VANTORELLE_KERNEL_NS sse2
#include "engine/kernel/entry.h"
