#pragma once
// Predelay and diffusers over a run of steps. The predelay copies as vectors
// where neither its read nor its write run wraps (the write run trails the
// read run by one cell), else step by step. A diffuser line runs one vector
// of steps of both channels: plain, or the allpass whose float form equals
// the double difference and sum wherever the halvings are exact; a vector
// with a tiny value (below 2^-125, where halving rounds) or a non-finite
// one is redone in double. Cost per vector and channel: a read, a write,
// 2 multiplies and 2 adds (diffusing: 2 more and the check).
#include <cstdint>

#include "engine/kernel/line_runs.h"
#include "engine/kernel/scratch.h"
#include "engine/reverb_state.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// n steps of the predelay: in[c][j] in, delayed[c][j] out.
VR_INLINE void runPredelay(ReverbState& st, const float* const* in, float (*delayed)[kChunk],
                           int32_t n, int32_t last) {
  const int32_t p = st.predelayPos;
  if (p >= 0 && p + n <= last && n % kLanes == 0) {
    for (int32_t j = 0; j < n; j += kLanes) {
      storeF(delayed[0] + j, loadF(st.predelayL + p + 1 + j));
      storeF(delayed[1] + j, loadF(st.predelayR + p + 1 + j));
      storeF(st.predelayL + p + j, loadF(in[0] + j));
      storeF(st.predelayR + p + j, loadF(in[1] + j));
    }
    st.predelayPos = p + n;
  } else {
    int32_t q = p;
    for (int32_t j = 0; j < n; ++j) {
      st.predelayL[q] = in[0][j];
      st.predelayR[q] = in[1][j];
      ++q;
      if (q > last || q < 0) q = 0;
      delayed[0][j] = st.predelayL[q];
      delayed[1][j] = st.predelayR[q];
    }
    st.predelayPos = q;
  }
}

// Nonzero bits where halving x rounds (a tiny x) or x is not finite.
VR_INLINE VecI halvingInexact(VecF x, VecF half) {
  return reinterpret_cast<VecI>((half + half) - x);
}

// The double form of a diffusing line for the lanes of one vector:
// v = (x - r/2) + g f rounded as the processing states, tap = r + v/2
// (the new value in a, the tap in b).
__attribute__((noinline)) inline VecPair diffuseInDouble(VecF r, VecF x, VecF f, float gain) {
  VecPair p;
  for (int32_t j = 0; j < kLanes; ++j) {
    const double rj = static_cast<double>(r[j]);
    p.a[j] = static_cast<float>(static_cast<double>(x[j]) - 0.5 * rj) + gain * f[j];
    p.b[j] = static_cast<float>(rj + static_cast<double>(p.a[j]) * 0.5);
  }
  return p;
}

// Diffuser line K for one vector of steps, both channels: reads its cells
// and its feedback (fb[c] at the vector), writes its new values, leaves its
// taps in taps[c][K].
template <int32_t K>
VR_INLINE void diffuserVector(LineRun* reads, LineRun* writes, int32_t j, bool diffusing, float gain, const VecF (&x)[2],
                              const float (&fb)[2][4][kChunk + 1], VecF (&taps)[2][4]) {
  const VecF f[2] = {loadF(fb[0][K] + j), loadF(fb[1][K] + j)};
  VecF r[2], v[2];
  readPair<kRingLength[K]>(reads[K], j, r[0], r[1]);
  const VecF g = splat(gain);
  if (diffusing) {
    VecI inexact = VecI{};
    for (int c = 0; c < 2; ++c) {
      const VecF hr = r[c] * splat(0.5f);
      v[c] = (x[c] - hr) + g * f[c];
      const VecF hv = v[c] * splat(0.5f);
      taps[c][K] = r[c] + hv;
      inexact |= halvingInexact(r[c], hr) | halvingInexact(v[c], hv);
    }
    if (__builtin_expect(anyBits(inexact), 0)) {
      for (int c = 0; c < 2; ++c) {
        const VecPair p = diffuseInDouble(r[c], x[c], f[c], gain);
        v[c] = p.a;
        taps[c][K] = p.b;
      }
    }
  } else {
    for (int c = 0; c < 2; ++c) {
      v[c] = g * f[c] + x[c];
      taps[c][K] = r[c];
    }
  }
  writePair<kRingLength[K]>(writes[K], j, v[0], v[1]);
}

// The four diffusers of one vector of steps (delayed[c] and the feedback at
// the vector), their taps in taps.
VR_INLINE void diffusersVector(LineRun* reads, LineRun* writes, int32_t j,
                               const bool (&diffusing)[4], const float (&gain)[4],
                               const float (&delayed)[2][kChunk],
                               const float (&fb)[2][4][kChunk + 1], VecF (&taps)[2][4]) {
  const VecF x[2] = {loadF(delayed[0] + j), loadF(delayed[1] + j)};
  diffuserVector<0>(reads, writes, j, diffusing[0], gain[0], x, fb, taps);
  diffuserVector<1>(reads, writes, j, diffusing[1], gain[1], x, fb, taps);
  diffuserVector<2>(reads, writes, j, diffusing[2], gain[2], x, fb, taps);
  diffuserVector<3>(reads, writes, j, diffusing[3], gain[3], x, fb, taps);
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
