/*
 * Picks which block kernel runs: a CPU check sets the preferred path at load, and an atomic holds
 * the active one. Callers read the active path, then turn it into a function pointer with the
 * kernel lookups. Those lookups don't check the CPU, so a path from elsewhere has to pass
 * kernelPathAvailable first.
 */
#include "engine/kernel.h"

#include <atomic>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/reference/frame.h"

namespace vantorelle {
namespace {

bool cpuHasAvx2() {
#if defined(VANTORELLE_KERNELS_X86)
  return cpuRunsAvx2();
#else
  return false;
#endif
}

// The fast path every CPU of the build's architecture runs.
#if defined(VANTORELLE_KERNELS_X86)
constexpr KernelPath kBaseline = KernelPath::Sse2;
#elif defined(VANTORELLE_KERNELS_NEON)
constexpr KernelPath kBaseline = KernelPath::Neon;
#else
constexpr KernelPath kBaseline = KernelPath::Generic;
#endif

// Decided once when the library loads; only tests and tools change it later,
// possibly while other threads process: each block reads it once.
const KernelPath gPreferredPath = cpuHasAvx2() ? KernelPath::Avx2 : kBaseline;
// Must stay below gPreferredPath: initialisation within a file follows definition order, and this
// copies its value.
std::atomic<KernelPath> gActivePath{gPreferredPath};
static_assert(std::atomic<KernelPath>::is_always_lock_free);

}  // namespace

const char* kernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::Sse2: return "sse2";
    case KernelPath::Avx2: return "avx2";
    case KernelPath::Neon: return "neon";
    case KernelPath::Generic: return "generic";
    case KernelPath::Reference: return "reference";
  }
  return "unknown";
}

// On failure, including a null name, path keeps its old value.
bool kernelPathNamed(const char* name, KernelPath& path) {
  for (KernelPath p : kKernelPaths) {
    if (name && std::strcmp(name, kernelPathName(p)) == 0) {
      path = p;
      return true;
    }
  }
  return false;
}

bool kernelPathAvailable(KernelPath path) {
  // The baseline and the reference need no CPU check; on x86, Neon and Generic fail all three
  // tests.
  return path == kBaseline || path == KernelPath::Reference ||
         (path == KernelPath::Avx2 && cpuHasAvx2());
}

BlockKernel<float> singleKernelOf(KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return reference::processSingle;
#if defined(VANTORELLE_KERNELS_X86)
    case KernelPath::Avx2: return avx2::processSingle;
    // Also catches paths this build lacks: Neon on x86 yields the SSE2 kernel, not null.
    default: return sse2::processSingle;
#elif defined(VANTORELLE_KERNELS_NEON)
    default: return neon::processSingle;
#else
    default: return generic::processSingle;
#endif
  }
}

BlockKernel<double> doubleKernelOf(KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return reference::processDouble;
#if defined(VANTORELLE_KERNELS_X86)
    case KernelPath::Avx2: return avx2::processDouble;
    default: return sse2::processDouble;
#elif defined(VANTORELLE_KERNELS_NEON)
    default: return neon::processDouble;
#else
    default: return generic::processDouble;
#endif
  }
}

// Relaxed order is enough because the path is a self-contained value that publishes no other data.
KernelPath activeKernelPath() { return gActivePath.load(std::memory_order_relaxed); }

KernelPath preferredKernelPath() { return gPreferredPath; }

void forceKernelPath(KernelPath path) {
  if (kernelPathAvailable(path)) gActivePath.store(path, std::memory_order_relaxed);
}

}  // namespace vantorelle
