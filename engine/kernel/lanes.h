#pragma once
// The vectors of the fast kernel: kLanes consecutive internal steps of one
// value, and the few operations on them that the plain operators do not
// give (loads and stores at any alignment, splats, widening, lane tests).
// One AVX2 register per vector on the AVX2 form; elsewhere one 128-bit
// register of 4 lanes, so that a stage's eight runs stay in registers.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/kernel/target.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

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

VR_INLINE VecF selectLanes(VecI mask, VecF a, VecF b) {  // mask ? a : b
  return reinterpret_cast<VecF>((reinterpret_cast<VecI>(a) & mask) |
                                (reinterpret_cast<VecI>(b) & ~mask));
}
VR_INLINE VecF keepLanes(VecI mask, VecF a) {  // mask ? a : +0
  return reinterpret_cast<VecF>(reinterpret_cast<VecI>(a) & mask);
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
