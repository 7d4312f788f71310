#pragma once
// The seven controls as a musician reads them: a readable title, where a
// value sits on the control's travel, how drags and wheel notches move it,
// and what the value means in seconds, milliseconds, percent or stages.
// Values are the parameters' 0..1 values, as every format's host sees them.
// Pure functions, [any-thread].
#include <cstdint>
#include <string>

#include "engine/parameters.h"

namespace vantorelle::editor {

// The title shown above the control.
const char* controlTitle(int32_t index);

// The number of steps a stepped control snaps to (RT60: 10, the counts: 5),
// 0 for a continuous one. Predlay's 4097 lengths count as continuous.
int32_t controlSteps(int32_t index);

// Where a value sits on the travel from 0 to 1: a stepped control's step
// over its last step, a continuous control's value (clamped to 0..1; NaN 0).
float travelOf(int32_t index, float value);

// The value at a travel position (clamped to 0..1): for a stepped control
// the smallest value that runs as the nearest step.
float valueAtTravel(int32_t index, float travel);

// The value after `notches` wheel notches (up is positive): a step each for
// a stepped control, a hundredth of the range each for a continuous one
// (a thousandth when fine).
float valueAfterNotches(int32_t index, float value, int32_t notches, bool fine);

// Travel per pixel of vertical drag at scale 1; ten times finer when fine.
inline constexpr float kDragTravelPerPixel = 1.0f / 200.0f;
inline constexpr float kFineDragFactor = 0.1f;

// What the musician reads under each control that needs no measurement:
// "24.9 ms", "50 % wet", "3 of 4 diffuse", "1 of 4 paths", "13.2 stages".
// RT60's decay comes from the decay picture (decayText). hostRate is the
// host's sample rate in Hz.
std::string unitText(int32_t index, float value, double hostRate);

// The decay under RT60: T30 seconds as "0.80 s" or "12.4 s"; "endless" when
// the level never fell 35 dB (t30 below 0).
std::string decayText(double t30);

// The predelay in milliseconds at a host rate: the predelay line's length in
// internal steps, each one or more host samples long.
double predelayMilliseconds(float predelay, double hostRate);

// The distance smoother's stages, whole and fractional (0 to just under 53).
double distanceStages(float distance);

// A number with `decimals` fraction digits, rounded half away from zero,
// the same text on every platform; "-" for a NaN.
std::string fixed(double value, int decimals);

}  // namespace vantorelle::editor
