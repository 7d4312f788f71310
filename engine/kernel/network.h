#pragma once
// The network for a chunk of n internal steps (1 <= n <= kChunk), as vectors
// across time. The stages run in the order their lines allow, each reading
// its lines before the stage before it overwrites them: the final mix of
// lines 13-16 (the raw feedback and the wet/dry mix of every step), then the
// one-step recursions (walls, smoothing) with stages 3 and 2 beside them,
// the blend, and last the predelay, the diffusers and stage 1.
//
// The steps beyond a multiple of kLanes run through the same code as the
// last vector, its lanes past the run masked: that vector reads and writes
// the lines cell by cell and writes only its steps; lanes of the scratch
// past the run are zero, and no lane reaches another.
#include <cstdint>
#include <type_traits>
#include <utility>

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
#include "engine/reverb_state.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// Runs body(partial, j, valid) on each whole vector of n steps (partial a
// std::false_type, valid kLanes), then on the part-filled last one
// (std::true_type, its steps).
template <typename Body>
VR_INLINE void forVectors(int32_t n, Body&& body) {
  int32_t j = 0;
  for (; j + kLanes <= n; j += kLanes) body(std::false_type{}, j, kLanes);
  if (j < n) body(std::true_type{}, j, n - j);
}

// Walls and smoothing, step by step for both channels, with the generators'
// walk riding along; smooth[c][j] gets the smoothing of step j (in double
// the unrounded average); side(v, valid) runs after the steps of vector v.
template <typename Walls, typename Value, typename Side>
VR_INLINE void runSerialSteps(ReverbState& st, Scratch& sc, Walls& walls, const float (&mix)[2][kChunk],
                              const Value (&dryMix)[2][kChunk], Value (&smooth)[2][kChunk],
                              int32_t n, WalkJob& job, Side& side) {
  auto ride = serialRide(job, n);
  float sm[2] = {st.smoothL, st.smoothR};
  for (int32_t v = 0; v < n; v += kLanes) {
    const int32_t valid = n - v < kLanes ? n - v : kLanes;
    walls.load(sc, v);
    for (int32_t i = 0; i < valid; ++i) {
      const int32_t j = v + i;
      ride.advance();
      walls.step(sc, i, j);
      for (int c = 0; c < 2; ++c) smooth[c][j] = smoothStep(sm[c], mix[c][j], dryMix[c][j]);
    }
    walls.store(sc, v);
    side(v, valid);
  }
  walls.save(st);
  st.smoothL = sm[0];
  st.smoothR = sm[1];
  ride.finish(job);
}

// The network for n steps whose inputs are in[c][0..n) and dry[c][0..n)
// (Scratch rows); the values entering the distance chain go to out[c][0..n).
template <typename Value>
VR_INLINE void runNetwork(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                          Value* const* out, WalkJob& job) {
  if (n % kLanes != 0) {
    const int32_t end = (n + kLanes - 1) / kLanes * kLanes;
    for (int32_t c = 0; c < 2; ++c) {
      for (int32_t j = n; j < end; ++j) {
        sc.in[c][j] = 0.0f;
        sc.dry[c][j] = 0.0;
        sc.delayed[c][j] = 0.0f;
      }
    }
  }
  LineRun reads[kNumLines], writes[kNumLines];
  lineRuns(lineSetOf(st), n, reads, writes);
  const float* const in[2] = {sc.in[0], sc.in[1]};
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
    VecF t[2][4] = {}, o[2][4], sum[2] = {};
    auto ride = vectorRide(job, (n + kLanes - 1) / kLanes);
    forVectors(n, [&](auto partial, int32_t j, int32_t) {
      constexpr bool Partial = decltype(partial)::value;
      ride.advance();
      readStage<12, Partial>(reads, j, t);
      householderPair(t, o, sum);
      for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = 0; k < 4; ++k) storeF(sc.fb[c][k] + 1 + j, o[c][k]);
        wetDryMix<Value>(sum[c], sc.in[c] + j, sc.dry[c] + j, s.wetGain, mix[c] + j, dryMix[c] + j);
      }
    });
    ride.finish(job);
    // t and sum hold the run's last vector; its last step is lane (n - 1) % kLanes.
    const int32_t last = (n - 1) % kLanes;
    float* const tapState[2] = {st.tapL, st.tapR};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) tapState[c][k] = t[c][k][last];
    st.sumL = -sum[0][last];
    st.sumR = -sum[1][last];
    st.mixL = mix[0][n - 1];
    st.mixR = mix[1][n - 1];
  }

  // Walls, smoothing and the riding generators: the one-step recursions.
  // Stages 3 and 2 do not depend on them and run beside them, vector by
  // vector.
  {
    auto stages = [&](int32_t j, int32_t valid) {
      if (valid == kLanes) {
        stageVector<8, 12, false>(reads, writes, j, valid);
        stageVector<4, 8, false>(reads, writes, j, valid);
      } else {
        stageVector<8, 12, true>(reads, writes, j, valid);
        stageVector<4, 8, true>(reads, writes, j, valid);
      }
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
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 0; j < n; j += kLanes)
      blendVector<Value>(mix[c] + j, smooth[c] + j, s.distanceFraction, out[c] + j,
                         n - j < kLanes ? n - j : kLanes);

  // Diffusers 1-4 fed by the predelay and the feedback of the step before,
  // then stage 1 into lines 5-8, vector by vector.
  {
    bool diffusing[4];
    for (int32_t k = 0; k < 4; ++k) diffusing[k] = s.furnishThreshold <= 3 - k;
    auto ride = vectorRide(job, (n + kLanes - 1) / kLanes);
    forVectors(n, [&](auto partial, int32_t j, int32_t valid) {
      constexpr bool Partial = decltype(partial)::value;
      ride.advance();
      VecF taps[2][4], o[2][4], sum[2];
      diffusersVector<Partial>(reads, writes, j, valid, diffusing, s.diffuserGain, sc.delayed,
                               sc.fb, taps);
      householderPair(taps, o, sum);
      writeStage<4, Partial>(writes, j, valid, o);
    });
    ride.finish(job);
  }
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
