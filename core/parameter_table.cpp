#include "core/parameter_table.h"

#include <cmath>
#include <cstring>

#include "core/display_text.h"

namespace vantorelle {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void formatParameterDisplay(int32_t index, float value, char (&text)[kDisplayLength + 1]) {
  const ParameterInfo& p = kParameters[index];
  if (p.step)
    formatInteger(p.step(value), text, kDisplayLength);
  else
    formatDecimal(value, text, kDisplayLength);
}

float smallestValueForStep(int32_t index, int32_t k) {
  const ParameterInfo& p = kParameters[index];
  if (k <= 0) return 0.0f;
  if (k > p.maxStep) k = p.maxStep;
  // Steps never fall as the value rises: search the bit patterns of the
  // non-negative floats up to 1.0, which are ordered as their values.
  uint32_t low = 0, high = 0x3F800000u;  // step(low) < k <= step(high)
  auto at = [](uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    if (p.step(at(mid)) >= k)
      high = mid;
    else
      low = mid;
  }
  return at(high);
}

bool parseParameterText(int32_t index, const char* text, float& value) {
  if (!isParameterIndex(index) || !text) return false;
  while (isBlank(*text)) ++text;
  // Sign, digits, and for a continuous parameter an optional fraction: the
  // same forms the displays write, read the same in every locale.
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  const ParameterInfo& p = kParameters[index];
  uint64_t digits = 0;      // the first 15 significant digits
  int32_t kept = 0, scale = 0, read = 0;
  bool overflow = false;    // integer part beyond 15 digits
  bool fraction = false;
  for (;; ++text) {
    if (*text == '.' && !fraction && !p.step) {
      fraction = true;
      continue;
    }
    if (*text < '0' || *text > '9') break;
    ++read;
    if (kept == 15 || (kept == 0 && *text == '0' && !fraction)) {
      if (kept == 15 && !fraction) overflow = true;
      continue;
    }
    digits = digits * 10 + static_cast<uint64_t>(*text - '0');
    if (digits != 0) ++kept;
    if (fraction) ++scale;
  }
  while (isBlank(*text)) ++text;
  if (read == 0 || *text != 0) return false;
  if (p.step) {
    const int32_t k = negative ? 0 : overflow || digits > static_cast<uint64_t>(p.maxStep)
                                         ? p.maxStep
                                         : static_cast<int32_t>(digits);
    value = smallestValueForStep(index, k);
    return true;
  }
  // At most 15 digits over an exact power of ten: the quotient is the
  // correctly rounded double of the decimal that was read.
  // (10^22 is the largest exact one; beyond, the value is far below any step.)
  double power = 1.0;
  for (int32_t i = 0; i < scale && i < 22; ++i) power *= 10.0;
  double v = static_cast<double>(digits) / power;
  for (int32_t i = 22; i < scale; ++i) v /= 10.0;
  if (negative) {
    value = 0.0f;
  } else if (overflow || v >= 1.0) {
    value = 1.0f;
  } else {
    // The smallest float not below the text's value: the display cuts
    // digits off, so this is the value that shows the text typed.
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v) f = std::nextafter(f, 1.0f);
    value = f;
  }
  return true;
}

double plainValue(int32_t index, float value) {
  const ParameterInfo& p = kParameters[index];
  switch (p.plain) {
    case PlainForm::Step: return p.step(value);
    case PlainForm::ScaledSquare: {
      const double scaled = static_cast<double>(value) * p.plainScale;
      return scaled * scaled;
    }
    case PlainForm::Value: break;
  }
  return value;
}

double valueOfPlain(int32_t index, double plain) {
  const ParameterInfo& p = kParameters[index];
  double v = plain;
  if (p.plain == PlainForm::Step)
    v = std::round(plain < 0.0 ? 0.0 : plain > p.maxStep ? p.maxStep : plain) / p.maxStep;
  else if (p.plain == PlainForm::ScaledSquare)
    v = plain > 0.0 ? std::sqrt(plain) / p.plainScale : 0.0;
  return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

float parameterValue(const ParameterValues& values, int32_t index) {
  switch (index) {
    case kParamRT60: return values.rt60;
    case kParamFurnish: return values.furnish;
    case kParamSolidWall: return values.solidWall;
    case kParamReflectWall: return values.reflectWall;
    case kParamPredelay: return values.predelay;
    case kParamDryWet: return values.dryWet;
    case kParamDistance: return values.distance;
    default: return 0.0f;
  }
}

void setParameterValue(ParameterValues& values, int32_t index, float value) {
  switch (index) {
    case kParamRT60: values.rt60 = value; break;
    case kParamFurnish: values.furnish = value; break;
    case kParamSolidWall: values.solidWall = value; break;
    case kParamReflectWall: values.reflectWall = value; break;
    case kParamPredelay: values.predelay = value; break;
    case kParamDryWet: values.dryWet = value; break;
    case kParamDistance: values.distance = value; break;
    default: break;
  }
}

}  // namespace vantorelle
