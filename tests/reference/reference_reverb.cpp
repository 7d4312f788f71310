// The engine as first written, one internal step at a time in the order the
// processing is described: the oracle that the optimised engine must match
// bit for bit. Test-only; not linked into the plug-in.
#include "tests/reference/reference_reverb.h"

#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/float_environment.h"
#include "engine/generator.h"

namespace vantorelle::reference {
namespace {

// One delay line of both channels: the left and right rings share a position.
struct Line {
  float* left;
  float* right;
  int32_t* pos;
  int32_t last;  // ring length - 1

  void advance() const { *pos = *pos >= last ? 0 : *pos + 1; }
};
using Lines = std::array<Line, kNumLines>;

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
  for (int32_t i = 0; i < kNumLines; ++i) lines[i] = {left[i], right[i], pos[i], kRingLength[i] - 1};
  return lines;
}

void runDiffusers(ReverbState& st, const Lines& lines, float inputL,
                  float inputR, const BlockSettings& s) {
  st.predelayL[st.predelayPos] = inputL;
  st.predelayR[st.predelayPos] = inputR;
  ++st.predelayPos;
  if (st.predelayPos > s.predelayLength || st.predelayPos < 0) st.predelayPos = 0;
  const float delayedL = st.predelayL[st.predelayPos];
  const float delayedR = st.predelayR[st.predelayPos];

  for (int32_t k = 0; k < 4; ++k) {
    const Line& line = lines[k];
    const int32_t pos = *line.pos;
    const float feedL = s.diffuserGain[k] * st.feedbackL[k];
    const float feedR = s.diffuserGain[k] * st.feedbackR[k];
    if (s.furnishThreshold <= 3 - k) {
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
      line.advance();
      st.tapL[i] = line.left[*line.pos];
      st.tapR[i] = line.right[*line.pos];
    }
  }
  householder(st.tapL, st.sumL, st.feedbackL);
  householder(st.tapR, st.sumR, st.feedbackR);
}

void runWalls(ReverbState& st, const BlockSettings& s) {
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
  if (fill < s.distanceWhole)
    for (int32_t j = fill; j < kDistanceCells; ++j) chain[j] = blend;
  float v = blend;
  if (chainRuns(s)) {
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

namespace {

bool finite(float x) { return std::isfinite(x); }

template <size_t N>
bool allFinite(const float (&values)[N]) {
  for (float x : values)
    if (!finite(x)) return false;
  return true;
}

}  // namespace

bool stateIsPoisoned(const ReverbState& st) {
  return !(finite(st.outL) && finite(st.outR) && finite(st.lastOutL) && finite(st.lastOutR) &&
           finite(st.mixL) && finite(st.mixR) && finite(st.smoothL) && finite(st.smoothR) &&
           allFinite(st.feedbackL) && allFinite(st.feedbackR) && allFinite(st.solidL) &&
           allFinite(st.solidR) && allFinite(st.reflectL) && allFinite(st.reflectR) &&
           allFinite(st.distanceL) && allFinite(st.distanceR));
}

void resetToConstruction(ReverbState& st) {
  const uint32_t rngL = st.rngL;
  const uint32_t rngR = st.rngR;
  std::memset(&st, 0, sizeof st);  // no 93 KB temporary on the audio thread's stack
  st.predelayPos = 1;
  st.pos1 = st.pos2 = st.pos3 = st.pos4 = st.pos5 = st.pos6 = st.pos7 = st.pos8 = 1;
  st.pos9 = st.pos10 = st.pos11 = st.pos12 = st.pos13 = st.pos14 = st.pos15 = st.pos16 = 1;
  st.rngL = rngL;
  st.rngR = rngR;
}


// The per-host-sample frame shared by both precisions: guard, accumulator,
// internal step, interpolation, generators and (single precision) dither.
template <typename Sample>
void processFrame(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                  Sample* outR, int32_t count, const ParameterValues& params, float sampleRate) {
  ScopedFloatDefaults floatDefaults;
  const BlockSettings s = computeBlockSettings(params, sampleRate);
  if (count <= 0) return;
  const Lines lines = linesOf(st);

  for (int32_t i = 0; i < count; ++i) {
    Sample inputL = inL[i];
    Sample inputR = inR[i];
    if (std::fabs(static_cast<double>(inputL)) < kGuardThreshold)
      inputL = static_cast<Sample>(guardValue(st.rngL));
    if (std::fabs(static_cast<double>(inputR)) < kGuardThreshold)
      inputR = static_cast<Sample>(guardValue(st.rngR));

    st.subPhase = st.subPhase + s.subPhaseStep;
    if (static_cast<double>(st.subPhase) > 0.9999999) {
      runDiffusers(st, lines, static_cast<float>(inputL), static_cast<float>(inputR), s);
      runMatrixStages(st, lines);
      runWalls(st, s);
      const auto newL = mixAndDistance(st.tapL, inputL, st.mixL, st.smoothL, st.distanceL, st.distanceFill, s);
      const auto newR = mixAndDistance(st.tapR, inputR, st.mixR, st.smoothR, st.distanceR, st.distanceFill, s);
      if (st.distanceFill < s.distanceWhole) st.distanceFill = s.distanceWhole;
      st.lastOutL = st.outL;
      st.outL = static_cast<float>(newL);
      st.lastOutR = st.outR;
      st.outR = static_cast<float>(newR);
      st.subPhase = 0.0f;
    }

    const float interpolatedL = ((st.outL - st.lastOutL) * st.subPhase) + st.lastOutL;
    const float interpolatedR = ((st.outR - st.lastOutR) * st.subPhase) + st.lastOutR;
    advanceGenerators(st.rngL, st.rngR);
    if constexpr (std::is_same_v<Sample, float>) {
      outL[i] = ditherSample(interpolatedL, st.rngL);
      outR[i] = ditherSample(interpolatedR, st.rngR);
    } else {
      outL[i] = static_cast<double>(interpolatedL);
      outR[i] = static_cast<double>(interpolatedR);
    }
  }

  if (stateIsPoisoned(st)) resetToConstruction(st);
}

}  // namespace

ReferenceReverb::ReferenceReverb(uint32_t seedL, uint32_t seedR) : state_{} {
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
