#include "engine/kernel.h"

namespace vantorelle {
namespace {

bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Decided once when the library loads; only tests change it later.
KernelPath gActivePath = cpuHasAvx2() ? KernelPath::Avx2 : KernelPath::Sse2;

}  // namespace

bool kernelPathAvailable(KernelPath path) {
  return path == KernelPath::Sse2 || (path == KernelPath::Avx2 && cpuHasAvx2());
}

KernelPath activeKernelPath() { return gActivePath; }

void forceKernelPath(KernelPath path) {
  if (kernelPathAvailable(path)) gActivePath = path;
}

}  // namespace vantorelle
