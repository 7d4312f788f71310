// The reference side of the stage checker: each case through the stages of
// engine/reference/, one internal step or host sample at a time.
#include <cmath>

#include "engine/generator.h"
#include "engine/reference/dither.h"
#include "engine/reference/frame.h"
#include "engine/reference/householder.h"
#include "engine/reference/lines.h"
#include "engine/reference/matrix_stages.h"
#include "engine/reference/mix_distance.h"
#include "engine/reference/predelay_diffusers.h"
#include "engine/reference/walls.h"
#include "tests/stages/stage_cases.h"

namespace vantorelle::stages {
namespace {

namespace ref = vantorelle::reference;

// Overwrites the feedback in st with the case's values for step j, so a stage run alone does not
// depend on what the step before left there.
void setFeedback(ReverbState& st, const StageInput& in, int32_t j) {
  for (int32_t k = 0; k < 4; ++k) {
    st.feedbackL[k] = in.fb[0][k][j];
    st.feedbackR[k] = in.fb[1][k][j];
  }
}

void setTaps(ReverbState& st, const StageInput& in, int32_t j) {
  for (int32_t k = 0; k < 4; ++k) {
    st.tapL[k] = in.taps[0][k][j];
    st.tapR[k] = in.taps[1][k][j];
  }
}

// Feedback comes fresh from the case on each step, while the delay lines and their positions carry
// on in st from step to step. The taps are copied out at once because the next step overwrites
// them.
void predelayDiffusers(ReverbState& st, const StageCase& cs, StageOutput& out) {
  const ref::Lines lines = ref::linesOf(st);
  for (int32_t j = 0; j < cs.n; ++j) {
    setFeedback(st, *cs.in, j);
    ref::runDiffusers(st, lines, cs.in->in[0][j], cs.in->in[1][j], cs.s);
    for (int32_t k = 0; k < 4; ++k) {
      out.taps[0][k][j] = st.tapL[k];
      out.taps[1][k][j] = st.tapR[k];
    }
  }
}

void householderStage(ReverbState&, const StageCase& cs, StageOutput& out) {
  for (int32_t j = 0; j < cs.n; ++j) {
    for (int32_t c = 0; c < 2; ++c) {
      float t[4], o[4];
      for (int32_t k = 0; k < 4; ++k) t[k] = cs.in->taps[c][k][j];
      // The sum goes straight to out.sums, in the sign that the kernel side has to match by
      // negating its own.
      ref::householder(t, out.sums[c][j], o);
      for (int32_t k = 0; k < 4; ++k) out.fb[c][k][j] = o[k];
    }
  }
}

void matrixStages(ReverbState& st, const StageCase& cs, StageOutput& out) {
  const ref::Lines lines = ref::linesOf(st);
  for (int32_t j = 0; j < cs.n; ++j) {
    // The tap fields are both input and output: they go in with the case's taps and come back as
    // those of the final mix. They must therefore be set again on each step and read only after
    // the call.
    setTaps(st, *cs.in, j);
    ref::runMatrixStages(st, lines);
    for (int32_t k = 0; k < 4; ++k) {
      out.taps[0][k][j] = st.tapL[k];
      out.taps[1][k][j] = st.tapR[k];
      out.fb[0][k][j] = st.feedbackL[k];
      out.fb[1][k][j] = st.feedbackR[k];
    }
    out.sums[0][j] = st.sumL;
    out.sums[1][j] = st.sumR;
  }
}

void walls(ReverbState& st, const StageCase& cs, StageOutput& out) {
  for (int32_t j = 0; j < cs.n; ++j) {
    // runWalls changes the feedback in place, so the input is set before each call and the result
    // read right after it. The walls' own state stays in st between steps.
    setFeedback(st, *cs.in, j);
    ref::runWalls(st, cs.s);
    for (int32_t k = 0; k < 4; ++k) {
      out.fb[0][k][j] = st.feedbackL[k];
      out.fb[1][k][j] = st.feedbackR[k];
    }
  }
}

template <typename Value>
Value inputOf(const StageInput& in, int32_t c, int32_t j) {
  // A 4-byte Value is float and reads the single-precision row; double reads dry. The choice is
  // made at compile time, so neither case converts the sample.
  if constexpr (sizeof(Value) == 4)
    return in.in[c][j];
  else
    return in.dry[c][j];
}

template <typename Value>
void mixDistanceIn(ReverbState& st, const StageCase& cs, StageOutput& out) {
  for (int32_t j = 0; j < cs.n; ++j) {
    float tapL[4], tapR[4];
    for (int32_t k = 0; k < 4; ++k) {
      tapL[k] = cs.in->taps[0][k][j];
      tapR[k] = cs.in->taps[1][k][j];
    }
    // Both channels are given the same distanceFill. It is raised only after the right channel has
    // run; raising it in between would give the two channels different fills within one step.
    const Value l = ref::mixAndDistance(tapL, inputOf<Value>(*cs.in, 0, j), st.mixL, st.smoothL,
                                        st.distanceL, st.distanceFill, cs.s);
    const Value r = ref::mixAndDistance(tapR, inputOf<Value>(*cs.in, 1, j), st.mixR, st.smoothR,
                                        st.distanceR, st.distanceFill, cs.s);
    // The fill jumps to the whole distance after a single step and is never lowered here.
    if (st.distanceFill < cs.s.distanceWhole) st.distanceFill = cs.s.distanceWhole;
    out.values[0][j] = static_cast<float>(l);
    out.values[1][j] = static_cast<float>(r);
  }
}

void mixDistance(ReverbState& st, const StageCase& cs, StageOutput& out) {
  stages::inPrecision(cs, [&](auto v) { mixDistanceIn<decltype(v)>(st, cs, out); });
}

void guard(ReverbState&, const StageCase& cs, StageOutput& out) {
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t j = 0; j < cs.n; ++j) {
      // The guard uses state j itself, unlike the dither below, which uses the state after the
      // advance, j + 1.
      const uint32_t state = cs.in->states[c][j];
      if (cs.doublePath) {
        out.doubles[c][j] = ref::guardInput(cs.in->dry[c][j], state);
        // The double result is also kept narrowed to float, so both output rows are filled on this
        // path.
        out.values[c][j] = static_cast<float>(out.doubles[c][j]);
      } else {
        out.values[c][j] = ref::guardInput(cs.in->in[c][j], state);
      }
    }
  }
}

// The accumulator from 0: host sample i of a step's cycle interpolates with
// its value (0 on the step's own host sample).
void interpolationDither(ReverbState&, const StageCase& cs, StageOutput& out) {
  // phase[i] is how far host sample i of a cycle lies between two steps. For a step size of 0.25
  // the table is 0, 0.25, 0.5, 0.75 and the length is 4. A step size of 1 or more stops at once
  // with length 1, so each host sample is a step.
  float phase[16] = {};
  int32_t length = 1;
  for (float p = 0.0f; length < 16; ++length) {
    p = p + cs.in->stepSize;
    // Repeated float additions can end just short of 1, so the limit lies slightly below it.
    // Without that slack a cycle could come out one sample too long.
    if (static_cast<double>(p) > 0.9999999) break;
    phase[length] = p;
  }
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t h = 0; h < cs.n; ++h) {
      // With a length of 4, h = 5 gives k = 1 and phase 0.25. If last is 2 and next is 4, the
      // result is 2.5. The case must therefore supply one step output beyond the last k.
      const int32_t k = h / length;
      const float last = cs.in->outs[c][k];
      const float next = cs.in->outs[c][k + 1];
      const float interpolated = ((next - last) * phase[h % length]) + last;
      const uint32_t after = cs.in->states[c][h + 1];
      // The double path takes the interpolated value undithered, so the state matters only for
      // float.
      if (cs.doublePath)
        out.doubles[c][h] = static_cast<double>(interpolated);
      else
        out.values[c][h] = ref::dither(interpolated, after);
    }
  }
}

void generators(ReverbState&, const StageCase& cs, StageOutput& out) {
  // Slot 0 holds the start states and slot h + 1 those after host sample h, so n samples fill n +
  // 1 slots. Both generators advance in one call.
  uint32_t l = cs.in->states[0][0], r = cs.in->states[1][0];
  out.states[0][0] = l;
  out.states[1][0] = r;
  for (int32_t h = 0; h < cs.n; ++h) {
    advanceGenerators(l, r);
    out.states[0][h + 1] = l;
    out.states[1][h + 1] = r;
  }
}

template <typename Value>
void networkIn(ReverbState& st, const StageCase& cs, StageOutput& out) {
  for (int32_t j = 0; j < cs.n; ++j) {
    // One call runs a whole internal step, and everything it passes on to the next goes through
    // st, so the steps must run in order.
    const auto next = ref::runInternalStep(st, inputOf<Value>(*cs.in, 0, j), inputOf<Value>(*cs.in, 1, j), cs.s);
    out.values[0][j] = static_cast<float>(next.left);
    out.values[1][j] = static_cast<float>(next.right);
  }
}

void network(ReverbState& st, const StageCase& cs, StageOutput& out) {
  stages::inPrecision(cs, [&](auto v) { networkIn<decltype(v)>(st, cs, out); });
}

void block(ReverbState& st, const StageCase& cs, StageOutput& out) {
  // The double path reads the dry rows and writes doubles; the other reads in and writes values.
  // The row that is not used stays untouched.
  if (cs.doublePath)
    ref::processDouble(st, cs.in->dry[0], cs.in->dry[1], out.doubles[0], out.doubles[1], cs.n, cs.s);
  else
    ref::processSingle(st, cs.in->in[0], cs.in->in[1], out.values[0], out.values[1], cs.n, cs.s);
}

}  // namespace

// The width of 1 says that these stages take any number of steps, not whole vectors. The order of
// the entries must match the kernel paths' table.
const PathStages kReferenceStages = {
    "reference",
    1,
    {predelayDiffusers, householderStage, matrixStages, walls, mixDistance, guard,
     interpolationDither, generators, network, block}};

}  // namespace vantorelle::stages
