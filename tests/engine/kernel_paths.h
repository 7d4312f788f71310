#pragma once
// The kernel paths that this build has and this CPU runs, for tests that
// force each in turn.
#include <vector>

#include "engine/kernel.h"

namespace vantorelle {

inline std::vector<KernelPath> availableKernelPaths() {
  std::vector<KernelPath> paths;
  for (KernelPath path : kKernelPaths)
    if (kernelPathAvailable(path)) paths.push_back(path);
  return paths;
}

}  // namespace vantorelle
