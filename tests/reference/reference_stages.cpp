/*
 * Carries out one internal step of the delay network on a state owned by the caller. The diffusers
 * turn the input and the previous step's feedback into four taps per channel, the matrix stages
 * pass those taps through twelve more lines and leave the new feedback, and the walls then filter
 * that feedback for the next step. The mix reads the taps the matrix stages left, so it has to
 * come after them. The grouping of sums and the places where doubles round to float decide the
 * exact bits, so neither can be rearranged freely.
 */
#include "tests/reference/reference_stages.h"

#include <cmath>

namespace vantorelle::reference {

Lines linesOf(ReverbState& st) {
  float* const left[kNumLines] = {st.line1L,  st.line2L,  st.line3L,  st.line4L,
                                  st.line5L,  st.line6L,  st.line7L,  st.line8L,
                                  st.line9L,  st.line10L, st.line11L, st.line12L,
                                  st.line13L, st.line14L, st.line15L, st.line16L};
  float* const right[kNumLines] = {st.line1R,  st.line2R,  st.line3R,  st.line4R,
                                   st.line5R,  st.line6R,  st.line7R,  st.line8R,
                                   st.line9R,  st.line10R, st.line11R, st.line12R,
                                   st.line13R, st.line14R, st.line15R, st.line16R};
  int32_t* const pos[kNumLines] = {&st.pos1,  &st.pos2,  &st.pos3,  &st.pos4,
                                   &st.pos5,  &st.pos6,  &st.pos7,  &st.pos8,
                                   &st.pos9,  &st.pos10, &st.pos11, &st.pos12,
                                   &st.pos13, &st.pos14, &st.pos15, &st.pos16};
  Lines lines{};
  // The entries point into the state, so they are valid only while it lives, and advancing a line
  // moves the state's own position.
  for (int32_t i = 0; i < kNumLines; ++i) lines[i] = {left[i], right[i], pos[i], kRingLength[i] - 1};
  return lines;
}

void runDiffusers(ReverbState& st, const Lines& lines, float inputL,
                  float inputR, const BlockSettings& s) {
  st.predelayL[st.predelayPos] = inputL;
  st.predelayR[st.predelayPos] = inputR;
  ++st.predelayPos;
  // The ring uses predelayLength + 1 cells and is read after the move, which gives a delay of
  // exactly predelayLength steps: with 3, the value written at cell 0 is read three steps later.
  // With 0 the input comes straight back. A position beyond a newly shortened length also wraps
  // here.
  if (st.predelayPos > s.predelayLength || st.predelayPos < 0) st.predelayPos = 0;
  const float delayedL = st.predelayL[st.predelayPos];
  const float delayedR = st.predelayR[st.predelayPos];

  for (int32_t k = 0; k < 4; ++k) {
    const Line& line = lines[k];
    const int32_t pos = *line.pos;
    const float feedL = s.diffuserGain[k] * st.feedbackL[k];
    const float feedR = s.diffuserGain[k] * st.feedbackR[k];
    if (s.furnishThreshold <= 3 - k) {
      // The oldest cell, which is also where advance() will land, so the tap below reads the same
      // delayed value again.
      const int32_t read = pos >= line.last ? 0 : pos + 1;
      const float v =
          static_cast<float>(static_cast<double>(delayedL) - 0.5 * static_cast<double>(line.left[read])) + feedL;
      const float w =
          static_cast<float>(static_cast<double>(delayedR) - 0.5 * static_cast<double>(line.right[read])) + feedR;
      line.left[pos] = v;
      line.right[pos] = w;
      line.advance();
      st.tapL[k] = static_cast<float>(static_cast<double>(line.left[*line.pos]) + static_cast<double>(v) * 0.5);
      st.tapR[k] = static_cast<float>(static_cast<double>(line.right[*line.pos]) + static_cast<double>(w) * 0.5);
    } else {
      line.left[pos] = feedL + delayedL;
      line.right[pos] = feedR + delayedR;
      line.advance();
      st.tapL[k] = line.left[*line.pos];
      st.tapR[k] = line.right[*line.pos];
    }
  }
}

void householder(const float t[4], float& negatedSum, float out[4]) {
  // For taps 1, 0, 0, 0 the sum is 1 and the outputs are 1, -1, -1, -1. The order of the additions
  // affects the rounding.
  const float s = ((t[1] + t[0]) + t[2]) + t[3];
  negatedSum = -s;
  // fma(t, 2, -s), exactly: 2t is exact in double and the double difference
  // rounded to float is the correctly rounded result (no C runtime's fmaf).
  for (int32_t i = 0; i < 4; ++i)
    out[i] = static_cast<float>(2.0 * static_cast<double>(t[i]) - static_cast<double>(s));
}

void runMatrixStages(ReverbState& st, const Lines& lines) {
  for (int32_t stage = 0; stage < 3; ++stage) {
    const int32_t first = 4 + 4 * stage;
    float mixed[4];
    householder(st.tapL, st.sumL, mixed);
    for (int32_t i = 0; i < 4; ++i) lines[first + i].left[*lines[first + i].pos] = mixed[i];
    householder(st.tapR, st.sumR, mixed);
    for (int32_t i = 0; i < 4; ++i) lines[first + i].right[*lines[first + i].pos] = mixed[i];
    for (int32_t i = 0; i < 4; ++i) {
      const Line& line = lines[first + i];
      // Moves once, after both channels have written, because left and right share the position.
      line.advance();
      st.tapL[i] = line.left[*line.pos];
      st.tapR[i] = line.right[*line.pos];
    }
  }
  // sumL and sumR are overwritten by each mix, so the values that remain belong to this last one.
  householder(st.tapL, st.sumL, st.feedbackL);
  householder(st.tapR, st.sumR, st.feedbackR);
}

void runWalls(ReverbState& st, const BlockSettings& s) {
  // A count of 0 treats all four elements and 3 only the last; anything outside 0 to 3 turns the
  // treatment off.
  if (s.reflectCount >= 0 && s.reflectCount <= 3) {
    for (int32_t k = s.reflectCount; k < 4; ++k) {
      st.feedbackL[k] = (st.feedbackL[k] + st.reflectL[k]) * 0.5f;
      st.reflectL[k] = st.feedbackL[k];
      st.feedbackR[k] = (st.feedbackR[k] + st.reflectR[k]) * 0.5f;
      st.reflectR[k] = st.feedbackR[k];
    }
  }
  if (s.solidCount >= 0 && s.solidCount <= 3) {
    for (int32_t k = s.solidCount; k < 4; ++k) {
      // With state 0 and a constant input of 1 the output is 1, then 0.96875, settling at 16/17.
      const float hL = st.solidL[k] * 0.5f;
      st.feedbackL[k] = st.feedbackL[k] - hL * 0.0625f;
      st.solidL[k] = hL + st.feedbackL[k];
      const float hR = st.solidR[k] * 0.5f;
      st.feedbackR[k] = st.feedbackR[k] - hR * 0.0625f;
      st.solidR[k] = hR + st.feedbackR[k];
    }
  }
}

namespace {

float wetSum(const float tap[4]) { return ((tap[1] + tap[0]) + tap[2]) + tap[3]; }

// Beyond kDistanceCells the chain is bypassed, which also keeps the loops from indexing past its
// end.
bool chainRuns(const BlockSettings& s) { return s.distanceWhole <= kDistanceCells; }

}  // namespace

float mixAndDistance(const float tap[4], float input, float& mix, float& smooth, float* chain,
                     int32_t fill, const BlockSettings& s) {
  float w = wetSum(tap) * 0.0625f;
  w = w * s.wetGain;
  mix = static_cast<float>(static_cast<double>(w) +
                           static_cast<double>(input) * (1.0 - static_cast<double>(s.wetGain)));
  smooth = (mix + smooth) * 0.5f;
  const float f = s.distanceFraction;
  const float blend = (1.0f - f) * mix + smooth * f;
  // Seeds all the cells from the old mark to the end, so a longer distance starts from the current
  // level and not from stale contents.
  if (fill < s.distanceWhole)
    for (int32_t j = fill; j < kDistanceCells; ++j) chain[j] = blend;
  float v = blend;
  if (chainRuns(s)) {
    // Runs from the far cell down to cell 0, each averaging its input with its own last output.
    // Two empty cells turn 1 into 0.5 and then 0.25.
    for (int32_t j = s.distanceWhole - 1; j >= 0; --j) {
      v = (v + chain[j]) * 0.5f;
      chain[j] = v;
    }
  }
  return v;
}

double mixAndDistance(const float tap[4], double input, float& mix, float& smooth, float* chain,
                      int32_t fill, const BlockSettings& s) {
  const double g = static_cast<double>(s.wetGain);
  const double m = (static_cast<double>(wetSum(tap)) * 0.0625) * g + input * (1.0 - g);
  mix = static_cast<float>(m);
  const double a = (static_cast<double>(smooth) + m) * 0.5;
  smooth = static_cast<float>(a);
  const float f = s.distanceFraction;
  // Uses the mix already rounded to float, while the smoothed term below keeps its unrounded
  // double.
  const float p = (1.0f - f) * mix;
  const double blend = static_cast<double>(p) + static_cast<double>(f) * a;
  if (fill < s.distanceWhole)
    for (int32_t j = fill; j < kDistanceCells; ++j) chain[j] = static_cast<float>(blend);
  double v = blend;
  if (chainRuns(s)) {
    for (int32_t j = s.distanceWhole - 1; j >= 0; --j) {
      v = (static_cast<double>(chain[j]) + v) * 0.5;
      chain[j] = static_cast<float>(v);
    }
  }
  return v;
}

}  // namespace vantorelle::reference
