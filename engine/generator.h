#pragma once
#include <cstdint>

namespace vantorelle {

// One step of the 32-bit xorshift generator (shifts 13, 17, 5).
constexpr uint32_t xorshiftStep(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// True when the two states lie within 2^30 of each other on the circle of
// 32-bit values; the right generator then skips one value.
constexpr bool generatorsClose(uint32_t left, uint32_t right) {
  return left - right < 0x40000000u || right - left < 0x40000000u;
}

// Advances both generators for one host sample: left one step, right one or two.
inline void advanceGenerators(uint32_t& left, uint32_t& right) {
  left = xorshiftStep(left);
  right = xorshiftStep(right);
  if (generatorsClose(left, right)) right = xorshiftStep(right);
}

// The value that replaces a near-zero input sample, in double precision.
constexpr double guardValue(uint32_t state) { return static_cast<double>(state) * 1.18e-17; }
constexpr double kGuardThreshold = 1.18e-23;

// Dither noise for a sample of exponent 0: 2^62 * (state - (2^31 - 1)) * 3.553e-44.
// The power of two scales exactly, so it folds into the constant.
constexpr double kDitherScale = 3.553e-44;
constexpr double kDitherScaleAtZero = 3.553e-44 * 4611686018427387904.0;  // * 2^62
constexpr double ditherNoiseAtZero(uint32_t state) {
  return (static_cast<double>(state) - 2147483647.0) * kDitherScaleAtZero;
}

// The dithered output: noise of 2^(e - 51) or less changes no nonzero float of
// exponent e when added and rounded back, so only an exact zero is replaced.
constexpr float ditherSample(float interpolated, uint32_t state) {
  return interpolated != 0.0f ? interpolated : static_cast<float>(ditherNoiseAtZero(state));
}

}  // namespace vantorelle
