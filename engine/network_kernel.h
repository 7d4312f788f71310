#pragma once
// The block processing of the fast engine. Included once per instruction-set
// translation unit (each defines VANTORELLE_KERNEL_NS first); the paths
// differ only in vector width and in the distance chain's schedule, and
// every lane does the same float operations, so every path computes the
// same bits.
//
// A block runs in chunks of at most kChunk internal steps. Every line delays
// by at least kChunk steps, so within a chunk each line read returns a value
// written before the chunk began: the line stages run as vectors across
// time, each stage reading its lines' cells before the stage before it
// overwrites them. The one-step recursions (wall memories, smoothing, the
// distance chain) run per step, both channels interleaved, or across lanes.
// The distance chain feeds nothing back into the network: up to 48 kHz it
// runs once per span of several chunks, together with the output.
//
// The kernel is written with GCC/Clang vector extensions; on x86 a few
// operations use SSE/AVX instructions directly (VR_X86), every other target
// compiles their generic form.
#if defined(__x86_64__) || defined(__i386__)
#define VR_X86 1
#include <immintrin.h>
#else
#define VR_X86 0
#endif

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/block_settings.h"
#include "engine/generator.h"
#include "engine/reverb_state.h"

#ifndef VANTORELLE_KERNEL_NS
#error "define VANTORELLE_KERNEL_NS before including this file"
#endif

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

constexpr int32_t kChunk = 48;      // shortest delay (line 10) in internal steps
constexpr int32_t kMaxHost = 256;   // host samples gathered per chunk at most

#define VR_RESTRICT __restrict__

struct ChannelRings {
  float* line[kNumLines];
};

#define VR_INLINE inline __attribute__((always_inline))

typedef float CopyVec __attribute__((vector_size(32), aligned(4)));

// Copies n floats, 8 at a time; the last 8 end exactly at n (overlapping the
// ones before), so nothing outside the run is read or written. Plain code:
// the kernels are built without turning copy loops into library calls.
VR_INLINE void copyRun(float* VR_RESTRICT to, const float* VR_RESTRICT from, int32_t n) {
  if (n < 8) {
    for (int32_t j = 0; j < n; ++j) to[j] = from[j];
    return;
  }
  for (int32_t j = 0; j + 8 < n; j += 8)
    *reinterpret_cast<CopyVec*>(to + j) = *reinterpret_cast<const CopyVec*>(from + j);
  *reinterpret_cast<CopyVec*>(to + n - 8) = *reinterpret_cast<const CopyVec*>(from + n - 8);
}

// Copies the run of n cells after pos (pos + 1 .. pos + n, wrapping at len).
VR_INLINE void readRun(const float* VR_RESTRICT ring, int32_t len, int32_t pos, int32_t n,
                    float* VR_RESTRICT out) {
  int32_t start = pos + 1 >= len ? 0 : pos + 1;
  const int32_t first = len - start < n ? len - start : n;
  if (first == n) {
    copyRun(out, ring + start, n);
  } else {
    copyRun(out, ring + start, first);
    copyRun(out + first, ring, n - first);
  }
}

// Where n values written from pos on go: straight into the ring when the run
// does not wrap, else into tmp (then commitRun copies it around the wrap).
VR_INLINE float* writeTarget(float* ring, int32_t len, int32_t pos, int32_t n, float* tmp) {
  return pos + n <= len ? ring + pos : tmp;
}
VR_INLINE void commitRun(float* VR_RESTRICT ring, int32_t len, int32_t pos, int32_t n,
                      const float* VR_RESTRICT tmp) {
  if (pos + n <= len) return;
  const int32_t first = len - pos;
  copyRun(ring + pos, tmp, first);
  copyRun(ring, tmp + first, n - first);
}

VR_INLINE int32_t advanced(int32_t pos, int32_t len, int32_t n) {
  int32_t p = pos + n;
  return p >= len ? p - len : p;
}

// Householder mix 2I - J of four runs. fma(t, 2, -s) is the double 2t - s
// rounded once to float, and that equals the float (t + t) - s unless t + t
// overflows (|t| >= 2^127): such a run is redone in double. s is also the
// wet sum of the final mix.
VR_INLINE void householderRun(const float* VR_RESTRICT t0, const float* VR_RESTRICT t1,
                              const float* VR_RESTRICT t2, const float* VR_RESTRICT t3,
                              float* VR_RESTRICT o0, float* VR_RESTRICT o1,
                              float* VR_RESTRICT o2, float* VR_RESTRICT o3,
                              float* VR_RESTRICT sum, int32_t n) {
  int32_t huge = 0;
  for (int32_t j = 0; j < n; ++j) {
    const float a = t0[j], b = t1[j], c = t2[j], d = t3[j];
    const float s = ((b + a) + c) + d;
    o0[j] = (a + a) - s;
    o1[j] = (b + b) - s;
    o2[j] = (c + c) - s;
    o3[j] = (d + d) - s;
    sum[j] = s;
    huge |= static_cast<int32_t>(std::fabs(a) >= 0x1p127f) |
            static_cast<int32_t>(std::fabs(b) >= 0x1p127f) |
            static_cast<int32_t>(std::fabs(c) >= 0x1p127f) |
            static_cast<int32_t>(std::fabs(d) >= 0x1p127f);
  }
  if (__builtin_expect(huge, 0)) {
    for (int32_t j = 0; j < n; ++j) {
      const double ds = static_cast<double>(sum[j]);
      o0[j] = static_cast<float>(2.0 * static_cast<double>(t0[j]) - ds);
      o1[j] = static_cast<float>(2.0 * static_cast<double>(t1[j]) - ds);
      o2[j] = static_cast<float>(2.0 * static_cast<double>(t2[j]) - ds);
      o3[j] = static_cast<float>(2.0 * static_cast<double>(t3[j]) - ds);
    }
  }
}

// Halving a float is exact unless the value is this small (or zero).
VR_INLINE bool halvingMayRound(float x) { return std::fabs(x) < 0x1p-125f && x != 0.0f; }

struct Scratch {
  alignas(32) float in[2][kChunk];          // predelay input per step
  alignas(32) double dry[2][kChunk];        // dry input per step
  alignas(32) float delayed[2][kChunk];     // predelay output per step
  alignas(32) float fb[2][4][kChunk + 1];   // feedback entering step j at [j]
  alignas(32) float wet[2][kChunk];         // wet sum per step
  alignas(32) float newOut[2][kChunk];      // new internal output per step
  alignas(32) float runA[4][kChunk];        // line runs read by a stage
  alignas(32) float runB[4][kChunk];        // mixed values to write
  alignas(32) float wrap[4][kChunk];        // staging for runs that wrap
};

// One stage: mixes the four runs in runA and writes them into four lines.
VR_INLINE void mixIntoLines(Scratch& sc, const float* const* in, float* const* lines,
                            const int32_t* len, const int32_t* pos, int32_t n, float* sum) {
  float* out[4];
  for (int32_t i = 0; i < 4; ++i) out[i] = writeTarget(lines[i], len[i], pos[i], n, sc.wrap[i]);
  householderRun(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], sum, n);
  for (int32_t i = 0; i < 4; ++i) commitRun(lines[i], len[i], pos[i], n, sc.wrap[i]);
}

VR_INLINE void readLines(Scratch& sc, float* const* lines, const int32_t* len, const int32_t* pos,
                      int32_t n) {
  for (int32_t i = 0; i < 4; ++i) readRun(lines[i], len[i], pos[i], n, sc.runA[i]);
}

// The runs that a stage reads: in place when they do not wrap (the stage
// writes other lines), else copied.
VR_INLINE void readRuns(Scratch& sc, float* const* lines, const int32_t* len, const int32_t* pos,
                        int32_t n, const float** runs) {
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t start = pos[i] + 1 >= len[i] ? 0 : pos[i] + 1;
    if (start + n <= len[i]) {
      runs[i] = lines[i] + start;
    } else {
      readRun(lines[i], len[i], pos[i], n, sc.runA[i]);
      runs[i] = sc.runA[i];
    }
  }
}

// Walls on the raw feedback of both channels, step by step: the reflective
// averaging then the solid-wall filter of the treated elements.
VR_INLINE void runWallsChunk(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n) {
  const int32_t r0 = s.reflectCount >= 0 && s.reflectCount <= 3 ? s.reflectCount : 4;
  const int32_t s0 = s.solidCount >= 0 && s.solidCount <= 3 ? s.solidCount : 4;
  float* const refl[2] = {st.reflectL, st.reflectR};
  float* const solid[2] = {st.solidL, st.solidR};
  for (int32_t k = 0; k < 4; ++k) {
    const bool doR = k >= r0;
    const bool doS = k >= s0;
    if (!doR && !doS) continue;
    float yL = refl[0][k], yR = refl[1][k];
    float mL = solid[0][k], mR = solid[1][k];
    float* VR_RESTRICT fL = sc.fb[0][k] + 1;
    float* VR_RESTRICT fR = sc.fb[1][k] + 1;
    if (doR && doS) {
      for (int32_t j = 0; j < n; ++j) {
        float xL = (fL[j] + yL) * 0.5f;
        yL = xL;
        float xR = (fR[j] + yR) * 0.5f;
        yR = xR;
        const float hL = mL * 0.5f;
        xL = xL - hL * 0.0625f;
        mL = hL + xL;
        const float hR = mR * 0.5f;
        xR = xR - hR * 0.0625f;
        mR = hR + xR;
        fL[j] = xL;
        fR[j] = xR;
      }
    } else if (doR) {
      for (int32_t j = 0; j < n; ++j) {
        yL = (fL[j] + yL) * 0.5f;
        fL[j] = yL;
        yR = (fR[j] + yR) * 0.5f;
        fR[j] = yR;
      }
    } else {
      for (int32_t j = 0; j < n; ++j) {
        const float hL = mL * 0.5f;
        const float xL = fL[j] - hL * 0.0625f;
        mL = hL + xL;
        const float hR = mR * 0.5f;
        const float xR = fR[j] - hR * 0.0625f;
        mR = hR + xR;
        fL[j] = xL;
        fR[j] = xR;
      }
    }
    if (doR) {
      refl[0][k] = yL;
      refl[1][k] = yR;
    }
    if (doS) {
      solid[0][k] = mL;
      solid[1][k] = mR;
    }
  }
}

// A chain that grows takes its new stages' memories (and those above) from
// the first value that enters it.
template <typename Value>
VR_INLINE void growDistanceChain(ReverbState& st, const BlockSettings& s, Value firstL,
                                 Value firstR) {
  if (st.distanceFill >= s.distanceWhole) return;
  for (int32_t j = st.distanceFill; j < kDistanceCells; ++j) {
    st.distanceL[j] = static_cast<float>(firstL);
    st.distanceR[j] = static_cast<float>(firstR);
  }
  st.distanceFill = s.distanceWhole;
}

// Mix, smoothing and fractional blend of both channels into blend[c][0, n).
template <typename Sample, typename Value>
VR_INLINE void runMixChunk(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                           Value* const* blend) {
  alignas(32) float mix[2][kChunk];
  alignas(32) Value dryMix[2][kChunk];
  const float g = s.wetGain;
  const double gd = static_cast<double>(g);
  const double dryFactor = 1.0 - gd;
  for (int32_t c = 0; c < 2; ++c) {
    const float* VR_RESTRICT w = sc.wet[c];
    const double* VR_RESTRICT x = sc.dry[c];
    float* VR_RESTRICT m = mix[c];
    Value* VR_RESTRICT dm = dryMix[c];
    for (int32_t j = 0; j < n; ++j) {
      if constexpr (std::is_same_v<Value, float>) {
        const float wl = (w[j] * 0.0625f) * g;
        const float mj = static_cast<float>(static_cast<double>(wl) +
                                            static_cast<double>(sc.in[c][j]) * dryFactor);
        m[j] = mj;
        dm[j] = mj;
      } else {
        const double mj = (static_cast<double>(w[j]) * 0.0625) * gd + x[j] * dryFactor;
        m[j] = static_cast<float>(mj);
        dm[j] = mj;
      }
    }
  }
  // Smoothing recursion, both channels interleaved.
  {
    float sL = st.smoothL, sR = st.smoothR;
    const float f = s.distanceFraction;
    const float keep = 1.0f - f;
    for (int32_t j = 0; j < n; ++j) {
      if constexpr (std::is_same_v<Value, float>) {
        sL = (mix[0][j] + sL) * 0.5f;
        sR = (mix[1][j] + sR) * 0.5f;
        blend[0][j] = keep * mix[0][j] + sL * f;
        blend[1][j] = keep * mix[1][j] + sR * f;
      } else {
        const double aL = (static_cast<double>(sL) + dryMix[0][j]) * 0.5;
        const double aR = (static_cast<double>(sR) + dryMix[1][j]) * 0.5;
        sL = static_cast<float>(aL);
        sR = static_cast<float>(aR);
        blend[0][j] = static_cast<double>(keep * mix[0][j]) + static_cast<double>(f) * aL;
        blend[1][j] = static_cast<double>(keep * mix[1][j]) + static_cast<double>(f) * aR;
      }
    }
    st.smoothL = sL;
    st.smoothR = sR;
  }
  st.mixL = mix[0][n - 1];
  st.mixR = mix[1][n - 1];
}

struct LineSet {
  float* ring[2][kNumLines];
  int32_t* pos[kNumLines];
};

// The left rings are reached from the start of the whole state, so that a
// vector run may step from a left ring to its right one (kRightOffset cells
// on) inside the one object it points into.
#define VR_LEFT_RING(n) \
  reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&st) + offsetof(ReverbState, line##n##L))
inline LineSet lineSetOf(ReverbState& st) {
  return {{{VR_LEFT_RING(1), VR_LEFT_RING(2), VR_LEFT_RING(3), VR_LEFT_RING(4), VR_LEFT_RING(5),
            VR_LEFT_RING(6), VR_LEFT_RING(7), VR_LEFT_RING(8), VR_LEFT_RING(9), VR_LEFT_RING(10),
            VR_LEFT_RING(11), VR_LEFT_RING(12), VR_LEFT_RING(13), VR_LEFT_RING(14),
            VR_LEFT_RING(15), VR_LEFT_RING(16)},
           {st.line1R, st.line2R, st.line3R, st.line4R, st.line5R, st.line6R, st.line7R,
            st.line8R, st.line9R, st.line10R, st.line11R, st.line12R, st.line13R, st.line14R,
            st.line15R, st.line16R}},
          {&st.pos1, &st.pos2, &st.pos3, &st.pos4, &st.pos5, &st.pos6, &st.pos7, &st.pos8,
           &st.pos9, &st.pos10, &st.pos11, &st.pos12, &st.pos13, &st.pos14, &st.pos15,
           &st.pos16}};
}
#undef VR_LEFT_RING

// The network for n internal steps (1 <= n <= kChunk) whose inputs are in
// sc.in / sc.dry; leaves the values entering the distance chain in blend.
template <typename Sample, typename Value>
VR_INLINE void runNetworkChunk(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                               Value* const* blend) {
  const LineSet ls = lineSetOf(st);
  int32_t pos[kNumLines];
  for (int32_t i = 0; i < kNumLines; ++i) pos[i] = *ls.pos[i];

  // Predelay, both channels per step.
  {
    int32_t p = st.predelayPos;
    const int32_t last = s.predelayLength;
    for (int32_t j = 0; j < n; ++j) {
      st.predelayL[p] = sc.in[0][j];
      st.predelayR[p] = sc.in[1][j];
      ++p;
      if (p > last || p < 0) p = 0;
      sc.delayed[0][j] = st.predelayL[p];
      sc.delayed[1][j] = st.predelayR[p];
    }
    st.predelayPos = p;
  }

  float* const fbState[2] = {st.feedbackL, st.feedbackR};
  float* const tapState[2] = {st.tapL, st.tapR};
  float* const sumState[2] = {&st.sumL, &st.sumR};
  alignas(32) float sum[kChunk];

  // Final mix of lines 13-16: raw feedback and wet sum.
  for (int32_t c = 0; c < 2; ++c) {
    const float* runs[4];
    readRuns(sc, ls.ring[c] + 12, kRingLength + 12, pos + 12, n, runs);
    for (int32_t k = 0; k < 4; ++k) {
      sc.fb[c][k][0] = fbState[c][k];
      tapState[c][k] = runs[k][n - 1];
    }
    householderRun(runs[0], runs[1], runs[2], runs[3], sc.fb[c][0] + 1,
                   sc.fb[c][1] + 1, sc.fb[c][2] + 1, sc.fb[c][3] + 1, sc.wet[c], n);
    *sumState[c] = -sc.wet[c][n - 1];
  }
  runWallsChunk(st, sc, s, n);
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 4; ++k) fbState[c][k] = sc.fb[c][k][n];
  runMixChunk<Sample>(st, sc, s, n, blend);

  // Stages 3 and 2: each reads its lines before the stage before writes them.
  for (int32_t stage = 2; stage >= 1; --stage) {
    const int32_t from = 4 * stage;      // lines read: 5-8 or 9-12 (0-based 4.. / 8..)
    const int32_t to = from + 4;
    for (int32_t c = 0; c < 2; ++c) {
      const float* runs[4];
      readRuns(sc, ls.ring[c] + from, kRingLength + from, pos + from, n, runs);
      mixIntoLines(sc, runs, ls.ring[c] + to, kRingLength + to, pos + to, n, sum);
    }
  }

  // Diffusers 1-4 fed by the predelay and the feedback of the step before,
  // then stage 1 into lines 5-8.
  for (int32_t c = 0; c < 2; ++c) {
    readLines(sc, ls.ring[c], kRingLength, pos, n);
    const float* VR_RESTRICT x = sc.delayed[c];
    for (int32_t k = 0; k < 4; ++k) {
      const float gain = s.diffuserGain[k];
      const float* VR_RESTRICT f = sc.fb[c][k];
      const float* VR_RESTRICT r = sc.runA[k];
      float* VR_RESTRICT tap = sc.runB[k];
      float* VR_RESTRICT out = writeTarget(ls.ring[c][k], kRingLength[k], pos[k], n, sc.wrap[k]);
      if (s.furnishThreshold <= 3 - k) {
        // The double difference and sum equal float ones wherever
        // the halvings are exact; a run with a tiny value is redone in double.
        int32_t tiny = 0;
        for (int32_t j = 0; j < n; ++j) {
          const float v = (x[j] - r[j] * 0.5f) + gain * f[j];
          out[j] = v;
          tap[j] = r[j] + v * 0.5f;
          tiny |= static_cast<int32_t>(halvingMayRound(r[j])) | static_cast<int32_t>(halvingMayRound(v));
        }
        if (__builtin_expect(tiny, 0)) {
          for (int32_t j = 0; j < n; ++j) {
            const float v =
                static_cast<float>(static_cast<double>(x[j]) - 0.5 * static_cast<double>(r[j])) + gain * f[j];
            out[j] = v;
            tap[j] = static_cast<float>(static_cast<double>(r[j]) + static_cast<double>(v) * 0.5);
          }
        }
      } else {
        for (int32_t j = 0; j < n; ++j) {
          out[j] = gain * f[j] + x[j];
          tap[j] = r[j];
        }
      }
      commitRun(ls.ring[c][k], kRingLength[k], pos[k], n, sc.wrap[k]);
    }
    const float* taps[4] = {sc.runB[0], sc.runB[1], sc.runB[2], sc.runB[3]};
    mixIntoLines(sc, taps, ls.ring[c] + 4, kRingLength + 4, pos + 4, n, sum);
  }

  for (int32_t i = 0; i < kNumLines; ++i) *ls.pos[i] = advanced(pos[i], kRingLength[i], n);
}

// Both generators as lanes 0 (left) and 1 (right) of one vector, so that
// each xorshift runs once for both, the right one's second step as well.
typedef uint32_t GenPair __attribute__((vector_size(16)));
typedef int32_t GenPairMask __attribute__((vector_size(16)));

VR_INLINE GenPair xorshiftPair(GenPair x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// One host sample: left one step, right one or two. Close when l - r1 lies
// within (-2^30, 2^30), that is when l - r1 + 2^30 - 1 is below 2^31 - 1.
// (Unsigned throughout: GCC 12 for 32-bit ARM folds the same test written
// as a signed compare of the reinterpreted sum into a wrong result.)
VR_INLINE GenPair advancePair(GenPair g) {
  const GenPair once = xorshiftPair(g);
  const GenPair twice = xorshiftPair(once);
  const GenPair leftAtRight = __builtin_shufflevector(once, once, 0, 0, 2, 3);
  const GenPair offset = leftAtRight - once + 0x3FFFFFFFu;
  const GenPairMask close = reinterpret_cast<GenPairMask>(offset < 0x7FFFFFFFu) & GenPairMask{0, -1, 0, 0};
  return close != 0 ? twice : once;
}

#include "engine/distance_chain.h"
#include "engine/generator_walk.h"
#include "engine/network_vector.h"

// The network for steps [0, n) of a chunk: the values entering the
// distance chain go to blend[c][0, n).
template <typename Sample, typename Value>
VR_INLINE void runChunkSteps(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                             WalkJob& job, Value* const* blend) {
  // Steps beyond a multiple of the vector width first, one at a time in
  // effect, then the rest as vectors.
  const int32_t rem = n % kLanes;
  if (rem > 0) runNetworkChunk<Sample>(st, sc, s, rem, blend);
  if (n > rem) {
    const float* const in[2] = {sc.in[0] + rem, sc.in[1] + rem};
    const double* const dry[2] = {sc.dry[0] + rem, sc.dry[1] + rem};
    Value* const out[2] = {blend[0] + rem, blend[1] + rem};
    runNetworkVector<Sample>(st, sc, s, n - rem, in, dry, out, job);
  }
}

// The distance chain over n steps of both channels (it feeds nothing back
// into the network, so it can run over several chunks at once, which
// spreads the filling and draining of its wavefront over more steps), then
// the new internal outputs as floats.
template <typename Value>
VR_INLINE void runChainSteps(ReverbState& st, const BlockSettings& s, Value* const* blend,
                             int32_t n, float* const* out) {
  growDistanceChain(st, s, blend[0][0], blend[1][0]);
  if (s.distanceWhole > 0 && s.distanceWhole <= kDistanceCells) {
#if defined(__AVX__)
    constexpr bool kWavefront = true;
#else
    // With 4-lane vectors the float stages run quicker as skewed groups; in
    // double (2 lanes) the wavefront still wins.
    constexpr bool kWavefront = !std::is_same_v<Value, float>;
#endif
    if constexpr (kWavefront) {
      runDistanceChain<Value>(st.distanceL, st.distanceR, s.distanceWhole, blend[0], blend[1], n);
    } else {
      float* const cells[2] = {st.distanceL, st.distanceR};
      runChainPair<Value>(cells, s.distanceWhole, blend[0], blend[1], n);
    }
  }
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 0; j < n; ++j) out[c][j] = static_cast<float>(blend[c][j]);
}

// An unsigned 32-bit value as a double, exactly.
VR_INLINE double unsignedToDouble(uint32_t u) {
  return static_cast<double>(static_cast<int32_t>(u ^ 0x80000000u)) + 2147483648.0;
}

// The smallest float above kGuardThreshold (which no float equals).
constexpr float kGuardThresholdAbove = 0x1.c87d8cp-77f;
static_assert(static_cast<double>(kGuardThresholdAbove) > kGuardThreshold &&
                  static_cast<double>(0x1.c87d8ap-77f) < kGuardThreshold &&
                  kGuardThresholdAbove - 0x1.c87d8ap-77f == 0x1p-100f,
              "the float threshold is the next float above the double one");

// x where |x| is at least the guard threshold, else g.
VR_INLINE RegD guardSelect(RegD x, RegD g) {
  const RegD ax = reinterpret_cast<RegD>(reinterpret_cast<RegL>(x) & 0x7fffffffffffffffLL);
  return ax < splatRegD(kGuardThreshold) ? g : x;
}

// Guard of n host samples of both channels (the generator states before
// each sample in statesL / statesR): the predelay input, and in double the
// dry input.
template <typename Sample>
VR_INLINE void guardRun(const Sample* inL, const Sample* inR, const uint32_t* statesL,
                        const uint32_t* statesR, Scratch& sc, int32_t n) {
  const Sample* const in[2] = {inL, inR};
  const uint32_t* const states[2] = {statesL, statesR};
  for (int32_t c = 0; c < 2; ++c) {
    int32_t j = 0;
    for (; j + kLanes <= n; j += kLanes) {
      VecI u;
      std::memcpy(&u, states[c] + j, sizeof u);
      u ^= static_cast<int32_t>(0x80000000u);
      const VecD g = (__builtin_convertvector(u, VecD) + splatD(2147483648.0)) * splatD(1.18e-17);
      if constexpr (std::is_same_v<Sample, float>) {
        // A float lies below the double threshold exactly when it lies
        // below the next float above it.
        const VecF x = loadF(in[c] + j);
        const VecF ax = reinterpret_cast<VecF>(reinterpret_cast<VecI>(x) & 0x7fffffff);
        storeF(sc.in[c] + j, ax < splat(kGuardThresholdAbove) ? narrow(g) : x);
      } else {
        // One register of doubles at a time: the compiler turns a
        // comparison of wider vectors into scalar code.
        double* VR_RESTRICT dry = sc.dry[c] + j;
        storeRegD(dry, guardSelect(loadRegD(in[c] + j), lowHalf(g)));
        storeRegD(dry + kLanes / 2, guardSelect(loadRegD(in[c] + j + kLanes / 2), highHalf(g)));
        storeF(sc.in[c] + j, narrow(loadD(dry)));
      }
    }
    for (; j < n; ++j) {
      const double x = static_cast<double>(in[c][j]);
      const double guarded = std::fabs(x) < kGuardThreshold ? unsignedToDouble(states[c][j]) * 1.18e-17 : x;
      sc.in[c][j] = static_cast<float>(guarded);
      if constexpr (!std::is_same_v<Sample, float>) sc.dry[c][j] = guarded;
    }
  }
}

// ditherSample on kLanes host samples (the states after each); the unsigned
// states reach double through the signed conversion, offset by 2^31. The
// double path takes the interpolated values as they are.
template <typename Sample>
VR_INLINE void storeOutput(Sample* out, VecF il, const uint32_t* states) {
  if constexpr (std::is_same_v<Sample, float>) {
    VecI u;
    std::memcpy(&u, states, sizeof u);
    u ^= static_cast<int32_t>(0x80000000u);
    const VecD d = __builtin_convertvector(u, VecD) + splatD(2147483648.0);
    const VecF z = narrow((d - splatD(2147483647.0)) * splatD(kDitherScaleAtZero));
    storeF(out, il != splat(0.0f) ? il : z);
  } else {
    storeD(out, widen(il));
  }
}

// Output of n host samples of one channel that each ran a step: the new
// outputs in next, the output before them in first; states after each sample.
template <typename Sample>
VR_INLINE void outputRun(const float* next, float first, const uint32_t* after, Sample* out,
                         int32_t n) {
  int32_t j = 0;
  for (; j + kLanes <= n; j += kLanes) {
    VecF last;
    if (j == 0) {
      last[0] = first;
      for (int i = 1; i < kLanes; ++i) last[i] = next[i - 1];
    } else {
      last = loadF(next + j - 1);
    }
    const VecF il = ((loadF(next + j) - last) * splat(0.0f)) + last;
    storeOutput(out + j, il, after + j);
  }
  for (; j < n; ++j) {
    const float last = j == 0 ? first : next[j - 1];
    const float il = ((next[j] - last) * 0.0f) + last;
    if constexpr (std::is_same_v<Sample, float>)
      out[j] = ditherSample(il, after[j]);
    else
      out[j] = static_cast<double>(il);
  }
}

// Steps per span: the chunks of a span run the network, then the distance
// chain and the host-rate output run over the whole span.
constexpr int32_t kSpan = 4 * kChunk;

// At host rates up to 48 kHz (a step of 1 or more) every host sample runs
// one internal step and leaves the accumulator at 0, so the host-rate work
// needs no accumulator and runs across time: the generators' states come
// ahead (orbits and walk, the walk riding along the chunk before), then
// guard, interpolation and dither as loops.
template <typename Sample>
__attribute__((noinline)) void processEveryStep(ReverbState& st, const Sample* inL,
                                                const Sample* inR, Sample* outL, Sample* outR,
                                                int32_t count, const BlockSettings& s) {
  Scratch sc;
  using Value = std::conditional_t<std::is_same_v<Sample, float>, float, double>;
  // gen[c][h]: the generator state before host sample h of the span (and
  // after the one before). While a chunk runs, the next chunk's states are
  // its left orbit and the right walk riding along the serial loop; those
  // of the next span move to the start.
  alignas(32) uint32_t gen[2][kSpan + kOrbitBlockL + 1];
  alignas(32) uint32_t orbitR[orbitCellsR(kChunk)];
  alignas(32) Value blend[2][kSpan];
  alignas(32) float next[2][kSpan];
  Value* const blendRows[2] = {blend[0], blend[1]};
  float* const nextRows[2] = {next[0], next[1]};
  gen[0][0] = st.rngL;
  gen[1][0] = st.rngR;
  int32_t ready = 0;  // states of the next chunk known ahead
  int32_t done = 0;
  while (done < count) {
    const int32_t span = count - done < kSpan ? count - done : kSpan;
    for (int32_t at = 0; at < span;) {
      const int32_t n = span - at < kChunk ? span - at : kChunk;
      uint32_t* const genL = gen[0] + at;
      uint32_t* const genR = gen[1] + at;
      if (done + at == 0) {
        orbitsOf(genL[0], genL, n + 1, genR[0], orbitR, 2 * n + 2);
        GenWalk first{genL, orbitR, genR, 0, 0, n};
        first.finish();
      }
      st.rngL = genL[n];
      st.rngR = genR[n];

      guardRun(inL + done + at, inR + done + at, genL, genR, sc, n);

      const int32_t after = count - done - at - n;
      ready = after < kChunk ? after : kChunk;
      if (ready > 0) orbitsOf(genL[n], genL + n, ready + 1, genR[n], orbitR, 2 * ready + 2);
      WalkJob job;
      job.walk = GenWalk{genL + n, orbitR, genR + n, 0, 0, ready};
      Value* const chunkBlend[2] = {blend[0] + at, blend[1] + at};
      runChunkSteps<Sample>(st, sc, s, n, job, chunkBlend);
      job.walk.finish();
      at += n;
    }
    runChainSteps(st, s, blendRows, span, nextRows);

    // On a step's own host sample the accumulator is 0: the output is
    // ((out - lastOut) * 0) + lastOut with the pair after the step.
    outputRun(next[0], st.outL, gen[0] + 1, outL + done, span);
    outputRun(next[1], st.outR, gen[1] + 1, outR + done, span);
    st.lastOutL = span >= 2 ? next[0][span - 2] : st.outL;
    st.lastOutR = span >= 2 ? next[1][span - 2] : st.outR;
    st.outL = next[0][span - 1];
    st.outR = next[1][span - 1];
    st.subPhase = 0.0f;
    done += span;
    for (int32_t j = 0; j <= ready; ++j) {
      gen[0][j] = gen[0][span + j];
      gen[1][j] = gen[1][span + j];
    }
  }
}

// A chunk's host samples above 48 kHz: at most kChunk steps, kMaxHost samples.
struct HostPass {
  alignas(32) float phase[kMaxHost];     // accumulator after each host sample
  alignas(32) uint32_t rngL[kMaxHost + 1];  // generator states before host sample h
  alignas(32) uint32_t rngR[kMaxHost + 1];  // ([h] after the last one)
  uint8_t steps[kMaxHost];               // the host sample runs a step
  int32_t stepHost[kChunk];              // host sample of each step
  int32_t hosts;
  int32_t stepCount;
};

// The accumulator and the generators for the next host sample of a pass
// that is under way: the two chains.
struct HostPassWriter {
  HostPass& pass;
  GenPair gen;
  float phase;
  float stepSize;
  int32_t limit;
  VR_INLINE bool open() const { return pass.hosts < limit && pass.stepCount < kChunk; }
  VR_INLINE void next() {
    const int32_t h = pass.hosts;
    phase = phase + stepSize;
    const bool step = static_cast<double>(phase) > 0.9999999;
    if (step) {
      pass.stepHost[pass.stepCount++] = h;
      phase = 0.0f;
    }
    pass.steps[h] = step;
    pass.phase[h] = phase;
    gen = advancePair(gen);
    pass.rngL[h + 1] = gen[0];
    pass.rngR[h + 1] = gen[1];
    pass.hosts = h + 1;
  }
};

inline HostPassWriter startPass(HostPass& pass, const ReverbState& st, float stepSize,
                                int32_t limit) {
  pass.hosts = 0;
  pass.stepCount = 0;
  pass.rngL[0] = st.rngL;
  pass.rngR[0] = st.rngR;
  return {pass, GenPair{st.rngL, st.rngR, 0, 0}, st.subPhase, stepSize, limit};
}

inline void finishPass(const HostPassWriter& w, ReverbState& st) {
  st.subPhase = w.phase;
  st.rngL = w.gen[0];
  st.rngR = w.gen[1];
}

// Host rates above 48 kHz at more than kMaxCycle host samples per step (or
// an accumulator that never steps): per chunk, the host-rate pass
// (accumulator and generators, per host sample), the guard of the samples
// that run a step, the network, then interpolation and dither per host
// sample. The output work of a chunk runs in the same loop as the next
// chunk's host-rate pass, beside its two chains.
template <typename Sample>
void processSubSteps(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                     Sample* outR, int32_t count, const BlockSettings& s) {
  Scratch sc;
  using Value = std::conditional_t<std::is_same_v<Sample, float>, float, double>;
  const float stepSize = s.subPhaseStep;
  HostPass passes[2];
  int32_t b = 0;
  {
    HostPassWriter w = startPass(passes[0], st, stepSize, count < kMaxHost ? count : kMaxHost);
    while (w.open()) w.next();
    finishPass(w, st);
  }
  int32_t done = 0;
  while (done < count) {
    const HostPass& pass = passes[b];
    const int32_t h = pass.hosts;
    const int32_t n = pass.stepCount;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = pass.stepHost[k];
      const double xl = static_cast<double>(inL[done + j]);
      const double xr = static_cast<double>(inR[done + j]);
      const double gl = std::fabs(xl) < kGuardThreshold ? guardValue(pass.rngL[j]) : xl;
      const double gr = std::fabs(xr) < kGuardThreshold ? guardValue(pass.rngR[j]) : xr;
      // The float guard value is the double one rounded.
      sc.in[0][k] = static_cast<float>(gl);
      sc.in[1][k] = static_cast<float>(gr);
      if constexpr (!std::is_same_v<Sample, float>) {
        sc.dry[0][k] = gl;
        sc.dry[1][k] = gr;
      }
    }

    if (n > 0) {
      alignas(32) Value blend[2][kChunk];
      Value* const blendRows[2] = {blend[0], blend[1]};
      float* const outRows[2] = {sc.newOut[0], sc.newOut[1]};
      WalkJob none;
      runChunkSteps<Sample>(st, sc, s, n, none, blendRows);
      runChainSteps(st, s, blendRows, n, outRows);
    }

    // Output pass of this chunk (the output pair, interpolation, dither),
    // and the host-rate pass of the next one.
    const int32_t rest = count - done - h;
    HostPassWriter w = startPass(passes[b ^ 1], st, stepSize, rest < kMaxHost ? rest : kMaxHost);
    float lastL = st.lastOutL, curL = st.outL, lastR = st.lastOutR, curR = st.outR;
    int32_t k = 0;
    Sample* VR_RESTRICT oL = outL + done;
    Sample* VR_RESTRICT oR = outR + done;
    for (int32_t j = 0; j < h; ++j) {
      if (pass.steps[j]) {
        lastL = curL;
        curL = sc.newOut[0][k];
        lastR = curR;
        curR = sc.newOut[1][k];
        ++k;
      }
      const float ph = pass.phase[j];
      const float il = ((curL - lastL) * ph) + lastL;
      const float ir = ((curR - lastR) * ph) + lastR;
      if constexpr (std::is_same_v<Sample, float>) {
        oL[j] = ditherSample(il, pass.rngL[j + 1]);
        oR[j] = ditherSample(ir, pass.rngR[j + 1]);
      } else {
        oL[j] = static_cast<double>(il);
        oR[j] = static_cast<double>(ir);
      }
      if (w.open()) w.next();
    }
    while (w.open()) w.next();
    finishPass(w, st);
    st.lastOutL = lastL;
    st.outL = curL;
    st.lastOutR = lastR;
    st.outR = curR;
    done += h;
    b ^= 1;
  }
}

// Host rates above 48 kHz at which a step comes every kMaxCycle or fewer
// host samples. After a block's first step the accumulator repeats one cycle
// (0, d, d + d, ...: its values depend on the step size d alone), so the
// host-rate work needs no accumulator: steps fall on every n-th host sample,
// host sample i of a step's cycle interpolates with the cycle's i-th value
// (as vectors), and the walk of the next chunk's generator states rides
// along the network's loops, several host samples per step.
constexpr int32_t kMaxCycle = 8;

struct StepCycle {
  int32_t length = 0;           // host samples per internal step
  float phase[kMaxCycle] = {};  // the accumulator i host samples after a step
};

// False when the accumulator does not pass the threshold within kMaxCycle
// host samples from 0 (or passes it on every host sample).
inline bool stepCycleOf(float stepSize, StepCycle& c) {
  float p = 0.0f;
  for (int32_t i = 1; i <= kMaxCycle; ++i) {
    p = p + stepSize;
    if (static_cast<double>(p) > 0.9999999) {
      c.length = i;
      return i >= 2;
    }
    if (i < kMaxCycle) c.phase[i] = p;
  }
  return false;
}

// One host sample's output, the generator states after it given.
template <typename Sample>
VR_INLINE void writeHostSample(Sample* outL, Sample* outR, int32_t h, float il, float ir,
                               GenPair after) {
  if constexpr (std::is_same_v<Sample, float>) {
    outL[h] = ditherSample(il, after[0]);
    outR[h] = ditherSample(ir, after[1]);
  } else {
    outL[h] = static_cast<double>(il);
    outR[h] = static_cast<double>(ir);
  }
}

// Lane l takes lane l / N + Off of v.
template <int32_t N, int32_t Off, size_t... I>
VR_INLINE VecF spreadLanes(VecF v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, v, static_cast<int>(I / N + Off)...);
}

// Output of the host samples [0, hosts) of a chunk of the cycled path, one
// channel: host sample k * n + i interpolates from outs[k] to outs[k + 1]
// with the cycle's i-th value; after[h] is the generator state after host
// sample h. Vectors of kLanes host samples where n (N) divides kLanes.
template <int32_t N, typename Sample>
VR_INLINE void cycledOutputRun(const float* outs, const StepCycle& cy, const uint32_t* after,
                               Sample* out, int32_t hosts) {
  int32_t h = 0;
  if constexpr (N > 0) {
    VecF ph;
    for (int32_t i = 0; i < kLanes; ++i) ph[i] = cy.phase[i % N];
    for (; h + kLanes <= hosts; h += kLanes) {
      const VecF v = loadF(outs + h / N);
      const VecF last = spreadLanes<N, 0>(v, std::make_index_sequence<kLanes>{});
      const VecF cur = spreadLanes<N, 1>(v, std::make_index_sequence<kLanes>{});
      const VecF il = ((cur - last) * ph) + last;
      storeOutput(out + h, il, after + h);
    }
  }
  const int32_t n = cy.length;
  for (; h < hosts; ++h) {
    const int32_t k = h / n;
    const float last = outs[k];
    const float il = ((outs[k + 1] - last) * cy.phase[h - k * n]) + last;
    if constexpr (std::is_same_v<Sample, float>)
      out[h] = ditherSample(il, after[h]);
    else
      out[h] = static_cast<double>(il);
  }
}

template <typename Sample>
VR_INLINE void cycledOutput(const float* outs, const StepCycle& cy, const uint32_t* after,
                            Sample* out, int32_t hosts) {
  switch (cy.length) {
    case 2: cycledOutputRun<2>(outs, cy, after, out, hosts); break;
    case 4: cycledOutputRun<4>(outs, cy, after, out, hosts); break;
#if defined(__AVX__)
    case 8: cycledOutputRun<8>(outs, cy, after, out, hosts); break;
#endif
    default: cycledOutputRun<0>(outs, cy, after, out, hosts); break;
  }
}

template <typename Sample>
__attribute__((noinline)) void processCycled(ReverbState& st, const Sample* inL,
                                             const Sample* inR, Sample* outL, Sample* outR,
                                             int32_t count, const BlockSettings& s,
                                             const StepCycle& cy) {
  using Value = std::conditional_t<std::is_same_v<Sample, float>, float, double>;
  const int32_t n = cy.length;
  GenPair g = {st.rngL, st.rngR, 0, 0};

  // Up to the block's first step the accumulator runs on from where the
  // block before left it.
  int32_t first = 0;
  {
    float phase = st.subPhase;
    const float lastL = st.lastOutL, curL = st.outL, lastR = st.lastOutR, curR = st.outR;
    for (; first < count; ++first) {
      const float next = phase + s.subPhaseStep;
      if (static_cast<double>(next) > 0.9999999) break;
      phase = next;
      g = advancePair(g);
      writeHostSample(outL, outR, first, ((curL - lastL) * phase) + lastL,
                      ((curR - lastR) * phase) + lastR, g);
    }
    st.subPhase = phase;
    st.rngL = g[0];
    st.rngR = g[1];
  }
  if (first == count) return;

  Scratch sc;
  constexpr int32_t kChunkHosts = kChunk * kMaxCycle;
  // gen[c][i]: the generator state before host sample i of the chunk (and
  // after the one before); the next chunk's states follow: the left ones
  // are its orbit, the right ones are walked along the right orbit while
  // the chunk runs.
  alignas(32) uint32_t gen[2][kChunkHosts + orbitCellsL(kChunkHosts)];
  alignas(32) uint32_t orbitR[orbitCellsR(kChunkHosts)];
  // outs[c][0]: the output before the chunk's steps, then the new ones.
  alignas(32) float outs[2][1 + kChunk + kLanes];
  alignas(32) Value blend[2][kChunk];
  Value* const blendRows[2] = {blend[0], blend[1]};
  float* const outRows[2] = {outs[0] + 1, outs[1] + 1};
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 1 + kChunk; j < 1 + kChunk + kLanes; ++j) outs[c][j] = 0.0f;
  const int32_t steps = (count - first + n - 1) / n;
  for (int32_t k0 = 0; k0 < steps;) {
    const int32_t m = steps - k0 < kChunk ? steps - k0 : kChunk;
    const int32_t at = first + k0 * n;
    const int32_t hosts = count - at < m * n ? count - at : m * n;
    if (k0 == 0) {
      orbitsOf(g[0], gen[0], hosts + 1, g[1], orbitR, 2 * hosts + 2);
      GenWalk walk{gen[0], orbitR, gen[1], 0, 0, hosts};
      gen[1][0] = g[1];
      walk.finish();
    }
    for (int32_t k = 0; k < m; ++k) {
      const int32_t i = k * n;
      const double xl = static_cast<double>(inL[at + i]);
      const double xr = static_cast<double>(inR[at + i]);
      const double gl = std::fabs(xl) < kGuardThreshold ? guardValue(gen[0][i]) : xl;
      const double gr = std::fabs(xr) < kGuardThreshold ? guardValue(gen[1][i]) : xr;
      sc.in[0][k] = static_cast<float>(gl);
      sc.in[1][k] = static_cast<float>(gr);
      if constexpr (!std::is_same_v<Sample, float>) {
        sc.dry[0][k] = gl;
        sc.dry[1][k] = gr;
      }
    }

    const int32_t nextSteps = steps - k0 - m < kChunk ? steps - k0 - m : kChunk;
    const int32_t nextAt = at + m * n;
    const int32_t nextHosts =
        nextSteps <= 0 ? 0 : (count - nextAt < nextSteps * n ? count - nextAt : nextSteps * n);
    WalkJob job;
    if (nextHosts > 0)
      orbitsOf(gen[0][hosts], gen[0] + hosts, nextHosts + 1, gen[1][hosts], orbitR,
               2 * nextHosts + 2);
    job.walk = GenWalk{gen[0] + hosts, orbitR, gen[1] + hosts, 0, 0, nextHosts};
    // One host sample per step in the serial loop, the rest shared by the
    // two vector loops.
    const int32_t vectorSteps = m - m % kLanes;
    const int32_t vectors = vectorSteps / kLanes;
    const int32_t beyond = nextHosts - vectorSteps;
    job.perVector = vectors > 0 && beyond > 0 ? (beyond + 2 * vectors - 1) / (2 * vectors) : 0;
    runChunkSteps<Sample>(st, sc, s, m, job, blendRows);
    job.walk.finish();
    outs[0][0] = st.outL;
    outs[1][0] = st.outR;
    runChainSteps(st, s, blendRows, m, outRows);

    cycledOutput(outs[0], cy, gen[0] + 1, outL + at, hosts);
    cycledOutput(outs[1], cy, gen[1] + 1, outR + at, hosts);
    st.lastOutL = outs[0][m - 1];
    st.outL = outs[0][m];
    st.lastOutR = outs[1][m - 1];
    st.outR = outs[1][m];
    for (int32_t j = 0; j <= nextHosts; ++j) {
      gen[0][j] = gen[0][hosts + j];
      gen[1][j] = gen[1][hosts + j];
    }
    k0 += m;
  }
  st.subPhase = cy.phase[(count - 1 - first) % n];
  st.rngL = gen[0][0];
  st.rngR = gen[1][0];
}

// The two paths stay out of line (processSubSteps by its size alone), each
// with its own scratch, so that the stack holds the buffers of one of them
// at a time.
template <typename Sample>
void processBlock(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                  Sample* outR, int32_t count, const BlockSettings& s) {
  StepCycle cycle;
  if (s.subPhaseStep >= 1.0f)
    processEveryStep(st, inL, inR, outL, outR, count, s);
  else if (stepCycleOf(s.subPhaseStep, cycle))
    processCycled(st, inL, inR, outL, outR, count, s, cycle);
  else
    processSubSteps(st, inL, inR, outL, outR, count, s);
}

#undef VR_RESTRICT
#undef VR_INLINE
#undef VR_X86

}  // namespace

void processSingle(ReverbState& st, const float* inL, const float* inR, float* outL, float* outR,
                   int32_t count, const BlockSettings& s) {
  processBlock<float>(st, inL, inR, outL, outR, count, s);
}

void processDouble(ReverbState& st, const double* inL, const double* inR, double* outL,
                   double* outR, int32_t count, const BlockSettings& s) {
  processBlock<double>(st, inL, inR, outL, outR, count, s);
}

}  // namespace vantorelle::VANTORELLE_KERNEL_NS
