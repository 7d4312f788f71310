#pragma once
// Mix and distance: the wet/dry mix of one vector of steps (from the final
// mix's tap sums), the one-pole smoothing one step at a time, the fractional
// blend as vectors, and the distance chain (distance_chain.h) over whole
// runs. In the double path (Value double) the mix and smoothing are carried
// unrounded and only what is stored is rounded. Cost per step and channel:
// about 8 operations, and 2 per chain stage.
#include <cstdint>
#include <type_traits>

#include "engine/block_settings.h"
#include "engine/kernel/distance_chain.h"
#include "engine/kernel/lanes.h"
#include "engine/kernel/scratch.h"
#include "engine/reverb_state.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// The mix of one vector of steps of a channel: wet sum `sum`, guarded input
// in (float) or dry (double path), wet gain g and dry factor 1 - g. mix
// gets it rounded, dryMix as carried.
template <typename Value>
VR_INLINE void wetDryMix(VecF sum, const float* in, const double* dry, float g, double dryFactor,
                         float* mix, Value* dryMix) {
  if constexpr (std::is_same_v<Value, float>) {
    const VecF wl = (sum * splat(0.0625f)) * splat(g);
    storeF(mix, narrow(widen(wl) + widen(loadF(in)) * splatD(dryFactor)));
  } else {
    const VecD m = (widen(sum) * splatD(0.0625)) * splatD(static_cast<double>(g)) +
                   loadD(dry) * splatD(dryFactor);
    storeF(mix, narrow(m));
    storeD(dryMix, m);
  }
}

// One step of the smoothing of a channel: sm the stored memory; returns the
// average as carried (float, or the unrounded double).
template <typename Value>
VR_INLINE Value smoothStep(float& sm, float mix, Value dryMix) {
  if constexpr (std::is_same_v<Value, float>) {
    sm = (mix + sm) * 0.5f;
    return sm;
  } else {
    const double a = (static_cast<double>(sm) + dryMix) * 0.5;
    sm = static_cast<float>(a);
    return a;
  }
}

// The blend (1 - f) mix + f smooth of one vector of steps: the chain's input.
template <typename Value>
VR_INLINE void blendVector(const float* mix, const Value* smooth, float f, Value* out) {
  const VecF kept = splat(1.0f - f) * loadF(mix);
  if constexpr (std::is_same_v<Value, float>)
    storeF(out, kept + loadF(smooth) * splat(f));
  else
    storeD(out, widen(kept) + splatD(static_cast<double>(f)) * loadD(smooth));
}

// A chain that grows takes its new stages' memories (and those above) from
// the first value that enters it.
template <typename Value>
VR_INLINE void growDistanceChain(ReverbState& st, const BlockSettings& s, Value firstL, Value firstR) {
  if (st.distanceFill >= s.distanceWhole) return;
  for (int32_t j = st.distanceFill; j < kDistanceCells; ++j) {
    st.distanceL[j] = static_cast<float>(firstL);
    st.distanceR[j] = static_cast<float>(firstR);
  }
  st.distanceFill = s.distanceWhole;
}

// The chain over n steps of both channels in place (it feeds nothing back
// into the network, so it can run over several chunks at once, which
// spreads the filling and draining of its wavefront over more steps), then
// the new internal outputs as floats.
template <typename Value>
VR_INLINE void runChainSteps(ReverbState& st, const BlockSettings& s, Value* const* blend,
                             int32_t n, float* const* out) {
  growDistanceChain(st, s, blend[0][0], blend[1][0]);
  if (s.distanceWhole > 0 && s.distanceWhole <= kDistanceCells)
    runDistanceChain<Value>(st.distanceL, st.distanceR, s.distanceWhole, blend[0], blend[1], n);
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 0; j < n; ++j) out[c][j] = static_cast<float>(blend[c][j]);
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
