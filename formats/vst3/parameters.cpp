/*
 * Translates between the core's parameter table and what a VST 3 host passes: doubles, UTF-16
 * texts and fixed-size fields. Normalised values from the host are clamped and narrowed to float
 * before the table sees them, and typed text is reduced to ASCII before the core reads it. The two
 * copy functions at the end also fill the class and bus texts elsewhere in this format.
 */
#include "formats/vst3/parameters.h"

#include <cmath>

namespace vantorelle::vst3shell {

bool toParameterValue(double normalized, float& value) {
  // A NaN fails both comparisons below and would slip through the clamp. value is left untouched.
  if (std::isnan(normalized)) return false;
  value = static_cast<float>(normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized);
  return true;
}

double normalizedToPlain(int32_t index, double normalized) {
  float v = 0.0f;
  if (!isParameterIndex(index) || !toParameterValue(normalized, v)) return 0.0;
  return plainValue(index, v);
}

double plainToNormalized(int32_t index, double plain) {
  if (!isParameterIndex(index) || std::isnan(plain)) return 0.0;
  return valueOfPlain(index, plain);
}

// index is not checked here: the caller must pass 0 to kNumParameters - 1.
void fillParameterInfo(int32_t index, vst3::ParameterInfo& info) {
  info = {};
  const ParameterInfo& p = kParameters[index];
  info.id = static_cast<vst3::ParamID>(index);
  copyToUtf16(p.name, info.title, 128);
  copyToUtf16(p.name, info.shortTitle, 128);
  copyToUtf16("", info.units, 128);  // labels are empty: the texts carry the unit
  info.stepCount = declaredStepCount(index);
  info.defaultNormalizedValue = p.defaultValue;
  info.unitId = vst3::kRootUnitId;
  info.flags = vst3::kCanAutomate;
}

void displayText(int32_t index, float value, vst3::String128 text) {
  char ascii[kDisplayLength + 1];
  formatParameterDisplay(index, value, ascii);
  copyToUtf16(ascii, text, 128);
}

bool parseText(int32_t index, const vst3::TChar* text, float& value) {
  if (!text || !isParameterIndex(index)) return false;
  char ascii[128];
  for (int32_t i = 0;; ++i) {
    if (i == 128) return false;  // no terminator within a String128
    // Tested before the narrowing cast, which would turn U+0141 into 'A' (0x41).
    if (text[i] > 0x7F) return false;
    ascii[i] = static_cast<char>(text[i]);
    if (text[i] == 0) break;
  }
  return parseParameterText(index, ascii, value);
}

void copyToUtf16(const char* src, vst3::char16* dst, int32_t size) {
  int32_t i = 0;
  for (; src && src[i] != 0 && i < size - 1; ++i)
    dst[i] = static_cast<unsigned char>(src[i]) < 0x80 ? static_cast<vst3::char16>(src[i]) : u'?';
  for (; i < size; ++i) dst[i] = 0;
}

void copyToField(const char* src, char* dst, int32_t size) {
  int32_t i = 0;
  // Stops one short of size to leave room for the zero: size 4 makes "Reverb" into "Rev".
  for (; src && src[i] != 0 && i < size - 1; ++i) dst[i] = src[i];
  for (; i < size; ++i) dst[i] = 0;
}

}  // namespace vantorelle::vst3shell
