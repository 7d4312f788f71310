#pragma once
// The block kernels of the engine, one per instruction set, and the choice
// among them. Every kernel computes the same bits; the choice only changes
// speed.
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/reverb_state.h"

namespace vantorelle {

enum class KernelPath : int32_t { Sse2 = 0, Avx2 = 1 };

// True when this build has the path and the CPU (and OS) can run it.
bool kernelPathAvailable(KernelPath path);
// The path that process calls use: the widest available one unless forced.
KernelPath activeKernelPath();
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
VANTORELLE_DECLARE_KERNEL(sse2)
VANTORELLE_DECLARE_KERNEL(avx2)
#undef VANTORELLE_DECLARE_KERNEL

}  // namespace vantorelle
