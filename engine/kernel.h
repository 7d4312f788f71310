#pragma once
// The block kernels of the engine, one per instruction set, and the choice
// among them. Every kernel computes the same bits; the choice only changes
// speed.
//
// x86 builds carry an SSE2 and an AVX2 kernel; aarch64 builds the NEON one
// (the kernel's generic vector form compiled for NEON); any other target
// (WebAssembly SIMD, for one) the generic form alone.
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/reverb_state.h"

#if defined(__x86_64__) || defined(__i386__)
#define VANTORELLE_KERNELS_X86 1
#elif defined(__aarch64__)
#define VANTORELLE_KERNELS_NEON 1
#else
#define VANTORELLE_KERNELS_GENERIC 1
#endif

namespace vantorelle {

enum class KernelPath : int32_t { Sse2 = 0, Avx2 = 1, Neon = 2, Generic = 3 };
inline constexpr KernelPath kKernelPaths[] = {KernelPath::Sse2, KernelPath::Avx2, KernelPath::Neon,
                                              KernelPath::Generic};

// "sse2", "avx2", "neon", "generic". [any-thread]
const char* kernelPathName(KernelPath path);
// True when this build has the path and the CPU (and OS) can run it.
bool kernelPathAvailable(KernelPath path);
// The path that process calls use: the widest available one unless forced.
KernelPath activeKernelPath();
// The path chosen when the library loaded (the widest available one).
KernelPath preferredKernelPath();
// For tests and benchmarks: makes every later process call of every instance
// use the path (ignored when it is not available). Not for the audio thread.
void forceKernelPath(KernelPath path);

#define VANTORELLE_DECLARE_KERNEL(ns)                                                       \
  namespace ns {                                                                            \
  void processSingle(ReverbState& st, const float* inL, const float* inR, float* outL,      \
                     float* outR, int32_t count, const BlockSettings& s);                   \
  void processDouble(ReverbState& st, const double* inL, const double* inR, double* outL,   \
                     double* outR, int32_t count, const BlockSettings& s);                  \
  }
#if defined(VANTORELLE_KERNELS_X86)
VANTORELLE_DECLARE_KERNEL(sse2)
VANTORELLE_DECLARE_KERNEL(avx2)
#elif defined(VANTORELLE_KERNELS_NEON)
VANTORELLE_DECLARE_KERNEL(neon)
#else
VANTORELLE_DECLARE_KERNEL(generic)
#endif
#undef VANTORELLE_DECLARE_KERNEL

}  // namespace vantorelle
