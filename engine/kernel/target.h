#pragma once
// Which form of the fast kernel a translation unit compiles: its namespace
// (vantorelle::sse2, ::avx2, ::neon or ::generic), from its compiler flags
// unless it names one first (each path's own source does, so that its
// symbols keep their names whatever flags a build adds), and whether the few
// x86 instructions are used directly. Every piece of the kernel includes
// this first; a unit that defines VANTORELLE_KERNEL_GENERIC gets the generic
// vector form on any target (the stage checker builds it on x86 too).
//
// The pieces are written with GCC/Clang vector extensions. Every lane does
// the float operations of the one step it stands for, so every form computes
// the same bits.
#if defined(VANTORELLE_KERNEL_GENERIC) || !(defined(__x86_64__) || defined(__i386__))
#define VR_X86 0
#else
#define VR_X86 1
#endif

#if !defined(VANTORELLE_KERNEL_NS)
#if defined(VANTORELLE_KERNEL_GENERIC)
#define VANTORELLE_KERNEL_NS generic
#elif VR_X86 && defined(__AVX2__)
#define VANTORELLE_KERNEL_NS avx2
#elif VR_X86
#define VANTORELLE_KERNEL_NS sse2
#elif defined(__aarch64__)
#define VANTORELLE_KERNEL_NS neon
#else
#define VANTORELLE_KERNEL_NS generic
#endif
#endif

#if VR_X86
#include <immintrin.h>
#endif

#define VR_INLINE inline __attribute__((always_inline))
#define VR_RESTRICT __restrict__
