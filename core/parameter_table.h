#pragma once
// The seven parameters as every format presents them: one row each, read by
// the displays, the format descriptions (ports, parameter lists) and the
// engine's working values alike.
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle {

// The plain value of a parameter: what a host that shows plain values (VST
// 3) shows for it.
enum class PlainForm {
  Value,         // the value itself
  Step,          // its step, the step's values evenly spaced: step k at k / maxStep
  ScaledSquare,  // (value * plainScale)^2: the predelay in internal steps
};

// A null step means the display is the decimal text of the value; otherwise
// it is the integer text of step(value), which runs from 0 to maxStep for
// values in 0..1 and is the integer the engine works with.
struct ParameterInfo {
  ParameterIndex index;
  const char* name;    // the VST 2.4 name, at most 7 characters
  const char* symbol;  // an identifier for formats that need one (LV2, web)
  float defaultValue;  // what a new instance holds, in every format
  int32_t (*step)(float value);
  int32_t maxStep;  // 0 for a continuous parameter
  PlainForm plain;
  double plainScale;  // for ScaledSquare
};

inline constexpr ParameterInfo kParameters[kNumParameters] = {
    {kParamRT60, "RT60", "rt60", 0.65f, rt60Step, 9, PlainForm::Step, 0.0},
    {kParamFurnish, "Furnish", "furnish", 0.75f, quarterStep, 4, PlainForm::Step, 0.0},
    {kParamSolidWall, "SolidWl", "solidWall", 0.75f, quarterStep, 4, PlainForm::Step, 0.0},
    {kParamReflectWall, "ReflcWl", "reflectWall", 0.75f, quarterStep, 4, PlainForm::Step, 0.0},
    {kParamPredelay, "Predlay", "predelay", 0.54f, predelaySteps, 4096, PlainForm::ScaledSquare,
     64.0},
    {kParamDryWet, "Dry/Wet", "dryWet", 0.5f, nullptr, 0, PlainForm::Value, 0.0},
    {kParamDistance, "Distnce", "distance", 0.0f, nullptr, 0, PlainForm::Value, 0.0},
};

// A Step row's steps must lie evenly: the value k / maxStep runs as step k.
// (A stepped row is one with a largest step above 0.)
constexpr bool hasEvenSteps(const ParameterInfo& p) {
  if (p.maxStep <= 0) return false;
  for (int32_t k = 0; k <= p.maxStep; ++k)
    if (p.step(static_cast<float>(static_cast<double>(k) / p.maxStep)) != k) return false;
  return true;
}
constexpr bool plainFormsHold() {
  for (const ParameterInfo& p : kParameters)
    if (p.plain == PlainForm::Step && !hasEvenSteps(p)) return false;
  return true;
}
static_assert(plainFormsHold(), "a parameter's plain value is its step only where steps are even");

// The values of a new instance, from the table.
inline constexpr ParameterValues kDefaultValues = {
    kParameters[kParamRT60].defaultValue,     kParameters[kParamFurnish].defaultValue,
    kParameters[kParamSolidWall].defaultValue, kParameters[kParamReflectWall].defaultValue,
    kParameters[kParamPredelay].defaultValue, kParameters[kParamDryWet].defaultValue,
    kParameters[kParamDistance].defaultValue,
};

inline constexpr int32_t kDisplayLength = 8;  // characters of a display text

constexpr bool isParameterIndex(int32_t index) { return index >= 0 && index < kNumParameters; }

// The display text of a value of parameter `index` (which must be in range),
// at most kDisplayLength characters and a zero byte.
void formatParameterDisplay(int32_t index, float value, char (&text)[kDisplayLength + 1]);

// The smallest value in 0..1 whose step is k (k clamped to 0..maxStep), for
// a stepped parameter. Every value from there to the next step's start
// shows, and runs, as k.
float smallestValueForStep(int32_t index, int32_t k);

// Reads a text a user typed for parameter `index`: an integer for a stepped
// parameter (clamped to 0..maxStep; the value is the smallest that shows
// it), a decimal number for a continuous one (clamped to 0..1; the smallest
// float not below it, so that the display shows what was typed). Leading and
// trailing blanks are allowed; false for anything else, value untouched.
bool parseParameterText(int32_t index, const char* text, float& value);

// The plain value of a value in 0..1 of parameter `index` (in range).
double plainValue(int32_t index, float value);
// The value in 0..1 whose plain value is `plain` (not a NaN): for a step,
// the nearest step's k / maxStep.
double valueOfPlain(int32_t index, double plain);

// The parameter values as the engine reads them, indexed.
float parameterValue(const ParameterValues& values, int32_t index);
void setParameterValue(ParameterValues& values, int32_t index, float value);

}  // namespace vantorelle
