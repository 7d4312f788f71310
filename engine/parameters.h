#pragma once
#include <cstdint>

#include "truncate.h"

namespace vantorelle {

enum ParameterIndex : int32_t {
  kParamRT60 = 0,
  kParamFurnish,
  kParamSolidWall,
  kParamReflectWall,
  kParamPredelay,
  kParamDryWet,
  kParamDistance,
  kNumParameters
};

// The seven parameter values as the host set them (0..1 expected, not enforced).
struct ParameterValues {
  float rt60 = 0.65f;
  float furnish = 0.75f;
  float solidWall = 0.75f;
  float reflectWall = 0.75f;
  float predelay = 0.54f;
  float dryWet = 0.5f;
  float distance = 0.0f;
};

// The integer steps behind the displays and the working values; both read
// these so that what the host shows is what the engine runs.
constexpr int32_t rt60Step(float rt60) { return truncateToInt32(static_cast<double>(rt60) * 9.99); }
constexpr int32_t quarterStep(float value) { return truncateToInt32(static_cast<double>(value) * 4.99); }
constexpr int32_t predelaySteps(float predelay) {
  const double p = static_cast<double>(predelay) * 64.0;
  return truncateToInt32(p * p);
}

}  // namespace vantorelle
