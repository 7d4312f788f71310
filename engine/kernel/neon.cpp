// The kernel on aarch64: its generic vector form on 128-bit NEON registers
// (NEON is part of every ARMv8-A CPU, so there is nothing to choose).
#define VANTORELLE_KERNEL_NS neon
#include "engine/kernel/entry.h"
