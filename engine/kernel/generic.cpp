// The kernel in its generic vector form, for targets without a kernel of
// their own (WebAssembly with 128-bit SIMD, for one).
#define VANTORELLE_KERNEL_NS generic
#include "engine/kernel/entry.h"
