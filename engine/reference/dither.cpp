/*
 * Keeps the recursive network fed with values above the denormal range and adds state-driven noise
 * to its single-precision output. A NaN input fails the guard's comparison and passes through
 * unchanged.
 */
#include "engine/reference/dither.h"

#include <cmath>

#include "engine/generator.h"

namespace vantorelle::reference {

float guardInput(float x, uint32_t state) {
  return std::fabs(static_cast<double>(x)) < kGuardThreshold ? static_cast<float>(guardValue(state)) : x;
}

double guardInput(double x, uint32_t state) {
  return std::fabs(x) < kGuardThreshold ? guardValue(state) : x;
}

float dither(float interpolated, uint32_t state) {
  int e = 0;
  std::frexp(static_cast<double>(interpolated), &e);
  // An exact zero gives e = 0, so it becomes noise of at most about 3.5e-16.
  const double d = (static_cast<double>(state) - 2147483647.0) * kDitherScale;
  // ldexp is the exact power of two that pow(2.0, e + 62) gives.
  return static_cast<float>(static_cast<double>(interpolated) + std::ldexp(d, e + 62));
}

}  // namespace vantorelle::reference
