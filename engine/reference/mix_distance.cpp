/*
 * Turns the last stage's taps and the dry input into one channel's output, then dulls it through a
 * cascade of two-point averages whose length sets the distance. State lives in the caller's mix,
 * smooth and chain cells.
 */
#include "engine/reference/mix_distance.h"

#include "engine/reverb_state.h"

namespace vantorelle::reference {
namespace {

float wetSum(const float tap[4]) { return ((tap[1] + tap[0]) + tap[2]) + tap[3]; }

bool chainRuns(const BlockSettings& s) { return s.distanceWhole <= kDistanceCells; }

}  // namespace

float mixAndBlend(const float tap[4], float input, float& mix, float& smooth, const BlockSettings& s) {
  float w = wetSum(tap) * 0.0625f;
  w = w * s.wetGain;
  mix = static_cast<float>(static_cast<double>(w) +
                           static_cast<double>(input) * (1.0 - static_cast<double>(s.wetGain)));
  // The state is halved at each step, and a fraction f of 0 outputs the plain mix, while 1 would
  // output only the smoothed value.
  smooth = (mix + smooth) * 0.5f;
  const float f = s.distanceFraction;
  return (1.0f - f) * mix + smooth * f;
}

double mixAndBlend(const float tap[4], double input, float& mix, float& smooth, const BlockSettings& s) {
  const double g = static_cast<double>(s.wetGain);
  const double m = (static_cast<double>(wetSum(tap)) * 0.0625) * g + input * (1.0 - g);
  mix = static_cast<float>(m);
  const double a = (static_cast<double>(smooth) + m) * 0.5;
  smooth = static_cast<float>(a);
  const float f = s.distanceFraction;
  // This share is formed in float from the rounded mix; the smoothed share below uses the
  // unrounded a.
  const float p = (1.0f - f) * mix;
  return static_cast<double>(p) + static_cast<double>(f) * a;
}

void growChain(float* chain, int32_t fill, const BlockSettings& s, float blend) {
  // New stages start at the present level instead of old contents. Growing from 3 to 5 sets cells
  // 3 to 51; shortening the chain and returning within the earlier length resets nothing.
  if (fill < s.distanceWhole)
    for (int32_t j = fill; j < kDistanceCells; ++j) chain[j] = blend;
}

float runChain(float* chain, const BlockSettings& s, float blend) {
  float v = blend;
  if (chainRuns(s)) {
    // With two stages, silent cells and a blend of 1, cell 1 becomes 0.5 and cell 0 becomes 0.25,
    // the output.
    for (int32_t j = s.distanceWhole - 1; j >= 0; --j) {
      v = (v + chain[j]) * 0.5f;
      chain[j] = v;
    }
  }
  return v;
}

double runChain(float* chain, const BlockSettings& s, double blend) {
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
