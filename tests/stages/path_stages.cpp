// One kernel path's stages for the stage checker, compiled once per path
// with that path's flags: each stage of engine/kernel/ run alone on a case,
// the way the network and the block drivers run it (a chunk's steps beyond
// a multiple of the vector width first, as one masked vector, then the
// whole vectors).
#include <cstring>
#include <type_traits>

#include "engine/kernel/block.h"
#include "engine/kernel/guard_dither.h"
#include "engine/kernel/generators.h"
#include "engine/kernel/householder.h"
#include "engine/kernel/line_runs.h"
#include "engine/kernel/matrix_stages.h"
#include "engine/kernel/mix_distance.h"
#include "engine/kernel/network.h"
#include "engine/kernel/predelay_diffusers.h"
#include "engine/kernel/walls.h"
#include "tests/stages/stage_cases.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {

const stages::PathStages& checkedStages();

namespace {

using stages::StageCase;
using stages::StageOutput;

// The runs of a chunk as the network splits them: body(partial, first, n)
// for the steps beyond a multiple of kLanes (std::true_type), then for the
// whole vectors (std::false_type).
template <typename Body>
void forRuns(int32_t n, Body&& body) {
  const int32_t rem = n % kLanes;
  if (rem > 0) body(std::true_type{}, 0, rem);
  if (n > rem) body(std::false_type{}, rem, n - rem);
}

// The read and write runs of lines First..First+Count-1 over n steps; their
// positions move on.
template <int32_t First, int32_t Count>
void lineRunsFor(ReverbState& st, int32_t n, LineRun* reads, LineRun* writes) {
  const LineSet ls = lineSetOf(st);
  LineRun r[kNumLines], w[kNumLines];
  int32_t saved[kNumLines];
  for (int32_t i = 0; i < kNumLines; ++i) saved[i] = *ls.pos[i];
  lineRuns(ls, n, r, w);
  for (int32_t i = 0; i < kNumLines; ++i) {
    if (i >= First && i < First + Count) {
      reads[i] = r[i];
      writes[i] = w[i];
    } else {
      *ls.pos[i] = saved[i];
    }
  }
}

void storeTaps(const VecF (&t)[2][4], float (&dst)[2][4][stages::kMaxSteps], int32_t at, int32_t valid) {
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t i = 0; i < valid; ++i) dst[c][k][at + i] = t[c][k][i];
}

VecF loadTaps(const float (&src)[2][4][stages::kMaxSteps + stages::kPad], int32_t c, int32_t k, int32_t at) {
  return loadF(src[c][k] + at);
}

void predelayDiffusers(ReverbState& st, const StageCase& cs, StageOutput& out) {
  const stages::StageInput& in = *cs.in;
  forRuns(cs.n, [&](auto partial, int32_t first, int32_t n) {
    constexpr bool Partial = decltype(partial)::value;
    Scratch sc{};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k)
        for (int32_t j = 0; j < n; ++j) sc.fb[c][k][j] = in.fb[c][k][first + j];
    const float* const rows[2] = {in.in[0] + first, in.in[1] + first};
    runPredelay(st, rows, sc.delayed, n, cs.s.predelayLength);
    LineRun reads[kNumLines], writes[kNumLines];
    lineRunsFor<0, 4>(st, n, reads, writes);
    bool diffusing[4];
    float gain[4];
    for (int32_t k = 0; k < 4; ++k) {
      diffusing[k] = cs.s.furnishThreshold <= 3 - k;
      gain[k] = cs.s.diffuserGain[k];
    }
    for (int32_t j = 0; j < n; j += kLanes) {
      VecF taps[2][4];
      diffusersVector<Partial>(reads, writes, j, n, diffusing, gain, sc.delayed, sc.fb, taps);
      storeTaps(taps, out.taps, first + j, Partial ? n : kLanes);
    }
  });
  for (int32_t k = 0; k < 4; ++k) {
    st.feedbackL[k] = in.fb[0][k][cs.n - 1];
    st.feedbackR[k] = in.fb[1][k][cs.n - 1];
    st.tapL[k] = out.taps[0][k][cs.n - 1];
    st.tapR[k] = out.taps[1][k][cs.n - 1];
  }
}

void householderStage(ReverbState&, const StageCase& cs, StageOutput& out) {
  for (int32_t j = 0; j < cs.n; j += kLanes) {
    VecF t[2][4], o[2][4], sum[2];
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) t[c][k] = loadTaps(cs.in->taps, c, k, j);
    householderPair(t, o, sum);
    const int32_t valid = cs.n - j < kLanes ? cs.n - j : kLanes;
    storeTaps(o, out.fb, j, valid);
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t i = 0; i < valid; ++i) out.sums[c][j + i] = -sum[c][i];
  }
}

void matrixStages(ReverbState& st, const StageCase& cs, StageOutput& out) {
  forRuns(cs.n, [&](auto partial, int32_t first, int32_t n) {
    constexpr bool Partial = decltype(partial)::value;
    LineRun reads[kNumLines], writes[kNumLines];
    lineRunsFor<4, 12>(st, n, reads, writes);
    // The network's order: the final mix of every step, stages 3 and 2
    // vector by vector, then stage 1.
    for (int32_t j = 0; j < n; j += kLanes) {
      VecF t[2][4], o[2][4], sum[2];
      readStage<12, Partial>(reads, j, t);
      householderPair(t, o, sum);
      const int32_t valid = Partial ? n : kLanes;
      storeTaps(t, out.taps, first + j, valid);
      storeTaps(o, out.fb, first + j, valid);
      for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < valid; ++i) out.sums[c][first + j + i] = -sum[c][i];
    }
    for (int32_t j = 0; j < n; j += kLanes) {
      stageVector<8, 12, Partial>(reads, writes, j, n);
      stageVector<4, 8, Partial>(reads, writes, j, n);
    }
    for (int32_t j = 0; j < n; j += kLanes) {
      VecF t[2][4], o[2][4], sum[2];
      for (int32_t c = 0; c < 2; ++c)
        for (int32_t k = 0; k < 4; ++k) t[c][k] = loadTaps(cs.in->taps, c, k, first + j);
      householderPair(t, o, sum);
      writeStage<4, Partial>(writes, j, n, o);
    }
  });
  const int32_t last = cs.n - 1;
  for (int32_t k = 0; k < 4; ++k) {
    st.tapL[k] = out.taps[0][k][last];
    st.tapR[k] = out.taps[1][k][last];
    st.feedbackL[k] = out.fb[0][k][last];
    st.feedbackR[k] = out.fb[1][k][last];
  }
  st.sumL = out.sums[0][last];
  st.sumR = out.sums[1][last];
}

void walls(ReverbState& st, const StageCase& cs, StageOutput& out) {
  forRuns(cs.n, [&](auto, int32_t first, int32_t n) {
    Scratch sc{};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k)
        for (int32_t j = 0; j < n; ++j) sc.fb[c][k][j + 1] = cs.in->fb[c][k][first + j];
    withWalls(st, cs.s.reflectCount, cs.s.solidCount, [&](auto w) {
      for (int32_t v = 0; v < n; v += kLanes) {
        w.load(sc, v);
        for (int32_t i = 0; i < kLanes && v + i < n; ++i) w.step(sc, i, v + i);
        w.store(sc, v);
      }
      w.save(st);
    });
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k)
        for (int32_t j = 0; j < n; ++j) out.fb[c][k][first + j] = sc.fb[c][k][j + 1];
  });
  for (int32_t k = 0; k < 4; ++k) {
    st.feedbackL[k] = out.fb[0][k][cs.n - 1];
    st.feedbackR[k] = out.fb[1][k][cs.n - 1];
  }
}

template <typename Value>
void mixDistanceIn(ReverbState& st, const StageCase& cs, StageOutput& out) {
  const stages::StageInput& in = *cs.in;
  alignas(32) Value blend[2][stages::kMaxSteps + stages::kPad];
  forRuns(cs.n, [&](auto partial, int32_t first, int32_t n) {
    constexpr bool Partial = decltype(partial)::value;
    alignas(32) float mix[2][kChunk + stages::kPad] = {};
    alignas(32) Value dryMix[2][kChunk + stages::kPad] = {};
    alignas(32) Value smooth[2][kChunk + stages::kPad] = {};
    const float g = cs.s.wetGain;
    const double dryFactor = 1.0 - static_cast<double>(g);
    for (int32_t j = 0; j < n; j += kLanes) {
      for (int32_t c = 0; c < 2; ++c) {
        VecF t[4];
        for (int32_t k = 0; k < 4; ++k) t[k] = loadTaps(in.taps, c, k, first + j);
        const VecF sum = ((t[1] + t[0]) + t[2]) + t[3];
        wetDryMix<Value>(sum, in.in[c] + first + j, in.dry[c] + first + j, g, dryFactor,
                         mix[c] + j, dryMix[c] + j);
      }
    }
    st.mixL = mix[0][n - 1];
    st.mixR = mix[1][n - 1];
    float sm[2] = {st.smoothL, st.smoothR};
    for (int32_t j = 0; j < n; ++j)
      for (int32_t c = 0; c < 2; ++c)
        smooth[c][j] = smoothStep(sm[c], mix[c][j], std::is_same_v<Value, float> ? Value(0) : dryMix[c][j]);
    st.smoothL = sm[0];
    st.smoothR = sm[1];
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t j = 0; j < n; j += kLanes)
        blendVector<Value, Partial>(mix[c] + j, smooth[c] + j, cs.s.distanceFraction,
                                    blend[c] + first + j, n - j);
  });
  Value* const rows[2] = {blend[0], blend[1]};
  float* const outs[2] = {out.values[0], out.values[1]};
  runChainSteps(st, cs.s, rows, cs.n, outs);
}

void mixDistance(ReverbState& st, const StageCase& cs, StageOutput& out) {
  if (cs.doublePath)
    mixDistanceIn<double>(st, cs, out);
  else
    mixDistanceIn<float>(st, cs, out);
}

void guard(ReverbState&, const StageCase& cs, StageOutput& out) {
  Scratch sc{};
  const stages::StageInput& in = *cs.in;
  for (int32_t at = 0; at < cs.n; at += kChunk) {
    const int32_t n = cs.n - at < kChunk ? cs.n - at : kChunk;
    if (cs.doublePath)
      guardRun(in.dry[0] + at, in.dry[1] + at, in.states[0] + at, in.states[1] + at, sc, n);
    else
      guardRun(in.in[0] + at, in.in[1] + at, in.states[0] + at, in.states[1] + at, sc, n);
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t j = 0; j < n; ++j) {
        out.values[c][at + j] = sc.in[c][j];
        if (cs.doublePath) out.doubles[c][at + j] = sc.dry[c][j];
      }
  }
}

// Every host sample a step (a step size of 1 or more), or one every
// cycle.length host samples.
template <typename Sample>
void interpolateIn(const StageCase& cs, Sample* const* dst) {
  const stages::StageInput& in = *cs.in;
  StepCycle cy;
  if (!stepCycleOf(in.stepSize, cy)) {
    for (int32_t c = 0; c < 2; ++c)
      outputRun(in.outs[c] + 1, in.outs[c][0], in.states[c] + 1, dst[c], cs.n);
  } else {
    const int32_t hosts = cs.n < kChunk * cy.length ? cs.n : kChunk * cy.length;
    for (int32_t c = 0; c < 2; ++c) cycledOutput(in.outs[c], cy, in.states[c] + 1, dst[c], hosts);
  }
}

void interpolationDither(ReverbState&, const StageCase& cs, StageOutput& out) {
  if (cs.doublePath) {
    double* const dst[2] = {out.doubles[0], out.doubles[1]};
    interpolateIn<double>(cs, dst);
  } else {
    float* const dst[2] = {out.values[0], out.values[1]};
    interpolateIn<float>(cs, dst);
  }
}

// The left orbit and the right walk (the every-step and cycled schedules),
// and the pair stepped per host sample (the accumulator's schedule; the
// double-path cases take this one).
void generators(ReverbState&, const StageCase& cs, StageOutput& out) {
  const stages::StageInput& in = *cs.in;
  const int32_t n = cs.n;
  static uint32_t left[orbitCellsL(stages::kMaxHosts)], orbit[orbitCellsR(stages::kMaxHosts)];
  if (!cs.doublePath) {
    orbitsOf(in.states[0][0], left, n + 1, in.states[1][0], orbit, 2 * n + 2);
    out.states[1][0] = in.states[1][0];
    GenWalk walk{left, orbit, out.states[1], 0, 0, n};
    walk.finish();
    for (int32_t h = 0; h <= n; ++h) out.states[0][h] = left[h];
  } else {
    GenPair g = {in.states[0][0], in.states[1][0], 0, 0};
    out.states[0][0] = g[0];
    out.states[1][0] = g[1];
    for (int32_t h = 0; h < n; ++h) {
      g = advancePair(g);
      out.states[0][h + 1] = g[0];
      out.states[1][h + 1] = g[1];
    }
  }
}

template <typename Value>
void networkIn(ReverbState& st, const StageCase& cs, StageOutput& out) {
  Scratch sc{};
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 0; j < cs.n; ++j) {
      sc.in[c][j] = cs.in->in[c][j];
      sc.dry[c][j] = cs.in->dry[c][j];
    }
  alignas(32) Value blend[2][kChunk];
  Value* const rows[2] = {blend[0], blend[1]};
  float* const outs[2] = {out.values[0], out.values[1]};
  WalkJob none;
  runChunkSteps<Value>(st, sc, cs.s, cs.n, rows, none);
  runChainSteps(st, cs.s, rows, cs.n, outs);
}

void network(ReverbState& st, const StageCase& cs, StageOutput& out) {
  if (cs.doublePath)
    networkIn<double>(st, cs, out);
  else
    networkIn<float>(st, cs, out);
}

void block(ReverbState& st, const StageCase& cs, StageOutput& out) {
  if (cs.doublePath)
    processBlock<double>(st, cs.in->dry[0], cs.in->dry[1], out.doubles[0], out.doubles[1], cs.n, cs.s);
  else
    processBlock<float>(st, cs.in->in[0], cs.in->in[1], out.values[0], out.values[1], cs.n, cs.s);
}

#define VR_STRING2(x) #x
#define VR_STRING(x) VR_STRING2(x)
const stages::PathStages kStages = {
    VR_STRING(VANTORELLE_KERNEL_NS),
    kLanes,
    {predelayDiffusers, householderStage, matrixStages, walls, mixDistance, guard,
     interpolationDither, generators, network, block}};

}  // namespace

const stages::PathStages& checkedStages() { return kStages; }

}  // namespace vantorelle::VANTORELLE_KERNEL_NS
