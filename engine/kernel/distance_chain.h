#pragma once
// Distance chain of both channels: a cascade of one-pole averaging stages,
// stage whole - 1 first, over a run of values in place. Cost: 2 operations
// per stage and step (4 in double: the rounding to float and back), the
// stages of a tick side by side in the lanes.
//
// The stages run as a wavefront. A pass takes `lanes` stages from `top`
// down; stage i of the pass (stage top - i of the chain) works at tick t on
// step t - i, taking the output stage i - 1 gave at tick t - 1, and each
// tick a new step enters stage 0. A pass takes n + lanes - 1 ticks, and
// within a tick its vectors are independent, so they overlap where a single
// recursion would wait on its own latency: the passes are as long as the
// registers allow, so that there are few of them and each tick has enough
// vectors to keep the units busy (in double, whose one-step recursion
// rounds to float and back, the latency of a tick is two conversions, an
// add and a multiply).
//
// The stages of a pass lie strided across K rows of vectors: stage i is in
// row i % K, at place i / K among its channel's lanes. So each row takes its
// input from the row before, lane for lane, and only row 0 takes a shifted
// copy of row K - 1 (with the new step in place 0): one shift per tick and
// channel. A vector holds kChainStagesF (kChainStagesD) places of each
// channel: with AVX, the left channel in the low 128 bits and the right in
// the high 128 bits, so that the shift never crosses the 128-bit halves;
// without, one vector per channel. A pass holds whole rows (K times the
// places of a vector); the stages beyond a multiple of that run ahead of
// the first pass's rows, in one vector of consecutive places that feeds row
// 0 (a pass of their own would wait on its own latency). In ticks where
// some lane's step is outside the run its state is kept (a select), except
// in the widest pass over a long run (see runLong); the ticks in between
// need none. Every lane does the very operations of the one-stage loop, so
// the results are the same bits whatever the vector width or schedule.

#include <cstdint>
#include <type_traits>
#include <utility>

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
// Rows per pass at most: enough independent vectors per tick to cover the
// latency of a tick (shift, add, multiply, and in double the rounding to
// float and back), few enough that the rows stay in registers (measured, 52
// stages: with AVX one pass of 13 rows in single precision, two in double).
#if defined(__AVX__)
constexpr int32_t kChainRowsF = 13;
constexpr int32_t kChainRowsD = 13;
#else
constexpr int32_t kChainRowsF = 7;
constexpr int32_t kChainRowsD = 7;
#endif

typedef float ChainVecF __attribute__((vector_size(32 / kChainParts)));
typedef int32_t ChainVecFI __attribute__((vector_size(32 / kChainParts)));
typedef double ChainVecD __attribute__((vector_size(32 / kChainParts)));
typedef int64_t ChainVecDI __attribute__((vector_size(32 / kChainParts)));
typedef float ChainVecDF __attribute__((vector_size(16 / kChainParts)));

#define VR_CHAIN_INLINE inline __attribute__((always_inline))

// Each channel's lanes moved up by one; its lane 0 takes its new input.
VR_CHAIN_INLINE void chainShiftInput(ChainVecF* a, float inL, float inR) {
#if defined(__AVX__)
  a[0] = __builtin_shufflevector(a[0], ChainVecF{inL, 0, 0, 0, inR, 0, 0, 0}, 8, 0, 1, 2, 12, 4,
                                 5, 6);
#else
  // A shift in zeros, then the input into lane 0: two instructions on SSE2.
  a[0] = __builtin_shufflevector(a[0], ChainVecF{}, 4, 0, 1, 2);
  a[1] = __builtin_shufflevector(a[1], ChainVecF{}, 4, 0, 1, 2);
  a[0][0] = inL;
  a[1][0] = inR;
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

// One step of a stage on each lane: the new average of the state (in
// double, its cell is the state rounded to float) and the stage's input.
VR_CHAIN_INLINE ChainVecF chainStageStep(ChainVecF state, ChainVecF in) {
  return (in + state) * chainSplat<ChainVecF>(0.5f);
}
VR_CHAIN_INLINE ChainVecD chainStageStep(ChainVecD state, ChainVecD in) {
  return (chainRoundToFloat(state) + in) * chainSplat<ChainVecD>(0.5);
}

// Which lanes of a tick work on a step of the run: all (steady), or those
// whose step has begun (filling), has not ended (draining), or both.
enum ChainTick { kChainSteady, kChainFilling, kChainDraining, kChainFillingDraining };

// The stages beyond whole rows, `odd` of them (1 .. S - 1), ahead of a
// pass's rows: one vector of consecutive places (the layout of a row) whose
// last used place feeds row 0 in the same tick, so the rows run odd - 1
// ticks behind it. Every lane is kept while its step lies outside the run.
template <typename Value>
struct ChainAhead {
  static constexpr bool kFloat = std::is_same_v<Value, float>;
  static constexpr int32_t S = kFloat ? kChainStagesF : kChainStagesD;
  static constexpr int32_t W = 2 * S / kChainParts;
  static constexpr int32_t P = kChainParts;
  using V = std::conditional_t<kFloat, ChainVecF, ChainVecD>;
  using VI = std::conditional_t<kFloat, ChainVecFI, ChainVecDI>;

  V y[P];
  V stage;  // each lane's place, as a value
  int32_t odd;

  static VR_CHAIN_INLINE int32_t laneChannel(int32_t p, int32_t l) { return (p * W + l) / S; }
  static VR_CHAIN_INLINE int32_t lanePlace(int32_t p, int32_t l) { return (p * W + l) % S; }

  VR_CHAIN_INLINE void load(float* const* cells, int32_t top) {
    for (int p = 0; p < P; ++p) {
      V state{}, place{};
      for (int32_t l = 0; l < W; ++l) {
        const int32_t j = lanePlace(p, l);
        state[l] = j < odd ? Value(cells[laneChannel(p, l)][top - j]) : Value(0);
        place[l] = Value(j);
      }
      y[p] = state;
      if (p == 0) stage = place;
    }
  }
  VR_CHAIN_INLINE void save(float* const* cells, int32_t top) const {
    for (int p = 0; p < P; ++p)
      for (int32_t l = 0; l < W; ++l) {
        const int32_t j = lanePlace(p, l);
        if (j < odd) cells[laneChannel(p, l)][top - j] = static_cast<float>(y[p][l]);
      }
  }

  // Tick t; the output, for step t - (odd - 1). kMasked: some lane's step
  // may lie outside the run (t < odd - 1 or t >= n).
  template <bool kMasked = true>
  VR_CHAIN_INLINE void tick(int32_t t, int32_t n, const Value* vl, const Value* vr, Value& outL,
                            Value& outR) {
    const bool in = !kMasked || t < n;
    V first[P];
    for (int p = 0; p < P; ++p) first[p] = y[p];
    chainShiftInput(first, in ? vl[t] : Value(0), in ? vr[t] : Value(0));
    VI on{};
    if constexpr (kMasked)
      on = reinterpret_cast<VI>((chainSplat<V>(Value(t + 1)) > stage) &
                                (stage > chainSplat<V>(Value(t - n))));
    for (int p = 0; p < P; ++p) {
      const V next = chainStageStep(y[p], first[p]);
      y[p] = kMasked ? (on ? next : y[p]) : next;
    }
#if defined(__AVX__)
    const V both = y[0];
    outL = both[odd - 1];
    outR = both[S + odd - 1];
#else
    const V left = y[0], right = y[1];
    outL = left[odd - 1];
    outR = right[odd - 1];
#endif
  }
};

// The input of row 0 at its tick t: the run (ChainInput), or what the
// stages ahead of the rows give for step t (ChainInputAhead); zero past the
// run. within(t, ...) is for a tick known to lie inside the run: the loops
// that know it keep the register that the test would take.
template <typename Value>
struct ChainInput {
  const Value* vl;
  const Value* vr;
  int32_t n;
  VR_CHAIN_INLINE void within(int32_t t, Value& inL, Value& inR) const {
    inL = vl[t];
    inR = vr[t];
  }
  VR_CHAIN_INLINE void operator()(int32_t t, Value& inL, Value& inR) const {
    if (t < n)
      within(t, inL, inR);
    else
      inL = inR = Value(0);
  }
};
template <typename Value>
struct ChainInputAhead {
  const Value* vl;
  const Value* vr;
  int32_t n;
  ChainAhead<Value>* ahead;
  VR_CHAIN_INLINE void within(int32_t t, Value& inL, Value& inR) const {
    const int32_t u = t + ahead->odd - 1;
    if (u < n)
      ahead->template tick<false>(u, n, vl, vr, inL, inR);
    else
      ahead->tick(u, n, vl, vr, inL, inR);
  }
  VR_CHAIN_INLINE void operator()(int32_t t, Value& inL, Value& inR) const {
    if (t < n)
      within(t, inL, inR);
    else
      inL = inR = Value(0);
  }
};

// A pass over `lanes` stages from `top` down: K rows of S places each
// (lanes = K * S), or one row whose first `lanes` places are used.
template <typename Value, int K>
struct ChainPass {
  static constexpr bool kFloat = std::is_same_v<Value, float>;
  static constexpr int32_t S = kFloat ? kChainStagesF : kChainStagesD;
  static constexpr int32_t W = 2 * S / kChainParts;  // lanes per vector
  static constexpr int32_t P = kChainParts;
  using V = std::conditional_t<kFloat, ChainVecF, ChainVecD>;
  using VI = std::conditional_t<kFloat, ChainVecFI, ChainVecDI>;
  // The widest pass: the long-run form, and no stages ahead of its rows
  // (their registers would be missed).
  static constexpr bool kWidest = K == (kFloat ? kChainRowsF : kChainRowsD);

  // The stage's latest output, unrounded in double: its cell is that value
  // rounded to float, so one register holds both.
  V y[K][P];
  // Each lane's stage index in the pass (exact small integers; measured,
  // comparing them as floats is quicker than as integers, whose masks then
  // cross into the float domain for the select).
  using VS = V;
  using Index = Value;
  VS stage[K];

  // Lane l of part p: channel l / S (AVX) or the part's channel; its place
  // among that channel's lanes, and the stage it holds in row k.
  static VR_CHAIN_INLINE int32_t laneChannel(int32_t p, int32_t l) { return (p * W + l) / S; }
  static VR_CHAIN_INLINE int32_t laneStage(int32_t k, int32_t p, int32_t l) {
    return k + K * ((p * W + l) % S);
  }

  // Lane i works on step t - i: it has begun when i < t + 1 (tNext) and
  // not yet ended when i > t - n (tLessN).
  template <int kTick>
  VR_CHAIN_INLINE void tick(Index tNext, Index tLessN, Value inL, Value inR) {
    V first[P];
    for (int p = 0; p < P; ++p) first[p] = y[K - 1][p];
    chainShiftInput(first, inL, inR);
    // From the last row down, so that each row still reads the row before
    // as the tick before left it.
    for (int k = K - 1; k >= 0; --k) {
      VI on{};
      if constexpr (kTick == kChainFilling)
        on = reinterpret_cast<VI>(chainSplat<VS>(tNext) > stage[k]);
      else if constexpr (kTick == kChainDraining)
        on = reinterpret_cast<VI>(stage[k] > chainSplat<VS>(tLessN));
      else if constexpr (kTick == kChainFillingDraining)
        on = reinterpret_cast<VI>((chainSplat<VS>(tNext) > stage[k]) &
                                  (stage[k] > chainSplat<VS>(tLessN)));
      for (int p = 0; p < P; ++p) {
        const V next = chainStageStep(y[k][p], k > 0 ? y[k - 1][p] : first[p]);
        y[k][p] = kTick == kChainSteady ? next : (on ? next : y[k][p]);
      }
    }
  }

  // The output of the pass's last stage, in row K - 1 at place `last`
  // (read from copies: a lane chosen at run time must not put the rows
  // themselves in memory).
  VR_CHAIN_INLINE void output(Value* vl, Value* vr, int32_t at, int32_t last) const {
#if defined(__AVX__)
    const V both = y[K - 1][0];
    vl[at] = both[last];
    vr[at] = both[S + last];
#else
    const V left = y[K - 1][0], right = y[K - 1][1];
    vl[at] = left[last];
    vr[at] = right[last];
#endif
  }

  // The pass over stages top down to top - odd - lanes + 1: `odd` stages
  // ahead of the rows (none in the widest pass), then `lanes` in the rows.
  static VR_CHAIN_INLINE void run(float* cellsL, float* cellsR, int32_t top, int32_t odd,
                                  int32_t lanes, Value* vl, Value* vr, int32_t n) {
    float* const cells[2] = {cellsL, cellsR};
    if constexpr (!kWidest) {
      if (odd > 0) {
        ChainAhead<Value> ahead;
        ahead.odd = odd;
        ahead.load(cells, top);
        for (int32_t t = 0; t + 1 < odd; ++t) {
          Value outL, outR;
          ahead.tick(t, n, vl, vr, outL, outR);
        }
        runRows(cells, top - odd, lanes, vl, vr, n, ChainInputAhead<Value>{vl, vr, n, &ahead});
        ahead.save(cells, top);
        return;
      }
    }
    if constexpr (kWidest)
      runWidest(cells, top, lanes, vl, vr, n);
    else
      runRows(cells, top, lanes, vl, vr, n, ChainInput<Value>{vl, vr, n});
  }

  // Out of line, so that what surrounds it cannot take its registers
  // (measured: inlined, one row went to the stack and the pass took 70 %
  // longer).
  static __attribute__((noinline)) void runWidest(float* const* cells, int32_t top, int32_t lanes,
                                                  Value* vl, Value* vr, int32_t n) {
    runRows(cells, top, lanes, vl, vr, n, ChainInput<Value>{vl, vr, n});
  }

  template <typename Input>
  static VR_CHAIN_INLINE void runRows(float* const* cells, int32_t top, int32_t lanes, Value* vl,
                                      Value* vr, int32_t n, const Input& input) {
    ChainPass c;
    for (int k = 0; k < K; ++k)
      for (int p = 0; p < P; ++p) {
        V state{};
        VS stage{};
        for (int32_t l = 0; l < W; ++l) {
          const int32_t i = laneStage(k, p, l);
          state[l] = i < lanes ? Value(cells[laneChannel(p, l)][top - i]) : Value(0);
          stage[l] = Index(i);
        }
        c.y[k][p] = state;
        if (p == 0) c.stage[k] = stage;
      }
    const int32_t last = K > 1 ? S - 1 : lanes - 1;  // place of the last stage in row K - 1
    // Only the widest pass (that of the whole chain at the most expensive
    // settings) has the long-run form: each K costs K^2 stage steps of code.
    if constexpr (kWidest) {
      if (n > lanes)
        c.runLong(vl, vr, n, lanes, last, input);
      else
        c.runShort(vl, vr, n, lanes, last, input);
    } else {
      c.runShort(vl, vr, n, lanes, last, input);
    }
    for (int k = 0; k < K; ++k)
      for (int p = 0; p < P; ++p)
        for (int32_t l = 0; l < W; ++l) {
          const int32_t i = laneStage(k, p, l);
          if (i < lanes) cells[laneChannel(p, l)][top - i] = static_cast<float>(c.y[k][p][l]);
        }
  }

  // Ticks [0, lanes - 1) fill the wavefront, ticks from n on drain it, each
  // lane kept while its step lies outside the run; the outputs come from
  // tick lanes - 1 on.
  template <typename Input>
  VR_CHAIN_INLINE void runShort(Value* vl, Value* vr, int32_t n, int32_t lanes, int32_t last,
                                const Input& input) {
    const int32_t full = lanes - 1;
    const int32_t ticks = n + lanes - 1;
    int32_t t = 0;
    Value inL, inR;
    for (; t < full && t < n; ++t) {
      input.within(t, inL, inR);
      tick<kChainFilling>(Index(t + 1), Index(t - n), inL, inR);
    }
    for (; t < full; ++t)
      tick<kChainFillingDraining>(Index(t + 1), Index(t - n), Value(0), Value(0));
    for (; t < n; ++t) {
      input.within(t, inL, inR);
      tick<kChainSteady>(Index(t + 1), Index(t - n), inL, inR);
      output(vl, vr, t - full, last);
    }
    for (; t < ticks; ++t) {
      tick<kChainDraining>(Index(t + 1), Index(t - n), Value(0), Value(0));
      output(vl, vr, t - full, last);
    }
  }

  // A run of more than `lanes` steps: no lane is kept. Stage i begins at
  // tick i and ends at tick n - 1 + i, both in row i % K at place i / K, so
  // in K ticks in a row the row is known at compile time. Until a stage
  // begins its lane runs on whatever reaches it, and takes its cell as that
  // tick begins; after it ends its lane runs on, its last state saved.
  template <typename Input>
  VR_CHAIN_INLINE void runLong(Value* vl, Value* vr, int32_t n, int32_t lanes, int32_t last,
                               const Input& input) {
    VI atPlace[S];
    for (int32_t m = 0; m < S; ++m)
      for (int32_t l = 0; l < W; ++l) atPlace[m][l] = l % S == m ? -1 : 0;
    V kept[K][P];
    for (int k = 0; k < K; ++k)
      for (int p = 0; p < P; ++p) kept[k][p] = y[k][p];
    const int32_t full = lanes - 1;
    const int32_t ticks = n + lanes - 1;
    int32_t t = 0;
    // Tick t of each group of K is that of row t % K (the lambda advances t).
    for (int32_t m = 0; m * K < lanes; ++m) {
      const VI at = atPlace[m];
      eachRow([&](auto row) __attribute__((always_inline)) {
        constexpr int r = decltype(row)::value;
        if (t >= lanes) return false;
        for (int p = 0; p < P; ++p) y[r][p] = at ? kept[r][p] : y[r][p];
        Value inL, inR;
        input.within(t, inL, inR);
        tick<kChainSteady>(0, 0, inL, inR);
        if (t == full) output(vl, vr, 0, last);
        ++t;
        return true;
      });
    }
    for (; t < n - 1; ++t) {
      Value inL, inR;
      input.within(t, inL, inR);
      tick<kChainSteady>(0, 0, inL, inR);
      output(vl, vr, t - full, last);
    }
    for (int32_t m = 0; m * K < lanes; ++m) {
      const VI at = atPlace[m];
      eachRow([&](auto row) __attribute__((always_inline)) {
        constexpr int r = decltype(row)::value;
        if (t >= ticks) return false;
        Value inL, inR;
        input(t, inL, inR);
        tick<kChainSteady>(0, 0, inL, inR);
        output(vl, vr, t - full, last);
        for (int p = 0; p < P; ++p) kept[r][p] = at ? y[r][p] : kept[r][p];
        ++t;
        return true;
      });
    }
    for (int k = 0; k < K; ++k)
      for (int p = 0; p < P; ++p) y[k][p] = kept[k][p];
  }

  // f(row) for row 0, 1, ... K - 1 (as integral constants) while it
  // returns true.
  template <typename F, int... R>
  static VR_CHAIN_INLINE void eachRowOf(F&& f, std::integer_sequence<int, R...>) {
    (f(std::integral_constant<int, R>{}) && ...);
  }
  template <typename F>
  static VR_CHAIN_INLINE void eachRow(F&& f) {
    eachRowOf(f, std::make_integer_sequence<int, K>{});
  }
};

// One pass of `rows` rows (1 .. kRows) chosen at run time.
template <typename Value, int K, int kRows>
VR_CHAIN_INLINE void chainPassOf(float* cellsL, float* cellsR, int32_t top, int32_t odd,
                                 int32_t lanes, Value* vl, Value* vr, int32_t n, int32_t rows) {
  if constexpr (K <= kRows) {
    if (rows == K)
      ChainPass<Value, K>::run(cellsL, cellsR, top, odd, lanes, vl, vr, n);
    else
      chainPassOf<Value, K + 1, kRows>(cellsL, cellsR, top, odd, lanes, vl, vr, n, rows);
  }
}

// The chain in passes of whole rows, at most kRows each, the rows shared
// evenly among the passes; the stages beyond a multiple of a row's places
// run ahead of the first pass's rows (a chain shorter than a row: one row
// partly used).
template <typename Value, int kRows>
VR_CHAIN_INLINE void runDistanceChainIn(float* cellsL, float* cellsR, int32_t whole, Value* vl,
                                        Value* vr, int32_t n) {
  constexpr int32_t S = ChainPass<Value, 1>::S;
  if (whole < S) {
    if (whole > 0) ChainPass<Value, 1>::run(cellsL, cellsR, whole - 1, 0, whole, vl, vr, n);
    return;
  }
  // The first pass is the narrowest, and narrower than kRows where stages
  // run ahead of its rows.
  const int32_t odd = whole % S;
  const int32_t left = whole / S;
  int32_t passes = (left + kRows - 1) / kRows;
  if (odd > 0 && left == passes * kRows) ++passes;
  const int32_t rows = (left + passes - 1) / passes;
  const int32_t first = left - (passes - 1) * rows;
  int32_t top = whole - 1;
  chainPassOf<Value, 1, kRows>(cellsL, cellsR, top, odd, first * S, vl, vr, n, first);
  top -= odd + first * S;
  for (; top >= 0; top -= rows * S)
    chainPassOf<Value, 1, kRows>(cellsL, cellsR, top, 0, rows * S, vl, vr, n, rows);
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
