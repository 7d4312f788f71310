// One kernel path's stages for the stage checker, compiled once per path
// with that path's flags: each stage of engine/kernel/ run alone on a case,
// the way the network and the block drivers run it. The stages that run a
// chunk's steps as vectors get whole vectors of steps (the steps beyond run
// through the reference stages, which the network case covers).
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

// Declared ahead of the unnamed namespace so that the definition at the end of the file has a name
// other files can link to. The enclosing namespace is named by a macro, so each path's build gets
// its own checkedStages.
const stages::PathStages& checkedStages();

namespace {

using stages::StageCase;
using stages::StageOutput;

// The read and write runs of lines First..First+Count-1 over n steps; their
// positions move on.
template <int32_t First, int32_t Count>
void lineRunsFor(ReverbState& st, int32_t n, LineRun* reads, LineRun* writes) {
  // ls.pos holds pointers to the positions, so what is written through it lands in st itself.
  const LineSet ls = lineSetOf(st);
  LineRun r[kNumLines], w[kNumLines];
  int32_t saved[kNumLines];
  // lineRuns moves the position of every line on, also of those outside the range. Their old
  // values are kept here and put back below, so a stage run alone leaves the other stages' lines
  // where they were.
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

// Stores one whole vector per channel c and line k, kLanes steps from step at on. dst has no
// padding, so at + kLanes must not pass kMaxSteps.
void storeTaps(const VecF (&t)[2][4], float (&dst)[2][4][stages::kMaxSteps], int32_t at) {
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 4; ++k) storeF(dst[c][k] + at, t[c][k]);
}

VecF loadTaps(const float (&src)[2][4][stages::kMaxSteps + stages::kPad], int32_t c, int32_t k, int32_t at) {
  return loadF(src[c][k] + at);
}

void predelayDiffusers(ReverbState& st, const StageCase& cs, StageOutput& out) {
  const stages::StageInput& in = *cs.in;
  const int32_t n = cs.n;
  Scratch sc{};
  // The diffusers of step j read slot j of sc.fb. The walls stage below puts the result of step j
  // in slot j + 1, which is how one step's feedback reaches the next step.
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t j = 0; j < n; ++j) sc.fb[c][k][j] = in.fb[c][k][j];
  const float* const rows[2] = {in.in[0], in.in[1]};
  // The predelay runs over all n steps first, since the diffuser loop reads its output from
  // sc.delayed.
  runPredelay(st, rows, sc.delayed, n, cs.s.predelayLength);
  LineRun reads[kNumLines], writes[kNumLines];
  lineRunsFor<0, 4>(st, n, reads, writes);
  bool diffusing[4];
  float gain[4];
  for (int32_t k = 0; k < 4; ++k) {
    // A higher threshold switches diffusers off from the last one down: 0 keeps all four on, 2
    // keeps k = 0 and 1 (2 <= 3 and 2 <= 2), and 4 leaves none.
    diffusing[k] = cs.s.furnishThreshold <= 3 - k;
    gain[k] = cs.s.diffuserGain[k];
  }
  for (int32_t j = 0; j < n; j += kLanes) {
    VecF taps[2][4];
    diffusersVector(reads, writes, j, diffusing, gain, sc.delayed, sc.fb, taps);
    storeTaps(taps, out.taps, j);
  }
  // The reference passes feedback and taps through st on each step, so st ends with those of the
  // last one. The vector code bypasses these fields, and they are filled in here from step n - 1,
  // which needs n of at least 1.
  for (int32_t k = 0; k < 4; ++k) {
    st.feedbackL[k] = in.fb[0][k][n - 1];
    st.feedbackR[k] = in.fb[1][k][n - 1];
    st.tapL[k] = out.taps[0][k][n - 1];
    st.tapR[k] = out.taps[1][k][n - 1];
  }
}

void householderStage(ReverbState&, const StageCase& cs, StageOutput& out) {
  for (int32_t j = 0; j < cs.n; j += kLanes) {
    VecF t[2][4], o[2][4], sum[2];
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) t[c][k] = loadTaps(cs.in->taps, c, k, j);
    householderPair(t, o, sum);
    storeTaps(o, out.fb, j);
    // householderPair's sum has the opposite sign to the one the reference stage reports, hence
    // the minus.
    for (int32_t c = 0; c < 2; ++c) storeF(out.sums[c] + j, -sum[c]);
  }
}

// The network's order: the final mix of every step, stages 3 and 2 vector
// by vector, then stage 1.
void matrixStages(ReverbState& st, const StageCase& cs, StageOutput& out) {
  const int32_t n = cs.n;
  LineRun reads[kNumLines], writes[kNumLines];
  lineRunsFor<4, 12>(st, n, reads, writes);
  for (int32_t j = 0; j < n; j += kLanes) {
    VecF t[2][4], o[2][4], sum[2];
    readStage<12>(reads, j, t);
    householderPair(t, o, sum);
    storeTaps(t, out.taps, j);
    storeTaps(o, out.fb, j);
    for (int32_t c = 0; c < 2; ++c) storeF(out.sums[c] + j, -sum[c]);
  }
  for (int32_t j = 0; j < n; j += kLanes) {
    stageVector<8, 12>(reads, writes, j);
    stageVector<4, 8>(reads, writes, j);
  }
  for (int32_t j = 0; j < n; j += kLanes) {
    VecF t[2][4], o[2][4], sum[2];
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) t[c][k] = loadTaps(cs.in->taps, c, k, j);
    householderPair(t, o, sum);
    writeStage<4>(writes, j, o);
  }
  const int32_t last = n - 1;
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
  const int32_t n = cs.n;
  Scratch sc{};
  // Slot j + 1 holds the feedback of step j, as in the network, and the copy back below undoes the
  // same shift. Slot 0 stays at zero.
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t j = 0; j < n; ++j) sc.fb[c][k][j + 1] = cs.in->fb[c][k][j];
  // withWalls picks the type of w from the two counts, so the body is compiled for each
  // combination it offers. Each vector is loaded, stepped lane by lane in time order, then stored;
  // save writes the walls' state back to st once, after the last vector.
  withWalls(st, cs.s.reflectCount, cs.s.solidCount, [&](auto w) {
    for (int32_t v = 0; v < n; v += kLanes) {
      w.load(sc, v);
      for (int32_t i = 0; i < kLanes; ++i) w.step(sc, i, v + i);
      w.store(sc, v);
    }
    w.save(st);
  });
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t j = 0; j < n; ++j) out.fb[c][k][j] = sc.fb[c][k][j + 1];
  for (int32_t k = 0; k < 4; ++k) {
    st.feedbackL[k] = out.fb[0][k][n - 1];
    st.feedbackR[k] = out.fb[1][k][n - 1];
  }
}

template <typename Value>
void mixDistanceIn(ReverbState& st, const StageCase& cs, StageOutput& out) {
  const stages::StageInput& in = *cs.in;
  const int32_t n = cs.n;
  // blend has room for kMaxSteps, but mix, dryMix and smooth hold one chunk, so n must not exceed
  // kChunk here.
  alignas(32) Value blend[2][stages::kMaxSteps];
  alignas(32) float mix[2][kChunk] = {};
  alignas(32) Value dryMix[2][kChunk] = {};
  alignas(32) Value smooth[2][kChunk] = {};
  const float g = cs.s.wetGain;
  // g is widened before the subtraction, so the dry factor is not rounded to float.
  const double dryFactor = 1.0 - static_cast<double>(g);
  for (int32_t j = 0; j < n; j += kLanes) {
    for (int32_t c = 0; c < 2; ++c) {
      VecF t[4];
      for (int32_t k = 0; k < 4; ++k) t[k] = loadTaps(in.taps, c, k, j);
      // Float addition rounds each time, so the grouping is part of the result. Another order of
      // the four taps can change the last bits.
      const VecF sum = ((t[1] + t[0]) + t[2]) + t[3];
      wetDryMix<Value>(sum, in.in[c] + j, in.dry[c] + j, g, dryFactor, mix[c] + j, dryMix[c] + j);
    }
  }
  st.mixL = mix[0][n - 1];
  st.mixR = mix[1][n - 1];
  float sm[2] = {st.smoothL, st.smoothR};
  // Each smoothed value depends on the one before it, carried in sm, so this runs one step at a
  // time in order and not as vectors. The double path also hands over the dry share; the float
  // path passes 0.
  for (int32_t j = 0; j < n; ++j)
    for (int32_t c = 0; c < 2; ++c)
      smooth[c][j] = smoothStep(sm[c], mix[c][j], std::is_same_v<Value, float> ? Value(0) : dryMix[c][j]);
  st.smoothL = sm[0];
  st.smoothR = sm[1];
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 0; j < n; j += kLanes)
      blendVector<Value>(mix[c] + j, smooth[c] + j, cs.s.distanceFraction, blend[c] + j);
  Value* const rows[2] = {blend[0], blend[1]};
  float* const outs[2] = {out.values[0], out.values[1]};
  // The chain steps take the blended rows in Value precision and write float output.
  runChainSteps(st, cs.s, rows, n, outs);
}

// The value v is not used; only its type matters, which selects the float or the double version.
void mixDistance(ReverbState& st, const StageCase& cs, StageOutput& out) {
  stages::inPrecision(cs, [&](auto v) { mixDistanceIn<decltype(v)>(st, cs, out); });
}

void guard(ReverbState&, const StageCase& cs, StageOutput& out) {
  Scratch sc{};
  const stages::StageInput& in = *cs.in;
  // Scratch rows hold one chunk, so longer cases are cut up: kChunk + 3 samples run as kChunk and
  // then 3.
  for (int32_t at = 0; at < cs.n; at += kChunk) {
    const int32_t n = cs.n - at < kChunk ? cs.n - at : kChunk;
    if (cs.doublePath)
      guardRun(in.dry[0] + at, in.dry[1] + at, in.states[0] + at, in.states[1] + at, sc, n);
    else
      guardRun(in.in[0] + at, in.in[1] + at, in.states[0] + at, in.states[1] + at, sc, n);
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t j = 0; j < n; ++j) {
        // The float row is filled in both precisions and the double row only on the double path,
        // as the reference does.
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
  // Without a cycle, host sample h goes from outs[h] to outs[h + 1] and uses state h + 1, hence
  // the + 1 offsets and the separate first value.
  if (!stepCycleOf(in.stepSize, cy)) {
    for (int32_t c = 0; c < 2; ++c)
      outputRun(in.outs[c] + 1, in.outs[c][0], in.states[c] + 1, dst[c], cs.n);
  } else {
    // One call covers at most a chunk of steps. With a cycle of 4 that is 4 * kChunk host samples,
    // and output beyond it is not written.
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
  // Static, so these large tables stay off the stack. They are shared between calls, so two calls
  // must not run at once.
  static uint32_t left[orbitCellsL(stages::kMaxHosts)], orbit[orbitCellsR(stages::kMaxHosts)];
  if (!cs.doublePath) {
    // The left orbit needs the start state and one per host sample; the right one gets twice as
    // many cells. For n = 3 that is 4 and 8.
    orbitsOf(in.states[0][0], left, n + 1, in.states[1][0], orbit, 2 * n + 2);
    out.states[1][0] = in.states[1][0];
    GenWalk walk{left, orbit, out.states[1], 0, 0, n};
    walk.finish();
    for (int32_t h = 0; h <= n; ++h) out.states[0][h] = left[h];
  } else {
    // Only the first two lanes carry generators, left then right.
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
  // Both input rows are filled whatever the precision; cs.n must fit in one chunk.
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 0; j < cs.n; ++j) {
      sc.in[c][j] = cs.in->in[c][j];
      sc.dry[c][j] = cs.in->dry[c][j];
    }
  alignas(32) Value blend[2][kChunk];
  Value* const rows[2] = {blend[0], blend[1]};
  float* const outs[2] = {out.values[0], out.values[1]};
  // A default job: the generators have their own stage.
  WalkJob none;
  runChunkSteps<Value>(st, sc, cs.s, cs.n, rows, none);
  runChainSteps(st, cs.s, rows, cs.n, outs);
}

void network(ReverbState& st, const StageCase& cs, StageOutput& out) {
  stages::inPrecision(cs, [&](auto v) { networkIn<decltype(v)>(st, cs, out); });
}

void block(ReverbState& st, const StageCase& cs, StageOutput& out) {
  if (cs.doublePath)
    processBlock<double>(st, cs.in->dry[0], cs.in->dry[1], out.doubles[0], out.doubles[1], cs.n, cs.s);
  else
    processBlock<float>(st, cs.in->in[0], cs.in->in[1], out.values[0], out.values[1], cs.n, cs.s);
}

// Two levels are needed because # does not expand its argument. Used directly, VR_STRING2 would
// give the macro's own name and not the path's.
#define VR_STRING2(x) #x
#define VR_STRING(x) VR_STRING2(x)
// The stages must stand in the same order as in kReferenceStages, since entries have no names to
// match them by.
const stages::PathStages kStages = {
    VR_STRING(VANTORELLE_KERNEL_NS),
    kLanes,
    {predelayDiffusers, householderStage, matrixStages, walls, mixDistance, guard,
     interpolationDither, generators, network, block}};

}  // namespace

const stages::PathStages& checkedStages() { return kStages; }

}  // namespace vantorelle::VANTORELLE_KERNEL_NS
