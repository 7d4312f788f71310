#pragma once
// The seven parameters as every format presents them: one row each, read by
// the displays, the format descriptions (ports, parameter lists) and the
// engine's working values alike.
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle {

// A null step means the display is the decimal text of the value; otherwise
// it is the integer text of step(value), which runs from 0 to maxStep for
// values in 0..1 and is the integer the engine works with.
struct ParameterInfo {
  ParameterIndex index;
  const char* name;    // the VST 2.4 name, at most 7 characters
  const char* symbol;  // an identifier for formats that need one (LV2, web)
  float defaultValue;
  int32_t (*step)(float value);
  int32_t maxStep;  // 0 for a continuous parameter
};

inline constexpr ParameterInfo kParameters[kNumParameters] = {
    {kParamRT60, "RT60", "rt60", 0.65f, rt60Step, 9},
    {kParamFurnish, "Furnish", "furnish", 0.75f, quarterStep, 4},
    {kParamSolidWall, "SolidWl", "solidWall", 0.75f, quarterStep, 4},
    {kParamReflectWall, "ReflcWl", "reflectWall", 0.75f, quarterStep, 4},
    {kParamPredelay, "Predlay", "predelay", 0.54f, predelaySteps, 4096},
    {kParamDryWet, "Dry/Wet", "dryWet", 0.5f, nullptr, 0},
    {kParamDistance, "Distnce", "distance", 0.0f, nullptr, 0},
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

// The parameter values as the engine reads them, indexed.
float parameterValue(const ParameterValues& values, int32_t index);
void setParameterValue(ParameterValues& values, int32_t index, float value);

}  // namespace vantorelle
