#pragma once
// The two generators over a run of host samples, without their one-sample
// recursion.
//
// The left generator takes one step per host sample, so its states are its
// orbit: the states 0, 1, 2, ... steps on from where it stands. The right one
// takes one or two steps of its own orbit per host sample, the second when
// its first step lands within 2^30 of the left state: it walks along its
// orbit. Both orbits are computed ahead as vectors (the xorshift step is
// linear over bits, so the state 16 k steps on is a fixed linear map of the
// state, applied by table, and four lanes run four parts of an orbit side by
// side); the walk is then an index that moves by one or two per host sample:
// a load, a subtraction and a compare with carry, a chain of a few cycles
// where the generators' own recursion takes thirteen. Where a pass steps
// them one host sample at a time, both run as lanes of one vector.
#include <cstdint>
#include <cstring>

#include "engine/generator.h"
#include "engine/kernel/target.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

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

constexpr int32_t kOrbitPart = 16;                 // steps per lane and block
constexpr int32_t kOrbitBlockL = 4 * kOrbitPart;   // left: one vector of 4 lanes
constexpr int32_t kOrbitBlockR = 8 * kOrbitPart;   // right: two vectors

// columns[b][s]: the state 16 s steps on from the state with bit b alone;
// nibbles[i][v][s] the same from the state v << 4 i (xor of columns).
struct OrbitJumps {
  uint32_t nibbles[8][16][8];
};

constexpr OrbitJumps makeOrbitJumps() {
  uint32_t columns[32][8] = {};
  for (int32_t b = 0; b < 32; ++b) {
    uint32_t x = uint32_t{1} << b;
    for (int32_t s = 0; s < 8; ++s) {
      columns[b][s] = x;
      for (int32_t k = 0; k < kOrbitPart; ++k) x = xorshiftStep(x);
    }
  }
  OrbitJumps j{};
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t v = 0; v < 16; ++v)
      for (int32_t s = 0; s < 8; ++s) {
        uint32_t y = 0;
        for (int32_t bit = 0; bit < 4; ++bit)
          if (v & (1 << bit)) y ^= columns[4 * i + bit][s];
        j.nibbles[i][v][s] = y;
      }
  return j;
}

inline constexpr OrbitJumps kOrbitJumps = makeOrbitJumps();

// Lanes first .. first + 3 of the jump table for x: the states 16 s steps on.
VR_INLINE GenPair orbitLanes(uint32_t x, int32_t first) {
  GenPair v = {0, 0, 0, 0};
  for (int32_t i = 0; i < 8; ++i) {
    GenPair e;
    std::memcpy(&e, &kOrbitJumps.nibbles[i][(x >> (4 * i)) & 15][first], sizeof e);
    v ^= e;
  }
  return v;
}

// Four steps of the lanes of v, stored as the states t .. t + 3 of each of
// the four parts of out (part s at out + s * kOrbitPart); v moves on.
VR_INLINE void orbitSteps4(GenPair& v, uint32_t* out, int32_t t) {
  const GenPair r0 = v;
  const GenPair r1 = xorshiftPair(r0);
  const GenPair r2 = xorshiftPair(r1);
  const GenPair r3 = xorshiftPair(r2);
  v = xorshiftPair(r3);
  const GenPair a0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
  const GenPair a1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
  const GenPair a2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
  const GenPair a3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  const GenPair s0 = __builtin_shufflevector(a0, a2, 0, 1, 4, 5);
  const GenPair s1 = __builtin_shufflevector(a0, a2, 2, 3, 6, 7);
  const GenPair s2 = __builtin_shufflevector(a1, a3, 0, 1, 4, 5);
  const GenPair s3 = __builtin_shufflevector(a1, a3, 2, 3, 6, 7);
  std::memcpy(out + t, &s0, sizeof s0);
  std::memcpy(out + kOrbitPart + t, &s1, sizeof s1);
  std::memcpy(out + 2 * kOrbitPart + t, &s2, sizeof s2);
  std::memcpy(out + 3 * kOrbitPart + t, &s3, sizeof s3);
}

// left[j] = the state j steps on from l for j < countL, right[j] likewise
// from r for j < countR; whole blocks are written (up to kOrbitBlockL and
// kOrbitBlockR - 1 states beyond the counts). The three vector chains of a
// round (one left, two right) are independent.
VR_INLINE void orbitsOf(uint32_t l, uint32_t* left, int32_t countL, uint32_t r, uint32_t* right,
                        int32_t countR) {
  int32_t bl = 0, br = 0;
  while (bl < countL || br < countR) {
    const bool doL = bl < countL, doR = br < countR;
    GenPair vl = {}, vr0 = {}, vr1 = {};
    if (doL) vl = orbitLanes(l, 0);
    if (doR) {
      vr0 = orbitLanes(r, 0);
      vr1 = orbitLanes(r, 4);
    }
    for (int32_t t = 0; t < kOrbitPart; t += 4) {
      if (doL) orbitSteps4(vl, left + bl, t);
      if (doR) {
        orbitSteps4(vr0, right + br, t);
        orbitSteps4(vr1, right + br + 4 * kOrbitPart, t);
      }
    }
    if (doL) {
      l = vl[3];  // lane 3 ends 64 steps on: the next block's start
      bl += kOrbitBlockL;
    }
    if (doR) {
      r = vr1[3];  // 128 steps on
      br += kOrbitBlockR;
    }
  }
}

// Storage a run of n host samples needs: the left orbit holds the states
// before each host sample and after the last (n + 1), the right one the
// states the walk can reach and the one it looks at beyond (2 n + 2).
constexpr int32_t orbitCellsL(int32_t n) {
  return (n + 1 + kOrbitBlockL - 1) / kOrbitBlockL * kOrbitBlockL;
}
constexpr int32_t orbitCellsR(int32_t n) {
  return (2 * n + 2 + kOrbitBlockR - 1) / kOrbitBlockR * kOrbitBlockR;
}

// The right generator's walk over host samples h = done .. count - 1:
// left[h + 1] is the left state after host sample h, orbit the right orbit
// from the run's first state; writes right[h + 1], the right state after h.
struct GenWalk {
  const uint32_t* left = nullptr;
  const uint32_t* orbit = nullptr;
  uint32_t* right = nullptr;
  uintptr_t at = 0;  // the right state's place in its orbit
  int32_t done = 0;
  int32_t count = 0;

  VR_INLINE void step() {
    // Close when the first step lands in (l - 2^30, l + 2^30): its distance
    // above l - 2^30 + 1 is below 2^31 - 1. The carry of the compare adds
    // the second step.
    const uint32_t t = orbit[at + 1] - (left[done + 1] - 0x3FFFFFFFu);
#if VR_X86
    __asm__("cmpl %[limit], %[t]\n\tadc $1, %[at]"
            : [at] "+r"(at)
            : [t] "r"(t), [limit] "i"(0x7FFFFFFF)
            : "cc");
#else
    at += 1 + static_cast<uintptr_t>(t < 0x7FFFFFFFu);
#endif
    right[done + 1] = orbit[at];
    ++done;
  }
  VR_INLINE void finish() {
    while (done < count) step();
  }
};

// The walk as a job riding along the network's loops (whose own chains leave
// the integer units idle): one host sample per step of the serial loop,
// perVector per vector of steps in each of the two vector loops (above
// 48 kHz, where a chunk's steps span more host samples than steps).
struct WalkJob {
  GenWalk walk;
  int32_t perVector = 0;
};

struct WalkRide {
  GenWalk w;
  int32_t end, per;
  VR_INLINE void advance() {
    for (int32_t q = 0; q < per; ++q)
      if (w.done < end) w.step();
  }
  VR_INLINE void finish(WalkJob& job) const { job.walk = w; }
};

VR_INLINE WalkRide walkRide(const WalkJob& job, int32_t share, int32_t per) {
  const GenWalk& w = job.walk;
  return {w, w.count - w.done < share ? w.count : w.done + share, per};
}
VR_INLINE WalkRide serialRide(const WalkJob& job, int32_t n) { return walkRide(job, n, 1); }
VR_INLINE WalkRide vectorRide(const WalkJob& job, int32_t vectors) {
  return walkRide(job, vectors * job.perVector, job.perVector);
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
