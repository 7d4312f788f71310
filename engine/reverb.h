#pragma once
#include <atomic>
#include <cstdint>

#include "block_settings.h"
#include "kernel.h"
#include "parameters.h"
#include "reverb_state.h"

namespace vantorelle {

// The reverb engine: one ReverbState and the two processing paths. Knows
// nothing of the plug-in interface. [audio-thread] for the process calls:
// no allocation, no locks, no library calls that may block.
class Reverb {
 public:
  // Seeds are the generator states rngL, rngR (never 0).
  Reverb(uint32_t seedL, uint32_t seedR);
  // A copy continues exactly where the original stands, on its path.
  Reverb(const Reverb& other);
  Reverb& operator=(const Reverb& other);

  // Back to the state construction left: silent lines, positions, filters,
  // output pair, and the generators at the seeds. Allocation-free, so the
  // audio thread may call it between blocks (CLAP's reset does).
  void reset();

  // The seeds it was made with.
  uint32_t seedLeft() const { return seedL_; }
  uint32_t seedRight() const { return seedR_; }

  // Single precision: guard, network, interpolation and dither.
  void processReplacing(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t count, const ParameterValues& params, float sampleRate);
  // Double precision: the same network on the same state, no dither noise.
  void processDoubleReplacing(const double* inL, const double* inR, double* outL, double* outR,
                              int32_t count, const ParameterValues& params, float sampleRate);

  // Runs this instance on one kernel path from its next block, whatever
  // forceKernelPath chose (tests run two paths side by side; a user who
  // suspects a fast kernel renders with the reference). Ignored when the
  // path is not available. [any-thread]
  void pinKernelPath(KernelPath path);

  const ReverbState& state() const { return state_; }
  ReverbState& mutableState() { return state_; }  // for tests that set up a state

 private:
  KernelPath kernelPath() const;

  ReverbState state_;
  uint32_t seedL_, seedR_;
  std::atomic<int32_t> pinnedPath_{-1};  // a KernelPath, or -1 for the process-wide choice
};

}  // namespace vantorelle
