/*
 * Holds one reverb state and advances it through a float or a double entry point, so successive
 * calls, even of mixed precision, continue the same tail.
 */
#pragma once
// Straightforward engine kept as the oracle of the differential tests.
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/parameters.h"
#include "engine/reverb_state.h"

namespace vantorelle::reference {

class ReferenceReverb {
 public:
  ReferenceReverb(uint32_t seedL, uint32_t seedR);

  void processReplacing(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t count, const ParameterValues& params, float sampleRate);
  void processDoubleReplacing(const double* inL, const double* inR, double* outL, double* outR,
                              int32_t count, const ParameterValues& params, float sampleRate);

  const ReverbState& state() const { return state_; }
  // Lets a test alter the state between calls; the next block continues from whatever it left.
  ReverbState& mutableState() { return state_; }

 private:
  ReverbState state_;
};

}  // namespace vantorelle::reference
