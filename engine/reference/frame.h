#pragma once
// The reference kernel: the processing frame, one host sample and one
// internal step at a time, through the stages of this folder in the order
// the engine's description gives. The oracle of every fast path, and a
// kernel path of its own (KernelPath::Reference). Cost: about five times
// the fast kernels'.
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/reverb_state.h"

namespace vantorelle::reference {

void processSingle(ReverbState& st, const float* inL, const float* inR, float* outL, float* outR,
                   int32_t count, const BlockSettings& s);
void processDouble(ReverbState& st, const double* inL, const double* inR, double* outL,
                   double* outR, int32_t count, const BlockSettings& s);

// One internal step on the guarded input pair: the stages in order; returns
// the new internal output pair (the double path's unrounded).
template <typename Value>
struct StepOutput {
  Value left, right;
};
StepOutput<float> runInternalStep(ReverbState& st, float inputL, float inputR, const BlockSettings& s);
StepOutput<double> runInternalStep(ReverbState& st, double inputL, double inputR, const BlockSettings& s);

}  // namespace vantorelle::reference
