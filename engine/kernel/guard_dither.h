#pragma once
// The host-rate work of a run of host samples, as vectors where the samples
// are consecutive: the denormal guard of the inputs (from the generator
// states before each sample), the linear interpolation of the internal
// outputs and the dither (from the states after each). The dither adds noise
// far below a sample's last place, so only an exact zero changes: it leaves
// as the noise at exponent 0. Cost per host sample and channel: a few
// operations.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/generator.h"
#include "engine/kernel/generators.h"
#include "engine/kernel/lanes.h"
#include "engine/kernel/scratch.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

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

// The guard of the host sample of step k alone (its inputs, the generator
// states before it); the float guard value is the double one rounded.
template <typename Sample>
VR_INLINE void guardStep(Scratch& sc, int32_t k, Sample inL, Sample inR, uint32_t stateL,
                         uint32_t stateR) {
  const double xl = static_cast<double>(inL);
  const double xr = static_cast<double>(inR);
  const double gl = std::fabs(xl) < kGuardThreshold ? guardValue(stateL) : xl;
  const double gr = std::fabs(xr) < kGuardThreshold ? guardValue(stateR) : xr;
  sc.in[0][k] = static_cast<float>(gl);
  sc.in[1][k] = static_cast<float>(gr);
  if constexpr (!std::is_same_v<Sample, float>) {
    sc.dry[0][k] = gl;
    sc.dry[1][k] = gr;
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

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
