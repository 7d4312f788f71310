/*
 * Translates between parameter values, the 0..1 travel of a control and the text shown beside it.
 * Parameters with a few steps snap to them, the others move continuously; controlSteps decides
 * which, and the travel and notch functions follow it. Texts for walls, diffusers and predelay
 * come from computeBlockSettings, so they show what the engine runs rather than the raw value.
 * Nothing here keeps state.
 */
#include "editor/controls.h"

#include <cmath>

#include "core/parameter_table.h"
#include "core/tail_length.h"
#include "engine/block_settings.h"

namespace vantorelle::editor {
namespace {

// Indexed by parameter number, so the order must follow the parameter table.
constexpr const char* kTitles[kNumParameters] = {
    "Decay (RT60)", "Furnish", "Solid walls", "Reflective walls", "Predelay", "Dry/Wet", "Distance"};

float clampTravel(float t) { return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; }  // NaN: 0

// The step a value runs as, within 0..steps - 1.
int32_t stepOf(int32_t index, float value, int32_t steps) {
  const int32_t k = kParameters[index].step(value);
  return k < 0 ? 0 : k > steps - 1 ? steps - 1 : k;
}

// The other parameters stay at their defaults, so read from the result just what this one decides.
ParameterValues withValue(int32_t index, float value) {
  ParameterValues p = kDefaultValues;
  setParameterValue(p, index, value);
  return p;
}

// How many of the four a count from 0 to 4 leaves out: the count treats
// elements count..3.
int32_t fromCount(int32_t count) { return count >= 0 && count <= 4 ? 4 - count : 0; }

}  // namespace

const char* controlTitle(int32_t index) { return isParameterIndex(index) ? kTitles[index] : ""; }

// 0 stands for a continuous control, and also for an unknown index; otherwise the result is 2 to
// 16, so steps - 1 can be divided by.
int32_t controlSteps(int32_t index) {
  if (!isParameterIndex(index)) return 0;
  const int32_t top = kParameters[index].maxStep;
  return top > 0 && top < 16 ? top + 1 : 0;
}

float travelOf(int32_t index, float value) {
  const int32_t steps = controlSteps(index);
  if (steps == 0) return clampTravel(value);
  if (value != value) return 0.0f;
  // Steps are spread evenly: step 3 of 5 (counted from 0) sits at 3 / 4 = 0.75.
  return static_cast<float>(stepOf(index, value, steps)) / static_cast<float>(steps - 1);
}

float valueAtTravel(int32_t index, float travel) {
  travel = clampTravel(travel);
  const int32_t steps = controlSteps(index);
  if (steps == 0) return travel;
  // Rounds to the nearest step: travel 0.6 with 5 steps gives floor(2.4 + 0.5) = 2.
  const int32_t k = static_cast<int32_t>(std::floor(travel * static_cast<float>(steps - 1) + 0.5f));
  return smallestValueForStep(index, k);
}

// On a stepped control a notch is one whole step and `fine` has no effect. NaN starts from the
// bottom in both cases.
float valueAfterNotches(int32_t index, float value, int32_t notches, bool fine) {
  const int32_t steps = controlSteps(index);
  if (steps > 0) {
    const int32_t k = value == value ? stepOf(index, value, steps) : 0;
    return smallestValueForStep(index, k + notches);  // clamped to the steps
  }
  const float start = clampTravel(value);
  return clampTravel(start + static_cast<float>(notches) * (fine ? 0.001f : 0.01f));
}

std::string fixed(double value, int decimals) {
  if (value != value) return "-";
  double scale = 1.0;
  for (int i = 0; i < decimals; ++i) scale *= 10.0;
  const double scaled = std::fabs(value) * scale;
  // Keeps llround within its range and catches infinity too.
  if (!(scaled < 9e15)) return value < 0 ? "-huge" : "huge";
  const long long n = std::llround(scaled);
  std::string digits = std::to_string(n);
  // Pads so that a digit remains before the point: 0.05 with 2 decimals is "5", then "005", then
  // "0.05".
  if (static_cast<int>(digits.size()) <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  if (decimals > 0) digits.insert(digits.size() - decimals, ".");
  // No sign on a value that rounds to zero: -0.001 with 2 decimals is "0.00".
  return (value < 0 && n != 0 ? "-" : "") + digits;
}

double predelayMilliseconds(float predelay, double hostRate) {
  const float rate = static_cast<float>(hostRate);
  const BlockSettings s = computeBlockSettings(withValue(kParamPredelay, predelay), rate);
  const int32_t perStep = hostSamplesPerStep(s.subPhaseStep);
  // The length counts internal steps: at 2 host samples per step and 96 kHz, 4800 steps are 9600
  // samples or 100 ms.
  return static_cast<double>(s.predelayLength) * perStep / static_cast<double>(rate) * 1000.0;
}

double distanceStages(float distance) {
  const float q = distance * 7.28f;
  return static_cast<double>(q * q);
}

std::string decayText(double t30) {
  // Written as a negation so that NaN reads "endless" as well as zero and below.
  if (!(t30 > 0.0)) return "endless";
  return fixed(t30, t30 < 10.0 ? 2 : 1) + " s";
}

std::string unitText(int32_t index, float value, double hostRate) {
  const BlockSettings s = computeBlockSettings(withValue(index, value), static_cast<float>(hostRate));
  switch (index) {
    case kParamFurnish:
      return std::to_string(fromCount(static_cast<int32_t>(s.furnishThreshold))) + " of 4 diffuse";
    case kParamSolidWall:
      return std::to_string(fromCount(s.solidCount)) + " of 4 paths";
    case kParamReflectWall:
      return std::to_string(fromCount(s.reflectCount)) + " of 4 paths";
    case kParamPredelay: {
      const double ms = predelayMilliseconds(value, hostRate);
      return fixed(ms, ms < 100.0 ? 1 : 0) + " ms";
    }
    case kParamDryWet: {
      const double percent = static_cast<double>(value) * 100.0;
      const std::string one = fixed(percent, 1);
      // Turns "50.0" into "50". The size test comes first because NaN yields "-", too short for
      // size() - 2.
      const bool whole = one.size() > 2 && one.compare(one.size() - 2, 2, ".0") == 0;
      return (whole ? one.substr(0, one.size() - 2) : one) + " % wet";
    }
    case kParamDistance: {
      if (!(value > 0.0f)) return "none";
      const double stages = distanceStages(value);
      const std::string text = fixed(stages, 1);
      // Chosen by the rounded text, so 0.96 reads "1.0 stage".
      return text + (text == "1.0" ? " stage" : " stages");
    }
    default:
      return "";
  }
}

}  // namespace vantorelle::editor
