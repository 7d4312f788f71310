#pragma once
#include <cstdint>

#include "parameters.h"

namespace vantorelle {

// Working values derived once per block from the parameters and the rate.
struct BlockSettings {
  float subPhaseStep;
  float feedbackGain;          // by the RT60 step
  float diffuserGain[4];       // gain of feedback element k into diffuser k + 1
  int64_t furnishThreshold;    // line k diffuses when furnishThreshold <= 4 - k
  int32_t solidCount;          // solid-wall filter treats elements solidCount..3
  int32_t reflectCount;        // reflective averaging treats elements reflectCount..3
  int32_t predelayLength;      // 0..kPredelayMaxLength
  int32_t distanceWhole;       // whole chain stages (none run above 52)
  float distanceFraction;
  float wetGain;               // dryWet as stored
};

// Gain used at RT60 step 0 for feedback elements that only the solid-wall
// filter treats: its treble gain 48/47 times this stays at most 1.
constexpr float kUnityLoopSolidGain = static_cast<float>(47.0 / 768.0);

BlockSettings computeBlockSettings(const ParameterValues& params, float sampleRate);

}  // namespace vantorelle
