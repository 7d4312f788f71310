#pragma once
// Wall treatments of the raw feedback, one step at a time (a one-step
// recursion): each treated element passes the reflective averaging, then
// the solid-wall filter. One equation (wallElement) in two schedules: the
// memories as scalars in registers when only element 3 takes each filter
// (the defaults), else all eight elements of a step (both channels) as
// lanes. The solid filter keeps its two roundings, (m / 2) / 16. Cost per
// treated element and step: 2 adds, 2 multiplies each filter.
#include <cstdint>

#include "engine/kernel/lanes.h"
#include "engine/kernel/scratch.h"
#include "engine/reverb_state.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

VR_INLINE float keepLanes(bool on, float a) { return on ? a : 0.0f; }
VR_INLINE float selectLanes(bool on, float a, float b) { return on ? a : b; }
template <typename V> VR_INLINE V splatOf(float x);
template <> VR_INLINE float splatOf<float>(float x) { return x; }
template <> VR_INLINE VecF splatOf<VecF>(float x) { return splat(x); }

// One element x through the walls, y and m its memories: averaged when
// `reflecting`, filtered when `solid`. A filter that leaves the element
// alone keeps its memory at +0, which makes the solid filter pass its input
// unchanged (x - 0 is x). V is a float (M a bool) or a vector of elements
// (M a lane mask).
template <typename V, typename M>
VR_INLINE V wallElement(V x, V& y, V& m, M reflecting, M solid) {
  const V half = splatOf<V>(0.5f);
  const V averaged = (x + y) * half;
  y = keepLanes(reflecting, averaged);
  const V h = m * half;
  const V out = selectLanes(reflecting, averaged, x) - h * splatOf<V>(0.0625f);
  m = keepLanes(solid, h + out);
  return out;
}

// The walls with the treated elements known at compile time (elements from
// R0 averaged, from S0 filtered), each memory a scalar.
template <int R0, int S0>
struct ScalarWalls {
  static constexpr int K0 = R0 < S0 ? R0 : S0;
  float y[2][4], m[2][4];

  VR_INLINE explicit ScalarWalls(const ReverbState& st) {
    for (int k = 0; k < 4; ++k) {
      y[0][k] = k >= R0 ? st.reflectL[k] : 0.0f;
      y[1][k] = k >= R0 ? st.reflectR[k] : 0.0f;
      m[0][k] = k >= S0 ? st.solidL[k] : 0.0f;
      m[1][k] = k >= S0 ? st.solidR[k] : 0.0f;
    }
  }
  VR_INLINE void load(const Scratch&, int32_t) {}
  VR_INLINE void step(Scratch& sc, int32_t, int32_t j) {
    for (int c = 0; c < 2; ++c)
      for (int k = K0; k < 4; ++k)
        sc.fb[c][k][j + 1] = wallElement(sc.fb[c][k][j + 1], y[c][k], m[c][k], k >= R0, k >= S0);
  }
  VR_INLINE void store(Scratch&, int32_t) {}
  VR_INLINE void save(ReverbState& st) const {
    for (int k = 0; k < 4; ++k) {
      if (k >= R0) {
        st.reflectL[k] = y[0][k];
        st.reflectR[k] = y[1][k];
      }
      if (k >= S0) {
        st.solidL[k] = m[0][k];
        st.solidR[k] = m[1][k];
      }
    }
  }
};

// The eight wall elements, e = 4c + k for channel c and line k, as lanes:
// element e is lane e % kLanes of vector e / kLanes of a step.
constexpr int32_t kWallVecs = 8 / kLanes;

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

// The walls of all eight elements as lanes, the treated ones chosen at run
// time.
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
    for (int32_t p = 0; p < kWallVecs; ++p) {
      VecF& x = rows[p * kLanes + i];
      x = wallElement(x, y[p], m[p], reflecting[p], solidWall[p]);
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

// The first treated element of a count (4: none).
VR_INLINE int32_t firstTreated(int32_t count) { return count >= 0 && count <= 3 ? count : 4; }

// The walls' form for the settings, handed to run(walls).
template <typename Run>
VR_INLINE void withWalls(const ReverbState& st, int32_t reflectCount, int32_t solidCount, Run&& run) {
  const int32_t r0 = firstTreated(reflectCount);
  const int32_t s0 = firstTreated(solidCount);
  if (r0 == 3 && s0 == 3) {
    run(ScalarWalls<3, 3>(st));
  } else if (r0 == 3 && s0 == 4) {
    run(ScalarWalls<3, 4>(st));
  } else if (r0 == 4 && s0 == 3) {
    run(ScalarWalls<4, 3>(st));
  } else if (r0 == 4 && s0 == 4) {
    run(ScalarWalls<4, 4>(st));
  } else {
    run(VectorWalls(st, r0, s0));
  }
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
