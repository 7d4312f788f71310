#include "engine/block_settings.h"
#include "engine/reverb_state.h"

#include <algorithm>

namespace vantorelle {

BlockSettings computeBlockSettings(const ParameterValues& params, float sampleRate) {
  BlockSettings s{};
  s.subPhaseStep =
      static_cast<float>(1.0 / (static_cast<double>(sampleRate) * 2.0833333333333333e-05));

  const int32_t n = rt60Step(params.rt60);
  s.feedbackGain = 0.0625f - static_cast<float>(n) * 0.003125f;

  s.furnishThreshold = 4 - static_cast<int64_t>(quarterStep(params.furnish));
  s.solidCount = quarterStep(params.solidWall);
  s.reflectCount = quarterStep(params.reflectWall);
  s.predelayLength = std::min(predelaySteps(params.predelay), kPredelayMaxLength);

  const float q = params.distance * 7.28f;
  const float square = q * q;
  s.distanceWhole = truncateToInt32(square);
  s.distanceFraction = square - static_cast<float>(s.distanceWhole);
  s.wetGain = params.dryWet;

  // At step 0 the loop gain is exactly 1; an element that the solid-wall
  // filter lifts (48/47 in the treble) without the averaging taming it would
  // grow without bound, so it enters the diffuser with a gain of 47/768.
  for (int32_t k = 0; k < 4; ++k) {
    const bool solidTreats = s.solidCount >= 0 && s.solidCount <= 3 && k >= s.solidCount;
    const bool reflectTreats = s.reflectCount >= 0 && s.reflectCount <= 3 && k >= s.reflectCount;
    s.diffuserGain[k] = (n == 0 && solidTreats && !reflectTreats) ? kUnityLoopSolidGain
                                                                  : s.feedbackGain;
  }
  return s;
}

}  // namespace vantorelle
