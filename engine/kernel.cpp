#include "engine/kernel.h"

#include "engine/cpu_features.h"

namespace vantorelle {
namespace {

bool cpuHasAvx2() {
#if defined(VANTORELLE_KERNELS_X86)
  return cpuRunsAvx2();
#else
  return false;
#endif
}

// The path every CPU of the build's architecture runs.
#if defined(VANTORELLE_KERNELS_X86)
constexpr KernelPath kBaseline = KernelPath::Sse2;
#elif defined(VANTORELLE_KERNELS_NEON)
constexpr KernelPath kBaseline = KernelPath::Neon;
#else
constexpr KernelPath kBaseline = KernelPath::Generic;
#endif

// Decided once when the library loads; only tests change it later.
const KernelPath gPreferredPath = cpuHasAvx2() ? KernelPath::Avx2 : kBaseline;
KernelPath gActivePath = gPreferredPath;

}  // namespace

const char* kernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::Sse2: return "sse2";
    case KernelPath::Avx2: return "avx2";
    case KernelPath::Neon: return "neon";
    case KernelPath::Generic: return "generic";
  }
  return "unknown";
}

bool kernelPathAvailable(KernelPath path) {
  return path == kBaseline || (path == KernelPath::Avx2 && cpuHasAvx2());
}

KernelPath activeKernelPath() { return gActivePath; }

KernelPath preferredKernelPath() { return gPreferredPath; }

void forceKernelPath(KernelPath path) {
  if (kernelPathAvailable(path)) gActivePath = path;
}

}  // namespace vantorelle
