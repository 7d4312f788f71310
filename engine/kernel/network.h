#pragma once
// The network for a chunk of internal steps, as vectors across time. The
// stages run in the order their lines allow, each reading its lines before
// the stage before it overwrites them: the final mix of lines 13-16 (the
// raw feedback and the wet/dry mix of every step), then the one-step
// recursions (walls, smoothing) with stages 3 and 2 beside them, the blend,
// and last the predelay's output through the diffusers and stage 1.
//
// The steps of a chunk beyond a multiple of kLanes (at most kLanes - 1 per
// block) run first, one at a time through the reference stages: measured,
// as quick as one masked vector through this code and a fraction of its
// size.
#include <cstdint>
#include <type_traits>

#include "engine/block_settings.h"
#include "engine/kernel/generators.h"
#include "engine/kernel/householder.h"
#include "engine/kernel/lanes.h"
#include "engine/kernel/line_runs.h"
#include "engine/kernel/matrix_stages.h"
#include "engine/kernel/mix_distance.h"
#include "engine/kernel/predelay_diffusers.h"
#include "engine/kernel/scratch.h"
#include "engine/kernel/walls.h"
#include "engine/reference/lines.h"
#include "engine/reference/matrix_stages.h"
#include "engine/reference/mix_distance.h"
#include "engine/reference/predelay_diffusers.h"
#include "engine/reference/walls.h"
#include "engine/reverb_state.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// Walls and smoothing, step by step for both channels, with the generators'
// walk riding along; smooth[c][j] gets the smoothing of step j (in double
// the unrounded average); side(v) runs after the steps of vector v.
template <typename Walls, typename Value, typename Side>
VR_INLINE void runSerialSteps(ReverbState& st, Scratch& sc, Walls& walls, const float (&mix)[2][kChunk],
                              const Value (&dryMix)[2][kChunk], Value (&smooth)[2][kChunk],
                              int32_t n, WalkJob& job, Side& side) {
  auto ride = serialRide(job, n);
  float sm[2] = {st.smoothL, st.smoothR};
  for (int32_t v = 0; v < n; v += kLanes) {
    walls.load(sc, v);
    for (int32_t i = 0; i < kLanes; ++i) {
      const int32_t j = v + i;
      ride.advance();
      walls.step(sc, i, j);
      for (int c = 0; c < 2; ++c) {
        if constexpr (std::is_same_v<Value, float>)
          smooth[c][j] = smoothStep(sm[c], mix[c][j], 0.0f);
        else
          smooth[c][j] = smoothStep(sm[c], mix[c][j], dryMix[c][j]);
      }
    }
    walls.store(sc, v);
    side(v);
  }
  walls.save(st);
  st.smoothL = sm[0];
  st.smoothR = sm[1];
  ride.finish(job);
}

// The network for n steps (a multiple of kLanes, at most kChunk) whose
// inputs are in[c][0..n) and dry[c][0..n); the values entering the distance
// chain go to out[c][0..n).
template <typename Value>
VR_INLINE void runNetwork(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                          const float* const* in, const double* const* dry, Value* const* out,
                          WalkJob& job) {
  LineRun reads[kNumLines], writes[kNumLines];
  lineRuns(lineSetOf(st), n, reads, writes);
  runPredelay(st, in, sc.delayed, n, s.predelayLength);

  // Final mix of lines 13-16: the raw feedback of each step, and the wet
  // sum into the wet/dry mix.
  alignas(32) float mix[2][kChunk];
  alignas(32) Value dryMix[2][kChunk];
  alignas(32) Value smooth[2][kChunk];
  {
    float* const fbState[2] = {st.feedbackL, st.feedbackR};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) sc.fb[c][k][0] = fbState[c][k];
    // Settings as values: the stores of the loops could alias them.
    const float g = s.wetGain;
    const double dryFactor = 1.0 - static_cast<double>(g);
    // t is read after the loop, which runs at least once (n >= kLanes).
    VecF t[2][4] = {}, o[2][4], sum[2] = {};
    auto ride = vectorRide(job, n / kLanes);
    for (int32_t j = 0; j < n; j += kLanes) {
      ride.advance();
      readStage<12>(reads, j, t);
      householderPair(t, o, sum);
      for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = 0; k < 4; ++k) storeF(sc.fb[c][k] + 1 + j, o[c][k]);
        wetDryMix<Value>(sum[c], in[c] + j, dry[c] + j, g, dryFactor, mix[c] + j, dryMix[c] + j);
      }
    }
    ride.finish(job);
    float* const tapState[2] = {st.tapL, st.tapR};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) tapState[c][k] = t[c][k][kLanes - 1];
    st.sumL = -sum[0][kLanes - 1];
    st.sumR = -sum[1][kLanes - 1];
    st.mixL = mix[0][n - 1];
    st.mixR = mix[1][n - 1];
  }

  // Walls, smoothing and the riding generators: the one-step recursions.
  // Stages 3 and 2 do not depend on them and run beside them, vector by
  // vector (out of line: the recursions keep their registers).
  {
    auto stages = [&](int32_t j) __attribute__((noinline)) {
      stageVector<8, 12>(reads, writes, j);
      stageVector<4, 8>(reads, writes, j);
    };
    withWalls(st, s.reflectCount, s.solidCount, [&](auto walls) {
      runSerialSteps(st, sc, walls, mix, dryMix, smooth, n, job, stages);
    });
  }
  {
    float* const fbState[2] = {st.feedbackL, st.feedbackR};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) fbState[c][k] = sc.fb[c][k][n];
  }

  // Fractional blend of the smoothing: the distance chain's input.
  {
    const float f = s.distanceFraction;
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t j = 0; j < n; j += kLanes) blendVector<Value>(mix[c] + j, smooth[c] + j, f, out[c] + j);
  }

  // Diffusers 1-4 fed by the predelay and the feedback of the step before,
  // then stage 1 into lines 5-8, vector by vector.
  {
    bool diffusing[4];
    float gain[4];
    for (int32_t k = 0; k < 4; ++k) {
      diffusing[k] = s.furnishThreshold <= 3 - k;
      gain[k] = s.diffuserGain[k];
    }
    auto ride = vectorRide(job, n / kLanes);
    for (int32_t j = 0; j < n; j += kLanes) {
      ride.advance();
      VecF taps[2][4], o[2][4], sum[2];
      diffusersVector(reads, writes, j, diffusing, gain, sc.delayed, sc.fb, taps);
      householderPair(taps, o, sum);
      writeStage<4>(writes, j, o);
    }
    ride.finish(job);
  }
}

// The leftover steps through the reference stages up to the blend.
template <typename Value>
VR_INLINE void runLeftoverSteps(ReverbState& st, const BlockSettings& s, int32_t n,
                                                const float* const* in, const double* const* dry,
                                                Value* const* out) {
  const reference::Lines lines = reference::linesOf(st);
  for (int32_t j = 0; j < n; ++j) {
    reference::runDiffusers(st, lines, in[0][j], in[1][j], s);
    reference::runMatrixStages(st, lines);
    reference::runWalls(st, s);
    if constexpr (std::is_same_v<Value, float>) {
      out[0][j] = reference::mixAndBlend(st.tapL, in[0][j], st.mixL, st.smoothL, s);
      out[1][j] = reference::mixAndBlend(st.tapR, in[1][j], st.mixR, st.smoothR, s);
    } else {
      out[0][j] = reference::mixAndBlend(st.tapL, dry[0][j], st.mixL, st.smoothL, s);
      out[1][j] = reference::mixAndBlend(st.tapR, dry[1][j], st.mixR, st.smoothR, s);
    }
  }
}

// The network for the n steps (1 <= n <= kChunk) of a chunk whose inputs are
// in sc.in / sc.dry: the steps beyond a multiple of kLanes first.
template <typename Value>
VR_INLINE void runChunkSteps(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                             Value* const* out, WalkJob& job) {
  const int32_t rem = n % kLanes;
  const float* const in[2] = {sc.in[0], sc.in[1]};
  const double* const dry[2] = {sc.dry[0], sc.dry[1]};
  if (rem > 0) runLeftoverSteps<Value>(st, s, rem, in, dry, out);
  if (n > rem) {
    const float* const inRest[2] = {sc.in[0] + rem, sc.in[1] + rem};
    const double* const dryRest[2] = {sc.dry[0] + rem, sc.dry[1] + rem};
    Value* const outRest[2] = {out[0] + rem, out[1] + rem};
    runNetwork<Value>(st, sc, s, n - rem, inRest, dryRest, outRest, job);
  }
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
