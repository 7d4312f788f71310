/*
 * Runs the network at its internal rate inside a loop over host samples. A phase accumulator
 * decides when an internal step is due; between steps the output is a straight line between the
 * last two internal outputs. Each step goes through diffusers, matrix stages, walls and mix in
 * that order, handing values on through the taps and feedback vector in ReverbState. The walls'
 * result is not read until the next step's diffusers, which closes the loop.
 */
#include "engine/reference/frame.h"

#include <type_traits>

#include "engine/generator.h"
#include "engine/reference/dither.h"
#include "engine/reference/lines.h"
#include "engine/reference/matrix_stages.h"
#include "engine/reference/mix_distance.h"
#include "engine/reference/predelay_diffusers.h"
#include "engine/reference/walls.h"

namespace vantorelle::reference {
namespace {

template <typename Value>
StepOutput<Value> internalStep(ReverbState& st, Value inputL, Value inputR, const BlockSettings& s) {
  const Lines lines = linesOf(st);
  runDiffusers(st, lines, static_cast<float>(inputL), static_cast<float>(inputR), s);
  runMatrixStages(st, lines);
  runWalls(st, s);
  // The final matrix mix leaves the taps alone, so these still hold stage 3's outputs.
  const Value newL = mixAndDistance(st.tapL, inputL, st.mixL, st.smoothL, st.distanceL, st.distanceFill, s);
  const Value newR = mixAndDistance(st.tapR, inputR, st.mixR, st.smoothR, st.distanceR, st.distanceFill, s);
  // Raised after both channels have run: raising it between them would stop the right chain from
  // initialising its new cells.
  if (st.distanceFill < s.distanceWhole) st.distanceFill = s.distanceWhole;
  return {newL, newR};
}

// Guard, accumulator, internal step, interpolation, generators and (single
// precision) dither, per host sample.
template <typename Sample>
void processFrame(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                  Sample* outR, int32_t count, const BlockSettings& s) {
  for (int32_t i = 0; i < count; ++i) {
    // Both inputs are read before either output is written, so the buffers may be the same for
    // in-place processing.
    const Sample inputL = guardInput(inL[i], st.rngL);
    const Sample inputR = guardInput(inR[i], st.rngR);

    st.subPhase = st.subPhase + s.subPhaseStep;
    if (static_cast<double>(st.subPhase) > 0.9999999) {
      const StepOutput<Sample> next = internalStep(st, inputL, inputR, s);
      st.lastOutL = st.outL;
      st.outL = static_cast<float>(next.left);
      st.lastOutR = st.outR;
      st.outR = static_cast<float>(next.right);
      // The excess over 1 is dropped. With a step of 0.5 the phase runs 0.5, 0, 0.5, 0, and the
      // sample that triggers a step outputs the previous internal value.
      st.subPhase = 0.0f;
    }

    const float interpolatedL = ((st.outL - st.lastOutL) * st.subPhase) + st.lastOutL;
    const float interpolatedR = ((st.outR - st.lastOutR) * st.subPhase) + st.lastOutR;
    advanceGenerators(st.rngL, st.rngR);
    if constexpr (std::is_same_v<Sample, float>) {
      outL[i] = dither(interpolatedL, st.rngL);
      outR[i] = dither(interpolatedR, st.rngR);
    } else {
      outL[i] = static_cast<double>(interpolatedL);
      outR[i] = static_cast<double>(interpolatedR);
    }
  }
}

}  // namespace

StepOutput<float> runInternalStep(ReverbState& st, float inputL, float inputR, const BlockSettings& s) {
  return internalStep(st, inputL, inputR, s);
}
StepOutput<double> runInternalStep(ReverbState& st, double inputL, double inputR, const BlockSettings& s) {
  return internalStep(st, inputL, inputR, s);
}

void processSingle(ReverbState& st, const float* inL, const float* inR, float* outL, float* outR,
                   int32_t count, const BlockSettings& s) {
  processFrame(st, inL, inR, outL, outR, count, s);
}

void processDouble(ReverbState& st, const double* inL, const double* inR, double* outL,
                   double* outR, int32_t count, const BlockSettings& s) {
  processFrame(st, inL, inR, outL, outR, count, s);
}

}  // namespace vantorelle::reference
