#pragma once
// Householder mix 2I - J of both channels' four taps over one vector of
// steps: o_i = 2 t_i - s with s the tap sum. fma(t, 2, -s) is the double
// 2t - s rounded once to float, and that equals the float (t + t) - s unless
// t + t overflows (|t| >= 2^127): a vector where a doubled tap overflowed
// (or was not finite) is redone in double. Cost per vector and channel:
// 3 adds, 4 doublings, 4 subtractions and the overflow check.
#include <cstdint>

#include "engine/kernel/lanes.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// The mix of one channel; the result is NaN in a lane where a doubled tap
// overflowed or a tap was not finite.
VR_INLINE VecF householder(const VecF* t, VecF* o, VecF& s) {
  s = ((t[1] + t[0]) + t[2]) + t[3];
  const VecF a2 = t[0] + t[0], b2 = t[1] + t[1], c2 = t[2] + t[2], d2 = t[3] + t[3];
  o[0] = a2 - s;
  o[1] = b2 - s;
  o[2] = c2 - s;
  o[3] = d2 - s;
  return ((a2 + b2) + (c2 + d2)) * splat(0.0f);
}

struct VecQuad {
  VecF v[4];
};

__attribute__((noinline)) inline VecQuad householderInDouble(VecQuad t) {
  VecQuad o;
  for (int32_t j = 0; j < kLanes; ++j) {
    const double ds = static_cast<double>(((t.v[1][j] + t.v[0][j]) + t.v[2][j]) + t.v[3][j]);
    for (int32_t i = 0; i < 4; ++i)
      o.v[i][j] = static_cast<float>(2.0 * static_cast<double>(t.v[i][j]) - ds);
  }
  return o;
}

// Both channels' mix of one vector of steps; s gets the tap sums.
VR_INLINE void householderPair(const VecF (&t)[2][4], VecF (&o)[2][4], VecF (&s)[2]) {
  const VecF check = householder(t[0], o[0], s[0]) + householder(t[1], o[1], s[1]);
  if (__builtin_expect(anyNaN(check), 0)) {
    for (int32_t c = 0; c < 2; ++c) {
      const VecQuad d = householderInDouble(VecQuad{{t[c][0], t[c][1], t[c][2], t[c][3]}});
      for (int32_t i = 0; i < 4; ++i) o[c][i] = d.v[i];
    }
  }
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
