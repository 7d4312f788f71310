// Included by network_kernel.h: the network for a run of internal steps whose
// count is a multiple of kLanes, written with vectors across time. Every lane computes the
// float operations of the step it stands for; where the float form of an
// operation could differ from the double form that the processing states
// (a doubled tap that overflows, a halving that rounds), that vector is
// redone with the double form, so the results are the same bits in every
// case.
//
// The line stages run vector by vector straight on the rings, both channels
// together (they share every position); only a vector that straddles a
// ring's end takes the cell-by-cell path.

// One AVX2 register per vector on the wide path; on the SSE2 path one
// register of 4 lanes, so that a stage's eight runs stay in registers.
#if defined(__AVX__)
constexpr int32_t kLanes = 8;
#else
constexpr int32_t kLanes = 4;
#endif
typedef float VecF __attribute__((vector_size(4 * kLanes)));
typedef int32_t VecI __attribute__((vector_size(4 * kLanes)));
typedef double VecD __attribute__((vector_size(8 * kLanes)));
typedef float VecFu __attribute__((vector_size(4 * kLanes), aligned(4)));
typedef double VecDu __attribute__((vector_size(8 * kLanes), aligned(8)));

VR_INLINE VecF loadF(const float* p) { return *reinterpret_cast<const VecFu*>(p); }
VR_INLINE void storeF(float* p, VecF v) { *reinterpret_cast<VecFu*>(p) = v; }
VR_INLINE VecD loadD(const double* p) { return *reinterpret_cast<const VecDu*>(p); }
VR_INLINE void storeD(double* p, VecD v) { *reinterpret_cast<VecDu*>(p) = v; }
// Every lane x, as an initialiser list: a loop storing one lane at a time is
// left as just that by some compilers (WebAssembly's, which then runs the
// kernel seven times slower).
template <typename Vec, typename T, size_t... I>
VR_INLINE Vec splatLanes(T x, std::index_sequence<I...>) {
  return Vec{(static_cast<void>(I), x)...};
}
VR_INLINE VecF splat(float x) { return splatLanes<VecF>(x, std::make_index_sequence<kLanes>()); }
VR_INLINE VecD splatD(double x) { return splatLanes<VecD>(x, std::make_index_sequence<kLanes>()); }
// One register of doubles, half a VecD.
typedef double RegD __attribute__((vector_size(4 * kLanes)));
typedef int64_t RegL __attribute__((vector_size(4 * kLanes)));
typedef double RegDu __attribute__((vector_size(4 * kLanes), aligned(8)));
VR_INLINE RegD loadRegD(const double* p) { return *reinterpret_cast<const RegDu*>(p); }
VR_INLINE void storeRegD(double* p, RegD v) { *reinterpret_cast<RegDu*>(p) = v; }
VR_INLINE RegD splatRegD(double x) { return splatLanes<RegD>(x, std::make_index_sequence<kLanes / 2>()); }
#if defined(__AVX__)
VR_INLINE RegD lowHalf(VecD v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
VR_INLINE RegD highHalf(VecD v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
#else
VR_INLINE RegD lowHalf(VecD v) { return __builtin_shufflevector(v, v, 0, 1); }
VR_INLINE RegD highHalf(VecD v) { return __builtin_shufflevector(v, v, 2, 3); }
#endif
VR_INLINE VecD widen(VecF v) { return __builtin_convertvector(v, VecD); }
VR_INLINE VecF narrow(VecD v) { return __builtin_convertvector(v, VecF); }

// True when any lane of a comparison result (0 or all ones) is set.
VR_INLINE bool anyLane(VecI m) {
#if VR_X86 && defined(__AVX__)
  return _mm256_movemask_ps(reinterpret_cast<__m256>(m)) != 0;
#elif VR_X86
  return _mm_movemask_ps(reinterpret_cast<__m128>(m)) != 0;
#else
  // The lanes or'ed together as 64-bit halves.
  typedef int64_t Halves __attribute__((vector_size(sizeof(VecI))));
  const Halves h = reinterpret_cast<Halves>(m);
  int64_t any = h[0];
  for (int32_t i = 1; i < kLanes / 2; ++i) any |= h[i];
  return any != 0;
#endif
}
VR_INLINE bool anyNaN(VecF v) { return anyLane(v != v); }
VR_INLINE bool anyBits(VecI v) { return anyLane(v != VecI{}); }

// Nonzero bits where halving x rounds (a tiny x) or x is not finite.
VR_INLINE VecI halvingInexact(VecF x, VecF half) {
  return reinterpret_cast<VecI>((half + half) - x);
}

// A line's read or write run through a chunk: step j of the run is cell
// start + j of both channels' rings until the run passes the ring's end;
// the vector of steps that reaches the end (wrapStep) goes cell by cell
// and moves the run back by the length. Both channels' rings of a line have
// the same length and position. The quick path is a pointer, a check and
// two accesses: the start is folded into the pointer.
struct LineRun {
  float* left;       // the left ring's cell of step 0 of the run (right: +kRightOffset)
  int32_t wrapStep;  // kChunk when the run stays before the end
  int32_t end;       // the step at the ring's end: Len - start
};

// Both channels' rings of a line lie at one distance from each other: the
// right channel's cell is the left one's plus kRightOffset, for every line,
// so that a run needs one pointer.
constexpr ptrdiff_t kRightOffset =
    static_cast<ptrdiff_t>((offsetof(ReverbState, line1R) - offsetof(ReverbState, line1L)) / sizeof(float));
template <size_t... I>
constexpr bool ringPairsAtRightOffset(std::index_sequence<I...>) {
  constexpr size_t left[] = {offsetof(ReverbState, line1L), offsetof(ReverbState, line2L),
                             offsetof(ReverbState, line3L), offsetof(ReverbState, line4L),
                             offsetof(ReverbState, line5L), offsetof(ReverbState, line6L),
                             offsetof(ReverbState, line7L), offsetof(ReverbState, line8L),
                             offsetof(ReverbState, line9L), offsetof(ReverbState, line10L),
                             offsetof(ReverbState, line11L), offsetof(ReverbState, line12L),
                             offsetof(ReverbState, line13L), offsetof(ReverbState, line14L),
                             offsetof(ReverbState, line15L), offsetof(ReverbState, line16L)};
  constexpr size_t right[] = {offsetof(ReverbState, line1R), offsetof(ReverbState, line2R),
                              offsetof(ReverbState, line3R), offsetof(ReverbState, line4R),
                              offsetof(ReverbState, line5R), offsetof(ReverbState, line6R),
                              offsetof(ReverbState, line7R), offsetof(ReverbState, line8R),
                              offsetof(ReverbState, line9R), offsetof(ReverbState, line10R),
                              offsetof(ReverbState, line11R), offsetof(ReverbState, line12R),
                              offsetof(ReverbState, line13R), offsetof(ReverbState, line14R),
                              offsetof(ReverbState, line15R), offsetof(ReverbState, line16R)};
  return ((right[I] - left[I] == static_cast<size_t>(kRightOffset) * sizeof(float)) && ...);
}
static_assert(ringPairsAtRightOffset(std::make_index_sequence<kNumLines>{}),
              "every line's right ring lies kRightOffset cells after its left ring");

template <int32_t Len>
VR_INLINE LineRun lineRun(float* left, int32_t start, int32_t n) {
  const int32_t end = (Len - start) & ~(kLanes - 1);
  return {left + start, end < n ? end : kChunk, Len - start};
}

// The slow paths take and return values, never the addresses of the
// callers' vectors: a vector whose address escapes lives on the stack, and
// every use of it on the quick path would go through memory.
struct VecPair {
  VecF a, b;
};

// The vector that reaches the ring's end (cell Len - start of the run is
// cell 0 of the ring); the run then moves back by the length.
template <int32_t Len>
__attribute__((noinline)) VecPair readAcrossEnd(LineRun& run, int32_t j) {
  VecPair p;
  for (int32_t i = 0; i < kLanes; ++i) {
    const int32_t at = j + i;
    const int32_t cell = at < run.end ? at : at - Len;
    p.a[i] = run.left[cell];
    p.b[i] = run.left[cell + kRightOffset];
  }
  run.left -= Len;
  return p;
}
template <int32_t Len>
__attribute__((noinline)) void writeAcrossEnd(LineRun& run, int32_t j, VecF l, VecF r) {
  for (int32_t i = 0; i < kLanes; ++i) {
    const int32_t at = j + i;
    const int32_t cell = at < run.end ? at : at - Len;
    run.left[cell] = l[i];
    run.left[cell + kRightOffset] = r[i];
  }
  run.left -= Len;
}

// Steps j..j+7 of a line, both channels.
template <int32_t Len>
VR_INLINE void readPair(LineRun& run, int32_t j, VecF& l, VecF& r) {
  if (__builtin_expect(j != run.wrapStep, 1)) {
    l = loadF(run.left + j);
    r = loadF(run.left + kRightOffset + j);
  } else {
    const VecPair p = readAcrossEnd<Len>(run, j);
    l = p.a;
    r = p.b;
  }
}

template <int32_t Len>
VR_INLINE void writePair(LineRun& run, int32_t j, VecF l, VecF r) {
  if (__builtin_expect(j != run.wrapStep, 1)) {
    storeF(run.left + j, l);
    storeF(run.left + kRightOffset + j, r);
  } else {
    writeAcrossEnd<Len>(run, j, l, r);
  }
}

// Householder mix 2I - J of four vectors: o[i] = 2t[i] - s with the sum s.
// fma(t, 2, -s) is the double 2t - s rounded once to float, and that equals
// the float (t + t) - s unless t + t overflows (|t| >= 2^127). The returned
// check is NaN in a lane where a doubled value overflowed (or was not
// finite), and the vector is then redone in double.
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

// Both channels' mix of one vector of steps.
VR_INLINE void householderPair(const VecF (&t)[2][4], VecF (&o)[2][4], VecF (&s)[2]) {
  const VecF check = householder(t[0], o[0], s[0]) + householder(t[1], o[1], s[1]);
  if (__builtin_expect(anyNaN(check), 0)) {
    for (int32_t c = 0; c < 2; ++c) {
      const VecQuad d = householderInDouble(VecQuad{{t[c][0], t[c][1], t[c][2], t[c][3]}});
      for (int32_t i = 0; i < 4; ++i) o[c][i] = d.v[i];
    }
  }
}

// A stage: lines From..From+3 mixed into lines To..To+3, one vector of steps.
template <int32_t From, int32_t To>
VR_INLINE void stageVector(LineRun* reads, LineRun* writes, int32_t j) {
  VecF t[2][4], o[2][4], s[2];
  readPair<kRingLength[From]>(reads[From], j, t[0][0], t[1][0]);
  readPair<kRingLength[From + 1]>(reads[From + 1], j, t[0][1], t[1][1]);
  readPair<kRingLength[From + 2]>(reads[From + 2], j, t[0][2], t[1][2]);
  readPair<kRingLength[From + 3]>(reads[From + 3], j, t[0][3], t[1][3]);
  householderPair(t, o, s);
  writePair<kRingLength[To]>(writes[To], j, o[0][0], o[1][0]);
  writePair<kRingLength[To + 1]>(writes[To + 1], j, o[0][1], o[1][1]);
  writePair<kRingLength[To + 2]>(writes[To + 2], j, o[0][2], o[1][2]);
  writePair<kRingLength[To + 3]>(writes[To + 3], j, o[0][3], o[1][3]);
}

// The eight wall elements, e = 4c + k for channel c and line k, as lanes:
// element e is lane e % kLanes of vector e / kLanes of a step.
constexpr int32_t kWallVecs = 8 / kLanes;

VR_INLINE VecF selectLanes(VecI mask, VecF a, VecF b) {  // mask ? a : b
  return reinterpret_cast<VecF>((reinterpret_cast<VecI>(a) & mask) |
                                (reinterpret_cast<VecI>(b) & ~mask));
}
VR_INLINE VecF keepLanes(VecI mask, VecF a) {  // mask ? a : +0
  return reinterpret_cast<VecF>(reinterpret_cast<VecI>(a) & mask);
}

// rows[e] holds element e over the kLanes steps of a vector; afterwards
// rows[p * kLanes + i] holds vector p of step i (and back again).
VR_INLINE void transposeWallRows(VecF (&rows)[8]) {
#if defined(__AVX__)
  VecF t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(rows[i], rows[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(rows[i], rows[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    rows[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    rows[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
#else
  for (int q = 0; q < 8; q += 4) {
    const VecF t0 = __builtin_shufflevector(rows[q], rows[q + 1], 0, 4, 1, 5);
    const VecF t1 = __builtin_shufflevector(rows[q], rows[q + 1], 2, 6, 3, 7);
    const VecF t2 = __builtin_shufflevector(rows[q + 2], rows[q + 3], 0, 4, 1, 5);
    const VecF t3 = __builtin_shufflevector(rows[q + 2], rows[q + 3], 2, 6, 3, 7);
    rows[q] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    rows[q + 1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    rows[q + 2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    rows[q + 3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  }
#endif
}

// The walls with the treated elements known at compile time, each memory a
// scalar in a register: the quickest form when few elements are treated.
template <int R0, int S0>
struct ScalarWalls {
  static constexpr int K0 = R0 < S0 ? R0 : S0;
  float y[2][4], m[2][4];

  VR_INLINE explicit ScalarWalls(const ReverbState& st) {
    for (int k = 0; k < 4; ++k) {
      y[0][k] = st.reflectL[k];
      y[1][k] = st.reflectR[k];
      m[0][k] = st.solidL[k];
      m[1][k] = st.solidR[k];
    }
  }
  VR_INLINE void load(const Scratch&, int32_t) {}
  VR_INLINE void step(Scratch& sc, int32_t, int32_t j) {
    for (int c = 0; c < 2; ++c) {
      for (int k = K0; k < 4; ++k) {
        float x = sc.fb[c][k][j + 1];
        if (k >= R0) {
          x = (x + y[c][k]) * 0.5f;
          y[c][k] = x;
        }
        if (k >= S0) {
          const float h = m[c][k] * 0.5f;
          x = x - h * 0.0625f;
          m[c][k] = h + x;
        }
        sc.fb[c][k][j + 1] = x;
      }
    }
  }
  VR_INLINE void store(Scratch&, int32_t) {}
  VR_INLINE void save(ReverbState& st) const {
    for (int k = 0; k < 4; ++k) {
      st.reflectL[k] = y[0][k];
      st.reflectR[k] = y[1][k];
      st.solidL[k] = m[0][k];
      st.solidR[k] = m[1][k];
    }
  }
};

// The walls of all eight elements as lanes, the treated ones chosen at run
// time. An element that a filter leaves alone keeps that filter's memory
// at +0 in the loop, which makes the solid filter pass its input through
// unchanged (x - 0 is x); its state is left as it was.
struct VectorWalls {
  int32_t r0, s0;
  VecI reflecting[kWallVecs] = {}, solidWall[kWallVecs] = {};
  VecF y[kWallVecs] = {}, m[kWallVecs] = {};
  VecF rows[8];

  VR_INLINE VectorWalls(const ReverbState& st, int32_t r0In, int32_t s0In) : r0(r0In), s0(s0In) {
    const float* const reflect[2] = {st.reflectL, st.reflectR};
    const float* const solid[2] = {st.solidL, st.solidR};
    for (int32_t e = 0; e < 8; ++e) {
      const int32_t p = e / kLanes, lane = e % kLanes, c = e / 4, k = e % 4;
      reflecting[p][lane] = k >= r0 ? -1 : 0;
      solidWall[p][lane] = k >= s0 ? -1 : 0;
      y[p][lane] = k >= r0 ? reflect[c][k] : 0.0f;
      m[p][lane] = k >= s0 ? solid[c][k] : 0.0f;
    }
  }
  VR_INLINE void load(const Scratch& sc, int32_t v) {
    for (int32_t e = 0; e < 8; ++e) rows[e] = loadF(sc.fb[e / 4][e % 4] + 1 + v);
    transposeWallRows(rows);
  }
  VR_INLINE void step(Scratch&, int32_t i, int32_t) {
    const VecF half = splat(0.5f);
    for (int32_t p = 0; p < kWallVecs; ++p) {
      VecF& x = rows[p * kLanes + i];
      const VecF averaged = (x + y[p]) * half;
      y[p] = keepLanes(reflecting[p], averaged);
      const VecF h = m[p] * half;
      const VecF out = selectLanes(reflecting[p], averaged, x) - h * splat(0.0625f);
      m[p] = keepLanes(solidWall[p], h + out);
      x = out;
    }
  }
  VR_INLINE void store(Scratch& sc, int32_t v) {
    transposeWallRows(rows);
    for (int32_t e = 0; e < 8; ++e) storeF(sc.fb[e / 4][e % 4] + 1 + v, rows[e]);
  }
  VR_INLINE void save(ReverbState& st) const {
    float* const reflect[2] = {st.reflectL, st.reflectR};
    float* const solid[2] = {st.solidL, st.solidR};
    for (int32_t e = 0; e < 8; ++e) {
      const int32_t p = e / kLanes, lane = e % kLanes, c = e / 4, k = e % 4;
      if (k >= r0) reflect[c][k] = y[p][lane];
      if (k >= s0) solid[c][k] = m[p][lane];
    }
  }
};

// Wall memories and smoothing, step by step for both channels, with the
// generators' walk riding along. The solid filter keeps its two roundings,
// (m / 2) / 16 (one product m / 32 where that is the same float measured no
// quicker: the loop is not bound by that chain). smooth[c][j] gets the
// smoothing output of step j (in double the unrounded average); side(v) runs
// after the steps of vector v.
template <typename Sample, typename Walls, typename Value, typename Side>
VR_INLINE void runSerialSteps(ReverbState& st, Scratch& sc, Walls& walls, const float* const* mix,
                              const Value* const* dryMix, Value* const* smooth, int32_t n,
                              WalkJob& job, Side& side) {
  auto ride = serialRide(job, n);
  float sm[2] = {st.smoothL, st.smoothR};
  for (int32_t v = 0; v < n; v += kLanes) {
    walls.load(sc, v);
    for (int32_t i = 0; i < kLanes; ++i) {
      const int32_t j = v + i;
      ride.advance();
      walls.step(sc, i, j);
      for (int c = 0; c < 2; ++c) {
        if constexpr (std::is_same_v<Value, float>) {
          sm[c] = (mix[c][j] + sm[c]) * 0.5f;
          smooth[c][j] = sm[c];
        } else {
          const double a = (static_cast<double>(sm[c]) + dryMix[c][j]) * 0.5;
          sm[c] = static_cast<float>(a);
          smooth[c][j] = a;
        }
      }
    }
    walls.store(sc, v);
    side(v);
  }
  walls.save(st);
  st.smoothL = sm[0];
  st.smoothR = sm[1];
  ride.finish(job);
}

// The serial loop with the walls' form chosen by the treated elements:
// scalars when at most the last element takes each filter (the defaults),
// lanes otherwise.
template <typename Sample, typename Value, typename Side>
VR_INLINE void serialSteps(ReverbState& st, Scratch& sc, const BlockSettings& s,
                           const float* const* mix, const Value* const* dryMix,
                           Value* const* smooth, int32_t n, WalkJob& job, Side& side) {
  const int32_t r0 = s.reflectCount >= 0 && s.reflectCount <= 3 ? s.reflectCount : 4;
  const int32_t s0 = s.solidCount >= 0 && s.solidCount <= 3 ? s.solidCount : 4;
  auto scalar = [&](auto walls) {
    runSerialSteps<Sample>(st, sc, walls, mix, dryMix, smooth, n, job, side);
  };
  if (r0 == 3 && s0 == 3) {
    scalar(ScalarWalls<3, 3>(st));
  } else if (r0 == 3 && s0 == 4) {
    scalar(ScalarWalls<3, 4>(st));
  } else if (r0 == 4 && s0 == 3) {
    scalar(ScalarWalls<4, 3>(st));
  } else if (r0 == 4 && s0 == 4) {
    scalar(ScalarWalls<4, 4>(st));
  } else {
    VectorWalls walls(st, r0, s0);
    runSerialSteps<Sample>(st, sc, walls, mix, dryMix, smooth, n, job, side);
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

// The double form of a diffusing line for the lanes of one vector:
// v = (x - r/2) + g f rounded as the processing states, tap = r + v/2.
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
// and its feedback, writes its new values, leaves its taps in taps[c][K].
template <int32_t K>
VR_INLINE void diffuserVector(LineRun* reads, LineRun* writes, int32_t j, bool diffusing,
                              float gain, const VecF (&x)[2], const Scratch& sc,
                              VecF (&taps)[2][4]) {
  const VecF f[2] = {loadF(sc.fb[0][K] + j), loadF(sc.fb[1][K] + j)};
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

// The read and write runs of the sixteen lines for a chunk of n steps; the
// positions move on by n.
template <int32_t... I>
VR_INLINE void lineRunsOf(const LineSet& ls, int32_t n, LineRun* reads, LineRun* writes,
                          std::integer_sequence<int32_t, I...>) {
  ((reads[I] = lineRun<kRingLength[I]>(ls.ring[0][I],
                                       *ls.pos[I] + 1 >= kRingLength[I] ? 0 : *ls.pos[I] + 1, n),
    writes[I] = lineRun<kRingLength[I]>(ls.ring[0][I], *ls.pos[I], n),
    *ls.pos[I] = advanced(*ls.pos[I], kRingLength[I], n)),
   ...);
}
VR_INLINE void lineRuns(const LineSet& ls, int32_t n, LineRun* reads, LineRun* writes) {
  lineRunsOf(ls, n, reads, writes, std::make_integer_sequence<int32_t, kNumLines>{});
}

// The network for n internal steps (n a multiple of kLanes, at most kChunk) whose
// inputs are in[c][0..n) and dry[c][0..n); the values entering the distance
// chain go to out[c][0..n).
template <typename Sample, typename Value>
VR_INLINE void runNetworkVector(ReverbState& st, Scratch& sc, const BlockSettings& s, int32_t n,
                                const float* const* in, const double* const* dry,
                                Value* const* out, WalkJob& job) {
  LineRun reads[kNumLines], writes[kNumLines];
  lineRuns(lineSetOf(st), n, reads, writes);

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

  // Final mix of lines 13-16: the raw feedback of each step, and the wet
  // sum into the wet/dry mix.
  alignas(32) float mix[2][kChunk];
  alignas(32) Value dryMix[2][kChunk];
  alignas(32) Value smooth[2][kChunk];
  {
    float* const fbState[2] = {st.feedbackL, st.feedbackR};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) sc.fb[c][k][0] = fbState[c][k];
    const float g = s.wetGain;
    const double dryFactor = 1.0 - static_cast<double>(g);
    // t is read after the loop, which runs at least once (n >= kLanes).
    VecF t[2][4] = {}, o[2][4], sum[2] = {};
    auto ride = vectorRide(job, n / kLanes);
    for (int32_t j = 0; j < n; j += kLanes) {
      ride.advance();
      readPair<kRingLength[12]>(reads[12], j, t[0][0], t[1][0]);
      readPair<kRingLength[13]>(reads[13], j, t[0][1], t[1][1]);
      readPair<kRingLength[14]>(reads[14], j, t[0][2], t[1][2]);
      readPair<kRingLength[15]>(reads[15], j, t[0][3], t[1][3]);
      householderPair(t, o, sum);
      for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = 0; k < 4; ++k) storeF(sc.fb[c][k] + 1 + j, o[c][k]);
        if constexpr (std::is_same_v<Value, float>) {
          const VecF wl = (sum[c] * splat(0.0625f)) * splat(g);
          storeF(mix[c] + j, narrow(widen(wl) + widen(loadF(in[c] + j)) * splatD(dryFactor)));
        } else {
          const VecD m = (widen(sum[c]) * splatD(0.0625)) * splatD(static_cast<double>(g)) +
                         loadD(dry[c] + j) * splatD(dryFactor);
          storeF(mix[c] + j, narrow(m));
          storeD(dryMix[c] + j, m);
        }
      }
    }
    ride.finish(job);
    float* const tapState[2] = {st.tapL, st.tapR};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) tapState[c][k] = t[c][k][kLanes - 1];
    st.sumL = -sum[0][kLanes - 1];
    st.sumR = -sum[1][kLanes - 1];
    st.mixL = mix[0][n - 1];
    st.mixR = mix[1][n - 1];
  }

  // Walls, smoothing and the riding generators: the one-step recursions.
  // Stages 3 and 2 do not depend on them and run beside them, vector by
  // vector, each stage reading its lines before the stage before writes them.
  {
    const float* const mixRows[2] = {mix[0], mix[1]};
    const Value* const dryRows[2] = {dryMix[0], dryMix[1]};
    Value* const smoothRows[2] = {smooth[0], smooth[1]};
    auto stages = [&](int32_t j) {
      stageVector<8, 12>(reads, writes, j);
      stageVector<4, 8>(reads, writes, j);
    };
    serialSteps<Sample>(st, sc, s, mixRows, dryRows, smoothRows, n, job, stages);
  }
  {
    float* const fbState[2] = {st.feedbackL, st.feedbackR};
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t k = 0; k < 4; ++k) fbState[c][k] = sc.fb[c][k][n];
  }

  // Fractional blend of the smoothing: the distance chain's input.
  {
    const float f = s.distanceFraction;
    const float keep = 1.0f - f;
    for (int32_t c = 0; c < 2; ++c) {
      for (int32_t j = 0; j < n; j += kLanes) {
        const VecF kept = splat(keep) * loadF(mix[c] + j);
        if constexpr (std::is_same_v<Value, float>)
          storeF(out[c] + j, kept + loadF(smooth[c] + j) * splat(f));
        else
          storeD(out[c] + j, widen(kept) + splatD(static_cast<double>(f)) * loadD(smooth[c] + j));
      }
    }
  }

  // Diffusers 1-4 fed by the predelay and the feedback of the step before,
  // then stage 1 into lines 5-8, vector by vector.
  {
    bool diffusing[4];
    for (int32_t k = 0; k < 4; ++k) diffusing[k] = s.furnishThreshold <= 3 - k;
    auto ride = vectorRide(job, n / kLanes);
    for (int32_t j = 0; j < n; j += kLanes) {
      ride.advance();
      const VecF x[2] = {loadF(sc.delayed[0] + j), loadF(sc.delayed[1] + j)};
      VecF taps[2][4], o[2][4], sum[2];
      diffuserVector<0>(reads, writes, j, diffusing[0], s.diffuserGain[0], x, sc, taps);
      diffuserVector<1>(reads, writes, j, diffusing[1], s.diffuserGain[1], x, sc, taps);
      diffuserVector<2>(reads, writes, j, diffusing[2], s.diffuserGain[2], x, sc, taps);
      diffuserVector<3>(reads, writes, j, diffusing[3], s.diffuserGain[3], x, sc, taps);
      householderPair(taps, o, sum);
      writePair<kRingLength[4]>(writes[4], j, o[0][0], o[1][0]);
      writePair<kRingLength[5]>(writes[5], j, o[0][1], o[1][1]);
      writePair<kRingLength[6]>(writes[6], j, o[0][2], o[1][2]);
      writePair<kRingLength[7]>(writes[7], j, o[0][3], o[1][3]);
    }
    ride.finish(job);
  }
}
