#pragma once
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

  // Runs this instance on one kernel path whatever forceKernelPath chose, so
  // that tests can run two paths side by side (ignored when the path is not
  // available). [main-thread]
  void pinKernelPath(KernelPath path);

  const ReverbState& state() const { return state_; }
  ReverbState& mutableState() { return state_; }  // for tests that set up a state

 private:
  KernelPath kernelPath() const;

  ReverbState state_;
  uint32_t seedL_, seedR_;
  bool pinned_ = false;
  KernelPath pinnedPath_ = KernelPath::Reference;
};

}  // namespace vantorelle
