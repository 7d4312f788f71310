// The engine as first written, one internal step at a time in the order the
// processing is described: the oracle that the optimised engine must match
// bit for bit. Test-only; not linked into the plug-in.
#include "tests/reference/reference_reverb.h"

#include <cmath>
#include <type_traits>

#include "engine/float_environment.h"
#include "engine/generator.h"
#include "engine/state_reset.h"
#include "tests/reference/reference_stages.h"

namespace vantorelle::reference {
namespace {

// The per-host-sample frame shared by both precisions: guard, accumulator,
// internal step, interpolation, generators and (single precision) dither.
template <typename Sample>
void processFrame(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                  Sample* outR, int32_t count, const ParameterValues& params, float sampleRate) {
  // Lives until the function returns, so the settings, the loop and the final state check all run
  // inside its scope.
  ScopedFloatDefaults floatDefaults;
  const BlockSettings s = computeBlockSettings(params, sampleRate);
  if (count <= 0) return;
  const Lines lines = linesOf(st);

  for (int32_t i = 0; i < count; ++i) {
    Sample inputL = inL[i];
    Sample inputR = inR[i];
    // Exact zeros are replaced too, and a NaN fails the comparison and passes through unchanged.
    if (std::fabs(static_cast<double>(inputL)) < kGuardThreshold)
      inputL = static_cast<Sample>(guardValue(st.rngL));
    if (std::fabs(static_cast<double>(inputR)) < kGuardThreshold)
      inputR = static_cast<Sample>(guardValue(st.rngR));

    st.subPhase = st.subPhase + s.subPhaseStep;
    // The phase restarts at 0 and drops any excess, so a host sample runs at most one internal
    // step. With a step of 0.4 the phase goes 0.4, 0.8, 1.2, and every third sample runs one.
    if (static_cast<double>(st.subPhase) > 0.9999999) {
      runDiffusers(st, lines, static_cast<float>(inputL), static_cast<float>(inputR), s);
      runMatrixStages(st, lines);
      runWalls(st, s);
      const auto newL = mixAndDistance(st.tapL, inputL, st.mixL, st.smoothL, st.distanceL, st.distanceFill, s);
      const auto newR = mixAndDistance(st.tapR, inputR, st.mixR, st.smoothR, st.distanceR, st.distanceFill, s);
      // Raised only after both channels have mixed: they share this mark, and raising it in
      // between would leave the right chain unseeded.
      if (st.distanceFill < s.distanceWhole) st.distanceFill = s.distanceWhole;
      st.lastOutL = st.outL;
      st.outL = static_cast<float>(newL);
      st.lastOutR = st.outR;
      st.outR = static_cast<float>(newR);
      st.subPhase = 0.0f;
    }

    // Right after an internal step the phase is 0, so the output is the previous internal value
    // and ramps towards the new one on later samples.
    const float interpolatedL = ((st.outL - st.lastOutL) * st.subPhase) + st.lastOutL;
    const float interpolatedR = ((st.outR - st.lastOutR) * st.subPhase) + st.lastOutR;
    // Runs in both precisions, so the generators move equally whether or not dither is applied.
    advanceGenerators(st.rngL, st.rngR);
    if constexpr (std::is_same_v<Sample, float>) {
      outL[i] = ditherSample(interpolatedL, st.rngL);
      outR[i] = ditherSample(interpolatedR, st.rngR);
    } else {
      outL[i] = static_cast<double>(interpolatedL);
      outR[i] = static_cast<double>(interpolatedR);
    }
  }

  // Checked once per block, after the output is written, so a reset affects only later blocks.
  if (stateIsPoisoned(st)) resetToConstruction(st);
}

}  // namespace

ReferenceReverb::ReferenceReverb(uint32_t seedL, uint32_t seedR) : state_{} {
  // The seeds are stored after the reset, so they stand whatever it writes.
  resetToConstruction(state_);
  state_.rngL = seedL;
  state_.rngR = seedR;
}

void ReferenceReverb::processReplacing(const float* inL, const float* inR, float* outL, float* outR,
                              int32_t count, const ParameterValues& params, float sampleRate) {
  processFrame(state_, inL, inR, outL, outR, count, params, sampleRate);
}

void ReferenceReverb::processDoubleReplacing(const double* inL, const double* inR, double* outL,
                                    double* outR, int32_t count, const ParameterValues& params,
                                    float sampleRate) {
  processFrame(state_, inL, inR, outL, outR, count, params, sampleRate);
}

}  // namespace vantorelle::reference
