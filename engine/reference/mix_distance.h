#pragma once
// Mix and distance of one channel: the wet sum of the last stage scaled by
// 1/16 and "Dry/Wet", mixed with the dry input; a one-pole smoothing of the
// mix blended in by the distance fraction; then the distance chain, up to 52
// half-averaging stages run from the highest cell in use down to cell 0.
// The float form takes the dry term in double; the double form (the double
// path) carries every value unrounded and rounds only what it stores.
// Cost per step and channel: about 10 operations and 2 per chain stage.
#include <cstdint>

#include "engine/block_settings.h"

namespace vantorelle::reference {

// The mix (stored in `mix`), the smoothing (in `smooth`) and the blend that
// enters the chain.
float mixAndBlend(const float tap[4], float input, float& mix, float& smooth, const BlockSettings& s);
double mixAndBlend(const float tap[4], double input, float& mix, float& smooth, const BlockSettings& s);

// A chain growing beyond `fill` (the longest used so far) sets its cells
// from fill on to the blend.
void growChain(float* chain, int32_t fill, const BlockSettings& s, float blend);

// The chain's distanceWhole stages (none above 52) on the blend: the output.
float runChain(float* chain, const BlockSettings& s, float blend);
double runChain(float* chain, const BlockSettings& s, double blend);

// All of it: the channel's new internal output.
template <typename Value>
Value mixAndDistance(const float tap[4], Value input, float& mix, float& smooth, float* chain,
                     int32_t fill, const BlockSettings& s) {
  const Value blend = mixAndBlend(tap, input, mix, smooth, s);
  growChain(chain, fill, s, static_cast<float>(blend));
  return runChain(chain, s, blend);
}

}  // namespace vantorelle::reference
