#pragma once
// The texts hosts show for parameter values, in the formats every build
// writes (the VST 2.4 display formats). [any-thread], no allocation.
#include <cstdint>

namespace vantorelle {

// Bounded copy: at most maxLen characters of src, the rest of the first
// maxLen bytes zero, and a zero byte at position maxLen (maxLen + 1 bytes
// are written).
void boundedCopy(char* dst, const char* src, int32_t maxLen);

// "Huge!" from 100000000 up, otherwise an optional "-" and the decimal
// digits; cut to maxLen characters.
void formatInteger(int32_t value, char* text, int32_t maxLen);

// Integer part, ".", then fraction digits (cut off, not rounded) up to
// maxLen characters; "Huge!" for large magnitudes, "NaN" for a NaN.
void formatDecimal(float value, char* text, int32_t maxLen);

}  // namespace vantorelle
