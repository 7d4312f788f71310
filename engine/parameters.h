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

// The seven parameter values as the host set them (0..1 expected, not
// enforced). A new instance's values are the plug-in's business: the
// parameter table's defaults (core/parameter_table.h, kDefaultValues).
struct ParameterValues {
  float rt60;
  float furnish;
  float solidWall;
  float reflectWall;
  float predelay;
  float dryWet;
  float distance;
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
