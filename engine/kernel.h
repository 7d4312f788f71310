#pragma once
// The block kernels of the engine and the choice among them. Every kernel
// computes the same bits; the choice only changes speed.
//
// x86 builds carry an SSE2 and an AVX2 kernel; aarch64 builds the NEON one
// (the kernel's generic vector form compiled for NEON); any other target
// (WebAssembly SIMD, for one) the generic form alone. Every build also has
// the reference kernel (engine/reference/), the per-stage form that the fast
// ones are proved equal to: a user who suspects a fast kernel can render
// with it (vantorelle-render --kernel reference) and compare.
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

enum class KernelPath : int32_t { Sse2 = 0, Avx2 = 1, Neon = 2, Generic = 3, Reference = 4 };
inline constexpr KernelPath kKernelPaths[] = {KernelPath::Sse2, KernelPath::Avx2, KernelPath::Neon,
                                              KernelPath::Generic, KernelPath::Reference};

template <typename Sample>
using BlockKernel = void (*)(ReverbState&, const Sample* inL, const Sample* inR, Sample* outL,
                             Sample* outR, int32_t count, const BlockSettings&);

// "sse2", "avx2", "neon", "generic", "reference". [any-thread]
const char* kernelPathName(KernelPath path);
// The path of that name; false for none. [any-thread]
bool kernelPathNamed(const char* name, KernelPath& path);
// True when this build has the path and the CPU (and OS) can run it. [any-thread]
bool kernelPathAvailable(KernelPath path);
// The block kernel of a path that kernelPathAvailable accepts, in one
// precision (a build that never processes doubles links none). [any-thread]
BlockKernel<float> singleKernelOf(KernelPath path);
BlockKernel<double> doubleKernelOf(KernelPath path);
// The path that process calls use: the widest available one unless forced. [any-thread]
KernelPath activeKernelPath();
// The path chosen when the library loaded (the widest available one). [any-thread]
KernelPath preferredKernelPath();
// Makes every later block of every instance (not pinned to a path) use the
// path; ignored when it is not available. A block under way finishes on the
// path it started with. [any-thread]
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
