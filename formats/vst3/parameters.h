#pragma once
// The seven parameters as a VST 3 host sees them: ids 0 to 6 in the VST 2.4
// order, the normalised value equal to the VST 2.4 parameter value (rounded
// to float), the same display texts and text input as every other format.
// [any-thread], no allocation.
#include <cstdint>

#include "core/parameter_table.h"
#include "formats/vst3/abi.h"

namespace vantorelle::vst3shell {

// The step count a host is told: the parameter's largest step where its
// plain value is the step (the host's discrete value k / maxStep then runs
// in the engine as step k), else 0 (continuous). RT60 and the three counts
// qualify; the predelay (its steps grow with the square of the value) does
// not.
constexpr int32_t declaredStepCount(int32_t index) {
  const ParameterInfo& p = kParameters[index];
  return p.plain == PlainForm::Step ? p.maxStep : 0;
}

constexpr bool isParameterId(vst3::ParamID id) { return id < static_cast<uint32_t>(kNumParameters); }

// A normalised value from the host as the value the engine runs: clamped to
// 0..1 and rounded to float. False for a NaN, which is not a value.
bool toParameterValue(double normalized, float& value);

// The plain value (what hosts that show plain values display), as the
// parameter table gives it. NaN counts as 0.
double normalizedToPlain(int32_t index, double normalized);
double plainToNormalized(int32_t index, double plain);

void fillParameterInfo(int32_t index, vst3::ParameterInfo& info);

// The display text of a value of parameter `index` in UTF-16.
void displayText(int32_t index, float value, vst3::String128 text);

// Reads a text a user typed (UTF-16, at most 128 code units read); false
// for anything but ASCII that the core's reader takes.
bool parseText(int32_t index, const vst3::TChar* text, float& value);

// ASCII or UTF-8 text into a zero-terminated UTF-16 buffer of `size` units
// (bytes above 0x7F become '?': our texts are ASCII).
void copyToUtf16(const char* src, vst3::char16* dst, int32_t size);
// Bounded copy into an 8-bit field of `size` bytes, zero-filled.
void copyToField(const char* src, char* dst, int32_t size);

}  // namespace vantorelle::vst3shell
