#pragma once
// The delay lines as runs across time: over a chunk of n steps a line is
// written at cells pos .. pos + n - 1 and read at pos + 1 .. pos + n (both
// wrapping at the ring length), so a stage reads and writes whole vectors of
// steps straight on the rings, both channels together (they share every
// position). Only a vector that passes a ring's end goes cell by cell.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/kernel/lanes.h"
#include "engine/kernel/scratch.h"
#include "engine/reverb_state.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// Every line's right ring lies kRightOffset floats after its left ring, so
// that a run needs one pointer for both channels.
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

struct LineSet {
  float* left[kNumLines];
  int32_t* pos[kNumLines];
};

// Why a run may step from a left ring to its right one: the left rings'
// pointers are made from the address of the whole state, not from the
// member arrays, so each points into the one ReverbState object and
// p + kRightOffset is a place inside that same object (the compiler's view
// of the pointer's bounds, and the sanitizers', is the whole state, not one
// ring). A run only touches cells 0 .. length - 1 of its left ring, and the
// assertion above puts the right ring's same cells exactly kRightOffset
// floats further on, inside the state; each access is a float read or
// written as a float.
#define VR_LEFT_RING(n) \
  reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&st) + offsetof(ReverbState, line##n##L))
inline LineSet lineSetOf(ReverbState& st) {
  return {{VR_LEFT_RING(1), VR_LEFT_RING(2), VR_LEFT_RING(3), VR_LEFT_RING(4), VR_LEFT_RING(5),
           VR_LEFT_RING(6), VR_LEFT_RING(7), VR_LEFT_RING(8), VR_LEFT_RING(9), VR_LEFT_RING(10),
           VR_LEFT_RING(11), VR_LEFT_RING(12), VR_LEFT_RING(13), VR_LEFT_RING(14),
           VR_LEFT_RING(15), VR_LEFT_RING(16)},
          {&st.pos1, &st.pos2, &st.pos3, &st.pos4, &st.pos5, &st.pos6, &st.pos7, &st.pos8,
           &st.pos9, &st.pos10, &st.pos11, &st.pos12, &st.pos13, &st.pos14, &st.pos15,
           &st.pos16}};
}
#undef VR_LEFT_RING

VR_INLINE int32_t advanced(int32_t pos, int32_t len, int32_t n) {
  int32_t p = pos + n;
  return p >= len ? p - len : p;
}

// A line's read or write run through a chunk: step j is cell start + j of
// both channels' rings until the run passes the ring's end; the vector of
// steps that reaches the end (wrapStep) goes cell by cell and moves the run
// back by the length. The quick path is a pointer, a check and two
// accesses: the start is folded into the pointer.
struct LineRun {
  float* left;       // the left ring's cell of step 0 (right: + kRightOffset)
  int32_t wrapStep;  // kChunk when the run stays before the end
  int32_t end;       // the step at the ring's end: Len - start
};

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

// Cell by cell, the vector across the ring's end (cell Len - start of the
// run is cell 0 of the ring); the run then moves back by the length.
template <int32_t Len>
__attribute__((noinline)) VecPair readCells(LineRun& run, int32_t j) {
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
__attribute__((noinline)) void writeCells(LineRun& run, int32_t j, VecF l, VecF r) {
  for (int32_t i = 0; i < kLanes; ++i) {
    const int32_t at = j + i;
    const int32_t cell = at < run.end ? at : at - Len;
    run.left[cell] = l[i];
    run.left[cell + kRightOffset] = r[i];
  }
  run.left -= Len;
}
// Steps j .. j + kLanes - 1 of a line, both channels.
template <int32_t Len>
VR_INLINE void readPair(LineRun& run, int32_t j, VecF& l, VecF& r) {
  if (__builtin_expect(j != run.wrapStep, 1)) {
    l = loadF(run.left + j);
    r = loadF(run.left + kRightOffset + j);
  } else {
    const VecPair p = readCells<Len>(run, j);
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
    writeCells<Len>(run, j, l, r);
  }
}

// The read and write runs of the sixteen lines for a chunk of n steps; the
// positions move on by n.
template <int32_t... I>
VR_INLINE void lineRunsOf(const LineSet& ls, int32_t n, LineRun* reads, LineRun* writes,
                          std::integer_sequence<int32_t, I...>) {
  ((reads[I] = lineRun<kRingLength[I]>(ls.left[I],
                                       *ls.pos[I] + 1 >= kRingLength[I] ? 0 : *ls.pos[I] + 1, n),
    writes[I] = lineRun<kRingLength[I]>(ls.left[I], *ls.pos[I], n),
    *ls.pos[I] = advanced(*ls.pos[I], kRingLength[I], n)),
   ...);
}
VR_INLINE void lineRuns(const LineSet& ls, int32_t n, LineRun* reads, LineRun* writes) {
  lineRunsOf(ls, n, reads, writes, std::make_integer_sequence<int32_t, kNumLines>{});
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
