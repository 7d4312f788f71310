#pragma once
// Distance chain of both channels: a cascade of one-pole averaging stages,
// stage whole - 1 first, over a run of values in place. Cost: 2 operations
// per stage and step, the stages of a tick side by side in the lanes.
//
// The stages run as a wavefront across vector lanes. In a pass over `lanes`
// stages from `top` down, lane i holds stage top - i and at tick t works on
// step t - i: its input is lane i - 1's output of the tick before (a shift
// by one lane) and each tick a new step enters lane 0. A pass takes
// n + lanes - 1 ticks, and within a tick its vectors are independent, so
// they overlap where a single recursion would wait on its own latency.
// A vector holds kChainStagesF (kChainStagesD) consecutive stages of each
// channel: with AVX, the left channel in the low 128 bits and the right in
// the high 128 bits, so that the shift never crosses the 128-bit halves;
// without, one vector per channel. In ticks where some lane's step is
// outside the run its cell is kept (a select); the ticks in between need
// none. Every lane does the very operations of the one-stage loop, so the
// results are the same bits whatever the vector width.

#include <cstdint>
#include <type_traits>

#include "engine/kernel/target.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

#if defined(__AVX__)
constexpr int32_t kChainParts = 1;  // vectors per row of stages (both channels in one)
#else
constexpr int32_t kChainParts = 2;  // one vector per channel
#endif
constexpr int32_t kChainStagesF = 4;  // stages per vector and channel
constexpr int32_t kChainStagesD = 2;
// Rows of stages per pass at most: enough independent work per tick to
// cover the latency of shift, add, multiply (and the rounding to float),
// few enough that the rows stay in registers (measured, 52 stages).
#if defined(__AVX__)
constexpr int32_t kChainRowsF = 5;
constexpr int32_t kChainRowsD = 5;
#else
constexpr int32_t kChainRowsF = 2;
constexpr int32_t kChainRowsD = 4;
#endif

typedef float ChainVecF __attribute__((vector_size(32 / kChainParts)));
typedef int32_t ChainVecFI __attribute__((vector_size(32 / kChainParts)));
typedef double ChainVecD __attribute__((vector_size(32 / kChainParts)));
typedef int64_t ChainVecDI __attribute__((vector_size(32 / kChainParts)));
typedef float ChainVecDF __attribute__((vector_size(16 / kChainParts)));

#define VR_CHAIN_INLINE inline __attribute__((always_inline))

// Each channel's lanes moved up by one; its lane 0 takes the top lane of
// that channel in `below`.
VR_CHAIN_INLINE ChainVecF chainShiftIn(ChainVecF a, ChainVecF below) {
#if defined(__AVX__)
  return __builtin_shufflevector(a, below, 11, 0, 1, 2, 15, 4, 5, 6);
#else
  return __builtin_shufflevector(a, below, 7, 0, 1, 2);
#endif
}

VR_CHAIN_INLINE ChainVecD chainShiftIn(ChainVecD a, ChainVecD below) {
#if defined(__AVX__)
  return __builtin_shufflevector(a, below, 5, 0, 7, 2);
#else
  return __builtin_shufflevector(a, below, 3, 0);
#endif
}

// Each channel's lanes moved up by one; its lane 0 takes its new input.
VR_CHAIN_INLINE void chainShiftInput(ChainVecF* a, float inL, float inR) {
#if defined(__AVX__)
  a[0] = __builtin_shufflevector(a[0], ChainVecF{inL, 0, 0, 0, inR, 0, 0, 0}, 8, 0, 1, 2, 12, 4,
                                 5, 6);
#else
  a[0] = __builtin_shufflevector(a[0], ChainVecF{inL, 0, 0, 0}, 4, 0, 1, 2);
  a[1] = __builtin_shufflevector(a[1], ChainVecF{inR, 0, 0, 0}, 4, 0, 1, 2);
#endif
}

VR_CHAIN_INLINE void chainShiftInput(ChainVecD* a, double inL, double inR) {
#if defined(__AVX__)
  a[0] = __builtin_shufflevector(a[0], ChainVecD{inL, 0, inR, 0}, 4, 0, 6, 2);
#else
  a[0] = __builtin_shufflevector(a[0], ChainVecD{inL, 0}, 2, 0);
  a[1] = __builtin_shufflevector(a[1], ChainVecD{inR, 0}, 2, 0);
#endif
}

// Each lane rounded to float and widened back.
VR_CHAIN_INLINE ChainVecD chainRoundToFloat(ChainVecD y) {
#if VR_X86 && defined(__AVX__)
  // One instruction each way (the generic conversion splits the widening,
  // and on 32-bit x86 its two-float vector could land in an MMX register).
  return reinterpret_cast<ChainVecD>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(y))));
#elif VR_X86
  return reinterpret_cast<ChainVecD>(_mm_cvtps_pd(_mm_cvtpd_ps(reinterpret_cast<__m128d>(y))));
#else
  return __builtin_convertvector(__builtin_convertvector(y, ChainVecDF), ChainVecD);
#endif
}

template <typename V, typename S>
VR_CHAIN_INLINE V chainSplat(S x) {
#if defined(__AVX__)
  if constexpr (sizeof(S) == 4)
    return V{x, x, x, x, x, x, x, x};
  else
    return V{x, x, x, x};
#else
  if constexpr (sizeof(S) == 4)
    return V{x, x, x, x};
  else
    return V{x, x};
#endif
}

// |v| < limit lane by lane (v, limit multiples of 0.5, so exact).
template <typename V, typename VI, typename Value>
VR_CHAIN_INLINE VI chainWithin(V v, V limit) {
  const VI sign = reinterpret_cast<VI>(chainSplat<V>(Value(-0.0)));
  return reinterpret_cast<V>(reinterpret_cast<VI>(v) & ~sign) < limit;
}

// A pass over `lanes` stages (K rows of S stages, the last row possibly
// part filled) from `top` down: stage j of row k is stage top - (k * S + j).
template <typename Value, int K>
struct ChainPass {
  static constexpr bool kFloat = std::is_same_v<Value, float>;
  static constexpr int32_t S = kFloat ? kChainStagesF : kChainStagesD;
  static constexpr int32_t W = 2 * S / kChainParts;  // lanes per vector
  static constexpr int32_t P = kChainParts;
  using V = std::conditional_t<kFloat, ChainVecF, ChainVecD>;
  using VI = std::conditional_t<kFloat, ChainVecFI, ChainVecDI>;
  using VF = std::conditional_t<kFloat, ChainVecF, ChainVecDF>;

  // Float: the state is y, which is also the cell. Double: y and the cell
  // (kept widened) differ.
  V y[K][P];
  V cell[K][P];
  V offset[K];  // -(stage index in the pass) - (n - 1) / 2, per lane

  // Lane l of a vector: channel l / S (AVX) or the part's channel; stage l % S.
  static VR_CHAIN_INLINE int32_t laneChannel(int32_t p, int32_t l) { return (p * W + l) / S; }

  template <bool kMasked>
  VR_CHAIN_INLINE void tick(Value t, Value halfN, Value inL, Value inR) {
    V x[K][P];
    for (int p = 0; p < P; ++p) x[0][p] = y[0][p];
    chainShiftInput(x[0], inL, inR);
    for (int k = 1; k < K; ++k)
      for (int p = 0; p < P; ++p) x[k][p] = chainShiftIn(y[k][p], y[k - 1][p]);
    const V half = chainSplat<V>(Value(0.5));
    for (int k = 0; k < K; ++k) {
      VI on{};
      if (kMasked) on = chainWithin<V, VI, Value>(offset[k] + chainSplat<V>(t), chainSplat<V>(halfN));
      for (int p = 0; p < P; ++p) {
        if constexpr (kFloat) {
          const V yn = (x[k][p] + y[k][p]) * half;
          y[k][p] = kMasked ? (on ? yn : y[k][p]) : yn;
        } else {
          y[k][p] = (cell[k][p] + x[k][p]) * half;
          const V next = chainRoundToFloat(y[k][p]);
          cell[k][p] = kMasked ? (on ? next : cell[k][p]) : next;
        }
      }
    }
  }

  VR_CHAIN_INLINE void output(Value* vl, Value* vr, int32_t at, int32_t last) {
#if defined(__AVX__)
    vl[at] = y[K - 1][0][last];
    vr[at] = y[K - 1][0][S + last];
#else
    vl[at] = y[K - 1][0][last];
    vr[at] = y[K - 1][1][last];
#endif
  }

  static VR_CHAIN_INLINE void run(float* cellsL, float* cellsR, int32_t top, int32_t lanes,
                                  Value* vl, Value* vr, int32_t n) {
    ChainPass c;
    float* const cells[2] = {cellsL, cellsR};
    const Value centre = Value(n - 1) * Value(0.5);
    for (int k = 0; k < K; ++k)
      for (int p = 0; p < P; ++p)
        for (int32_t l = 0; l < W; ++l) {
          const int32_t i = k * S + l % S;
          const Value v = i < lanes ? Value(cells[laneChannel(p, l)][top - i]) : Value(0);
          c.y[k][p][l] = v;
          c.cell[k][p][l] = v;
          if (p == 0) c.offset[k][l] = Value(-i) - centre;
        }
    const int32_t last = lanes - 1 - (K - 1) * S;  // output stage in row K - 1
    const int32_t ticks = n + lanes - 1;
    const int32_t steadyBegin = lanes - 1;  // every lane inside the run from here
    const int32_t steadyEnd = steadyBegin < n ? n : steadyBegin;
    const Value halfN = Value(n) * Value(0.5);
    int32_t t = 0;
    for (; t < steadyBegin; ++t) {
      const bool in = t < n;
      c.template tick<true>(Value(t), halfN, in ? vl[t] : Value(0), in ? vr[t] : Value(0));
    }
    for (; t < steadyEnd; ++t) {
      c.template tick<false>(Value(t), halfN, vl[t], vr[t]);
      c.output(vl, vr, t - steadyBegin, last);
    }
    for (; t < ticks; ++t) {
      c.template tick<true>(Value(t), halfN, Value(0), Value(0));
      c.output(vl, vr, t - steadyBegin, last);
    }
    for (int k = 0; k < K; ++k)
      for (int p = 0; p < P; ++p)
        for (int32_t l = 0; l < W; ++l) {
          const int32_t i = k * S + l % S;
          if (i < lanes)
            cells[laneChannel(p, l)][top - i] =
                static_cast<float>(kFloat ? c.y[k][p][l] : c.cell[k][p][l]);
        }
  }
};

// One pass with the number of rows chosen at run time (1 .. kRows).
template <typename Value, int K, int kRows>
VR_CHAIN_INLINE void chainPassOf(float* cellsL, float* cellsR, int32_t top, int32_t lanes,
                                 Value* vl, Value* vr, int32_t n, int32_t rows) {
  if constexpr (K <= kRows) {
    if (rows == K)
      ChainPass<Value, K>::run(cellsL, cellsR, top, lanes, vl, vr, n);
    else
      chainPassOf<Value, K + 1, kRows>(cellsL, cellsR, top, lanes, vl, vr, n, rows);
  }
}

// The chain with passes of at most kRows rows, the stages shared evenly
// among the passes.
template <typename Value, int kRows>
VR_CHAIN_INLINE void runDistanceChainIn(float* cellsL, float* cellsR, int32_t whole, Value* vl,
                                        Value* vr, int32_t n) {
  constexpr int32_t S = ChainPass<Value, 1>::S;
  constexpr int32_t kMaxLanes = kRows * S;
  int32_t top = whole - 1;
  while (top >= 0) {
    const int32_t left = top + 1;
    const int32_t passes = (left + kMaxLanes - 1) / kMaxLanes;
    const int32_t lanes = (left + passes - 1) / passes;
    chainPassOf<Value, 1, kRows>(cellsL, cellsR, top, lanes, vl, vr, n, (lanes + S - 1) / S);
    top -= lanes;
  }
}

// The chain over stages whole - 1 down to 0 of both channels (cells cellsL,
// cellsR) over the runs vl, vr of n values, in place. whole may be 0.
template <typename Value>
inline void runDistanceChain(float* cellsL, float* cellsR, int32_t whole, Value* vl, Value* vr,
                             int32_t n) {
  constexpr int kRows = std::is_same_v<Value, float> ? kChainRowsF : kChainRowsD;
  runDistanceChainIn<Value, kRows>(cellsL, cellsR, whole, vl, vr, n);
}

#undef VR_CHAIN_INLINE

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
