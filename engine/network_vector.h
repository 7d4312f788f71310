// Included by network_kernel.h: the network for a run of internal steps whose
// count is a multiple of 8, written with 8-lane vectors across time (two
// SSE2 registers or one AVX2 register per vector). Every lane computes the
// float operations of the step it stands for; where the float form of an
// operation could differ from the double form that the processing states
// (a doubled tap that overflows, a halving that rounds), the run is redone
// with the double form, so the results are the same bits in every case.

typedef float VecF __attribute__((vector_size(32)));
typedef int32_t VecI __attribute__((vector_size(32)));
typedef double VecD __attribute__((vector_size(64)));
typedef float VecFu __attribute__((vector_size(32), aligned(4)));
typedef double VecDu __attribute__((vector_size(64), aligned(8)));
constexpr int32_t kLanes = 8;

VR_INLINE VecF loadF(const float* p) { return *reinterpret_cast<const VecFu*>(p); }
VR_INLINE void storeF(float* p, VecF v) { *reinterpret_cast<VecFu*>(p) = v; }
VR_INLINE VecD loadD(const double* p) { return *reinterpret_cast<const VecDu*>(p); }
VR_INLINE void storeD(double* p, VecD v) { *reinterpret_cast<VecDu*>(p) = v; }
VR_INLINE VecF splat(float x) { return VecF{x, x, x, x, x, x, x, x}; }
VR_INLINE VecD splatD(double x) { return VecD{x, x, x, x, x, x, x, x}; }
VR_INLINE VecD widen(VecF v) { return __builtin_convertvector(v, VecD); }
VR_INLINE VecF narrow(VecD v) { return __builtin_convertvector(v, VecF); }

VR_INLINE bool anyBits(VecI v) {
  int32_t r = 0;
  for (int i = 0; i < kLanes; ++i) r |= v[i];
  return r != 0;
}
VR_INLINE bool anyNaN(VecF v) {
  bool r = false;
  for (int i = 0; i < kLanes; ++i) r |= v[i] != v[i];
  return r;
}

// Nonzero bits where halving x rounds (a tiny x) or x is not finite.
VR_INLINE VecI halvingInexact(VecF x, VecF half) {
  return reinterpret_cast<VecI>((half + half) - x);
}

// Householder mix of four runs of n steps (n a multiple of 8). The check
// ((2a + 2b) + (2c + 2d)) * 0 is NaN in a lane where a doubled tap
// overflowed; such a run is redone with the double form.
template <bool kStoreSum>
VR_INLINE void mixRuns(const float* VR_RESTRICT t0, const float* VR_RESTRICT t1,
                       const float* VR_RESTRICT t2, const float* VR_RESTRICT t3,
                       float* VR_RESTRICT o0, float* VR_RESTRICT o1, float* VR_RESTRICT o2,
                       float* VR_RESTRICT o3, float* VR_RESTRICT sum, int32_t n) {
  VecF check = splat(0.0f);
  for (int32_t j = 0; j < n; j += kLanes) {
    const VecF a = loadF(t0 + j), b = loadF(t1 + j), c = loadF(t2 + j), d = loadF(t3 + j);
    const VecF s = ((b + a) + c) + d;
    const VecF a2 = a + a, b2 = b + b, c2 = c + c, d2 = d + d;
    storeF(o0 + j, a2 - s);
    storeF(o1 + j, b2 - s);
    storeF(o2 + j, c2 - s);
    storeF(o3 + j, d2 - s);
    if (kStoreSum) storeF(sum + j, s);
    check = check + ((a2 + b2) + (c2 + d2)) * splat(0.0f);
  }
  if (__builtin_expect(anyNaN(check), 0)) {
    for (int32_t j = 0; j < n; ++j) {
      const double ds = static_cast<double>(((t1[j] + t0[j]) + t2[j]) + t3[j]);
      o0[j] = static_cast<float>(2.0 * static_cast<double>(t0[j]) - ds);
      o1[j] = static_cast<float>(2.0 * static_cast<double>(t1[j]) - ds);
      o2[j] = static_cast<float>(2.0 * static_cast<double>(t2[j]) - ds);
      o3[j] = static_cast<float>(2.0 * static_cast<double>(t3[j]) - ds);
    }
  }
}

// A stage: mixes four runs into four lines (in place where the write runs
// do not wrap, else staged in sc.wrap).
VR_INLINE void mixStage(Scratch& sc, const float* const* in, float* const* lines,
                        const int32_t* len, const int32_t* pos, int32_t n, float* sum) {
  float* out[4];
  for (int32_t i = 0; i < 4; ++i) out[i] = writeTarget(lines[i], len[i], pos[i], n, sc.wrap[i]);
  mixRuns<false>(in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], sum, n);
  for (int32_t i = 0; i < 4; ++i) commitRun(lines[i], len[i], pos[i], n, sc.wrap[i]);
}

// Generator steps that ride along in the serial loop (whose own chains
// leave the integer units idle): count host samples from the states l, r,
// the states after each written to outL[j + 1], outR[j + 1].
struct GenJob {
  uint32_t l = 0, r = 0;
  uint32_t* outL = nullptr;
  uint32_t* outR = nullptr;
  int32_t count = 0;
};

VR_INLINE void generatorStep(uint32_t& l, uint32_t& r) {
  l = xorshiftStep(l);
  const uint32_t r1 = xorshiftStep(r);
  const uint32_t r2 = xorshiftStep(r1);
  // Close when l - r1 lies within (-2^30, 2^30): one unsigned compare.
  const uint32_t close = static_cast<uint32_t>((l + 0x3FFFFFFFu) - r1 < 0x7FFFFFFFu);
  r = r1 ^ ((r1 ^ r2) & (0u - close));
}

// Wall memories and smoothing, step by step for both channels, with the
// treated elements known at compile time so that every memory stays in a
// register. The solid filter's (m / 2) / 16 is m / 32 in one multiply
// unless m is so small that the halving rounds.
template <int R0, int S0, typename Sample>
struct SerialSteps {
  using Value = std::conditional_t<std::is_same_v<Sample, float>, float, double>;

  static VR_INLINE float solidStep(float x, float& m) {
    const float h = m * 0.5f;
    float q;
    if (__builtin_expect(std::fabs(m) < 0x1p-120f && m != 0.0f, 0))
      q = h * 0.0625f;
    else
      q = m * 0.03125f;
    const float y = x - q;
    m = h + y;
    return y;
  }

  static void run(ReverbState& st, Scratch& sc, const float* const* mix, const Value* const* dryMix,
                  Value* const* blend, int32_t n, float keep, float f, GenJob& job) {
    uint32_t gl = job.l, gr = job.r;
    uint32_t* const jobL = job.outL;
    uint32_t* const jobR = job.outR;
    const int32_t jobCount = job.count < n ? job.count : n;
    constexpr int K0 = R0 < S0 ? R0 : S0;
    float y[2][4], m[2][4];
    for (int k = 0; k < 4; ++k) {
      y[0][k] = st.reflectL[k];
      y[1][k] = st.reflectR[k];
      m[0][k] = st.solidL[k];
      m[1][k] = st.solidR[k];
    }
    float sm[2] = {st.smoothL, st.smoothR};
    for (int32_t j = 0; j < n; ++j) {
      if (j < jobCount) {
        generatorStep(gl, gr);
        jobL[j + 1] = gl;
        jobR[j + 1] = gr;
      }
      for (int c = 0; c < 2; ++c) {
        for (int k = K0; k < 4; ++k) {
          float x = sc.fb[c][k][j + 1];
          if (k >= R0) {
            x = (x + y[c][k]) * 0.5f;
            y[c][k] = x;
          }
          if (k >= S0) x = solidStep(x, m[c][k]);
          sc.fb[c][k][j + 1] = x;
        }
        if constexpr (std::is_same_v<Value, float>) {
          sm[c] = (mix[c][j] + sm[c]) * 0.5f;
          blend[c][j] = keep * mix[c][j] + sm[c] * f;
        } else {
          const double a = (static_cast<double>(sm[c]) + dryMix[c][j]) * 0.5;
          sm[c] = static_cast<float>(a);
          blend[c][j] = static_cast<double>(keep * mix[c][j]) + static_cast<double>(f) * a;
        }
      }
    }
    for (int k = 0; k < 4; ++k) {
      st.reflectL[k] = y[0][k];
      st.reflectR[k] = y[1][k];
      st.solidL[k] = m[0][k];
      st.solidR[k] = m[1][k];
    }
    st.smoothL = sm[0];
    st.smoothR = sm[1];
    job.l = gl;
    job.r = gr;
    job.count = jobCount;  // steps done
  }
};

template <typename Sample, int R0, typename Value>
VR_INLINE void serialStepsFor(int32_t s0, ReverbState& st, Scratch& sc, const float* const* mix,
                              const Value* const* dm, Value* const* bl, int32_t n, float keep,
                              float f, GenJob& job) {
  switch (s0) {
    case 0: SerialSteps<R0, 0, Sample>::run(st, sc, mix, dm, bl, n, keep, f, job); break;
    case 1: SerialSteps<R0, 1, Sample>::run(st, sc, mix, dm, bl, n, keep, f, job); break;
    case 2: SerialSteps<R0, 2, Sample>::run(st, sc, mix, dm, bl, n, keep, f, job); break;
    case 3: SerialSteps<R0, 3, Sample>::run(st, sc, mix, dm, bl, n, keep, f, job); break;
    default: SerialSteps<R0, 4, Sample>::run(st, sc, mix, dm, bl, n, keep, f, job); break;
  }
}

template <typename Sample, typename Value>
VR_INLINE void serialSteps(int32_t r0, int32_t s0, ReverbState& st, Scratch& sc,
                           const float* const* mix, const Value* const* dryMix,
                           Value* const* blend, int32_t n, float keep, float f, GenJob& job) {
  switch (r0) {
    case 0: serialStepsFor<Sample, 0>(s0, st, sc, mix, dryMix, blend, n, keep, f, job); break;
    case 1: serialStepsFor<Sample, 1>(s0, st, sc, mix, dryMix, blend, n, keep, f, job); break;
    case 2: serialStepsFor<Sample, 2>(s0, st, sc, mix, dryMix, blend, n, keep, f, job); break;
    case 3: serialStepsFor<Sample, 3>(s0, st, sc, mix, dryMix, blend, n, keep, f, job); break;
    default: serialStepsFor<Sample, 4>(s0, st, sc, mix, dryMix, blend, n, keep, f, job); break;
  }
}

// Distance chain of both channels: groups of 8 stages, skewed by one step
// per stage, both channels in the same loop, so that 16 one-step
// recursions run side by side. Stage g of a group works on step t - g at
// time t; the loop is split where no stage is outside the run (no tests).
template <typename Value>
VR_INLINE Value chainStage(Value in, float& cell) {
  Value y;
  if constexpr (std::is_same_v<Value, float>)
    y = (in + cell) * 0.5f;
  else
    y = (static_cast<double>(cell) + in) * 0.5;
  cell = static_cast<float>(y);
  return y;
}

template <typename Value, int G>
VR_INLINE void chainGroupPair(float* const* cells, int32_t top, Value* VR_RESTRICT vl,
                              Value* VR_RESTRICT vr, int32_t n) {
  Value xl[G], xr[G];
  float cl[G], cr[G];
  for (int g = 0; g < G; ++g) {
    cl[g] = cells[0][top - g];
    cr[g] = cells[1][top - g];
    xl[g] = Value(0);
    xr[g] = Value(0);
  }
  // Stage g at time t takes x[g - 1] from time t - 1: run g downwards.
  auto partial = [&](int32_t t) {
    for (int g = G - 1; g >= 0; --g) {
      const int32_t step = t - g;
      if (step < 0 || step >= n) continue;
      const Value inL = g == 0 ? vl[t] : xl[g - 1];
      const Value inR = g == 0 ? vr[t] : xr[g - 1];
      xl[g] = chainStage(inL, cl[g]);
      xr[g] = chainStage(inR, cr[g]);
      if (g == G - 1) {
        vl[step] = xl[g];
        vr[step] = xr[g];
      }
    }
  };
  int32_t t = 0;
  const int32_t steadyEnd = n;  // all stages inside the run for G - 1 <= t < n
  for (; t < G - 1 && t < n + G - 1; ++t) partial(t);
  for (; t < steadyEnd; ++t) {
    for (int g = G - 1; g >= 1; --g) {
      xl[g] = chainStage(xl[g - 1], cl[g]);
      xr[g] = chainStage(xr[g - 1], cr[g]);
    }
    xl[0] = chainStage(vl[t], cl[0]);
    xr[0] = chainStage(vr[t], cr[0]);
    vl[t - (G - 1)] = xl[G - 1];
    vr[t - (G - 1)] = xr[G - 1];
  }
  for (; t < n + G - 1; ++t) partial(t);
  for (int g = 0; g < G; ++g) {
    cells[0][top - g] = cl[g];
    cells[1][top - g] = cr[g];
  }
}

template <typename Value>
VR_INLINE void runChainPair(float* const* cells, int32_t whole, Value* vl, Value* vr, int32_t n) {
  int32_t top = whole - 1;
  while (top >= 7) {
    chainGroupPair<Value, 8>(cells, top, vl, vr, n);
    top -= 8;
  }
  while (top >= 3) {
    chainGroupPair<Value, 4>(cells, top, vl, vr, n);
    top -= 4;
  }
  while (top >= 0) {
    chainGroupPair<Value, 1>(cells, top, vl, vr, n);
    top -= 1;
  }
}

// Diffuser line k of one channel over n steps: reads its run, writes its new
// values and leaves its taps in tap.
VR_INLINE void diffuserRun(Scratch& sc, float* ring, int32_t len, int32_t pos, int32_t n,
                           bool diffusing, float gain, const float* VR_RESTRICT x,
                           const float* VR_RESTRICT f, float* VR_RESTRICT tap,
                           float* VR_RESTRICT saved, int32_t k) {
  const int32_t start = pos + 1 >= len ? 0 : pos + 1;
  const bool inPlace = start + n <= len && pos + n <= len;
  const float* rd;
  float* out;
  if (inPlace) {
    rd = ring + start;
    out = ring + pos;
  } else {
    readRun(ring, len, pos, n, sc.runA[k]);
    rd = sc.runA[k];
    out = writeTarget(ring, len, pos, n, sc.wrap[k]);
  }
  // Each vector is loaded before the store that overwrites its first cell
  // (the write run trails the read run by one cell).
  const VecF g = splat(gain);
  if (diffusing) {
    VecI inexact = VecI{};
    for (int32_t j = 0; j < n; j += kLanes) {
      const VecF r = loadF(rd + j);
      const VecF hr = r * splat(0.5f);
      const VecF v = (loadF(x + j) - hr) + g * loadF(f + j);
      const VecF hv = v * splat(0.5f);
      storeF(saved + j, r);
      storeF(out + j, v);
      storeF(tap + j, r + hv);
      inexact |= halvingInexact(r, hr) | halvingInexact(v, hv);
    }
    if (__builtin_expect(anyBits(inexact), 0)) {
      for (int32_t j = 0; j < n; ++j) {
        const double r = static_cast<double>(saved[j]);
        const float v = static_cast<float>(static_cast<double>(x[j]) - 0.5 * r) + gain * f[j];
        out[j] = v;
        tap[j] = static_cast<float>(r + static_cast<double>(v) * 0.5);
      }
    }
  } else {
    for (int32_t j = 0; j < n; j += kLanes) {
      const VecF r = loadF(rd + j);
      storeF(tap + j, r);
      storeF(out + j, g * loadF(f + j) + loadF(x + j));
    }
  }
  commitRun(ring, len, pos, n, sc.wrap[k]);
}

// The network for n internal steps (n a multiple of 8, at most kChunk) whose
// inputs are in[c][0..n) and dry[c][0..n); the new internal outputs go to
// out[c][0..n).
template <typename Sample>
VR_INLINE void runNetworkVector(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                                const float* const* in, const double* const* dry,
                                float* const* out, GenJob& job) {
  using Value = std::conditional_t<std::is_same_v<Sample, float>, float, double>;
  const LineSet ls = lineSetOf(st);
  int32_t pos[kNumLines];
  for (int32_t i = 0; i < kNumLines; ++i) pos[i] = *ls.pos[i];

  // Predelay: as vectors when neither run wraps (the write run trails the
  // read run by one cell), else step by step.
  {
    const int32_t p = st.predelayPos;
    const int32_t last = s.predelayLength;
    if (p >= 0 && p + n <= last) {
      for (int32_t j = 0; j < n; j += kLanes) {
        storeF(sc.delayed[0] + j, loadF(st.predelayL + p + 1 + j));
        storeF(sc.delayed[1] + j, loadF(st.predelayR + p + 1 + j));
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
        sc.delayed[0][j] = st.predelayL[q];
        sc.delayed[1][j] = st.predelayR[q];
      }
      st.predelayPos = q;
    }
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
    mixRuns<true>(runs[0], runs[1], runs[2], runs[3], sc.fb[c][0] + 1, sc.fb[c][1] + 1,
            sc.fb[c][2] + 1, sc.fb[c][3] + 1, sc.wet[c], n);
    *sumState[c] = -sc.wet[c][n - 1];
  }

  // Wet/dry mix across time.
  alignas(32) float mix[2][kChunk];
  alignas(32) Value dryMix[2][kChunk];
  alignas(32) Value blend[2][kChunk];
  {
    const float g = s.wetGain;
    const double dryFactor = 1.0 - static_cast<double>(g);
    for (int32_t c = 0; c < 2; ++c) {
      for (int32_t j = 0; j < n; j += kLanes) {
        const VecF w = loadF(sc.wet[c] + j);
        if constexpr (std::is_same_v<Value, float>) {
          const VecF wl = (w * splat(0.0625f)) * splat(g);
          storeF(mix[c] + j, narrow(widen(wl) + widen(loadF(in[c] + j)) * splatD(dryFactor)));
        } else {
          const VecD m = (widen(w) * splatD(0.0625)) * splatD(static_cast<double>(g)) +
                         loadD(dry[c] + j) * splatD(dryFactor);
          storeF(mix[c] + j, narrow(m));
          storeD(dryMix[c] + j, m);
        }
      }
    }
    st.mixL = mix[0][n - 1];
    st.mixR = mix[1][n - 1];
  }

  // Walls, smoothing and blend: the one-step recursions.
  {
    const int32_t r0 = s.reflectCount >= 0 && s.reflectCount <= 3 ? s.reflectCount : 4;
    const int32_t s0 = s.solidCount >= 0 && s.solidCount <= 3 ? s.solidCount : 4;
    const float* const mixRows[2] = {mix[0], mix[1]};
    const Value* const dryRows[2] = {dryMix[0], dryMix[1]};
    Value* const blendRows[2] = {blend[0], blend[1]};
    serialSteps<Sample>(r0, s0, st, sc, mixRows, dryRows, blendRows, n,
                        1.0f - s.distanceFraction, s.distanceFraction, job);
  }
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 4; ++k) fbState[c][k] = sc.fb[c][k][n];

  // Distance chain.
  {
    float* const cells[2] = {st.distanceL, st.distanceR};
    if (st.distanceFill < s.distanceWhole) {
      for (int32_t c = 0; c < 2; ++c)
        for (int32_t j = st.distanceFill; j < kDistanceCells; ++j)
          cells[c][j] = static_cast<float>(blend[c][0]);
      st.distanceFill = s.distanceWhole;
    }
    const bool chain = s.distanceWhole > 0 && s.distanceWhole <= kDistanceCells;
    if (chain) runChainPair<Value>(cells, s.distanceWhole, blend[0], blend[1], n);
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t j = 0; j < n; ++j) out[c][j] = static_cast<float>(blend[c][j]);
  }

  // Stages 3 and 2: each reads its lines before the stage before writes them.
  for (int32_t stage = 2; stage >= 1; --stage) {
    const int32_t from = 4 * stage;
    const int32_t to = from + 4;
    for (int32_t c = 0; c < 2; ++c) {
      const float* runs[4];
      readRuns(sc, ls.ring[c] + from, kRingLength + from, pos + from, n, runs);
      mixStage(sc, runs, ls.ring[c] + to, kRingLength + to, pos + to, n, sum);
    }
  }

  // Diffusers 1-4 fed by the predelay and the feedback of the step before,
  // then stage 1 into lines 5-8.
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t k = 0; k < 4; ++k)
      diffuserRun(sc, ls.ring[c][k], kRingLength[k], pos[k], n, s.furnishThreshold <= 3 - k,
                  s.diffuserGain[k], sc.delayed[c], sc.fb[c][k], sc.runB[k], sc.saved[k], k);
    const float* taps[4] = {sc.runB[0], sc.runB[1], sc.runB[2], sc.runB[3]};
    mixStage(sc, taps, ls.ring[c] + 4, kRingLength + 4, pos + 4, n, sum);
  }

  for (int32_t i = 0; i < kNumLines; ++i) *ls.pos[i] = advanced(pos[i], kRingLength[i], n);
}
