#include "core/display_text.h"

#include <algorithm>
#include <cmath>

namespace vantorelle {
namespace {

// Writes the decimal digits of n, no leading zeros; returns the count.
int32_t writeDigits(char* out, uint64_t n) {
  char reversed[20];
  int32_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int32_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace

void boundedCopy(char* dst, const char* src, int32_t maxLen) {
  int32_t n = 0;
  for (; n < maxLen && src[n] != 0; ++n) dst[n] = src[n];
  for (; n <= maxLen; ++n) dst[n] = 0;
}

void formatInteger(int32_t value, char* text, int32_t maxLen) {
  if (value >= 100000000) {
    boundedCopy(text, "Huge!", maxLen);
    return;
  }
  char out[16];
  int32_t n = 0;
  // The magnitude in 64 bits, so that the most negative value has one too.
  int64_t magnitude = value;
  if (magnitude < 0) {
    out[n++] = '-';
    magnitude = -magnitude;
  }
  n += writeDigits(out + n, static_cast<uint64_t>(magnitude));
  out[n] = 0;
  boundedCopy(text, out, maxLen);
}

void formatDecimal(float value, char* text, int32_t maxLen) {
  double v = value;
  if (std::isnan(v)) {
    boundedCopy(text, "NaN", maxLen);
    return;
  }
  char out[64];
  int32_t n = 0;
  const bool negative = v < 0.0;
  if (negative) {
    out[n++] = '-';
    v = -v;
  }
  if (v > (negative ? 9999999.0 : 99999999.0)) {  // the infinities too
    boundedCopy(text, "Huge!", maxLen);
    return;
  }
  n += writeDigits(out + n, static_cast<uint64_t>(std::floor(v)));
  out[n++] = '.';
  // Fraction digits, cut off and not rounded: F = 10^k * (v mod 1), then the
  // digits from the last one backwards, dividing F by 10 after each.
  const int32_t k = std::min(maxLen - n, static_cast<int32_t>(sizeof out) - 1 - n);
  if (k > 0) {
    double scale = 1.0;
    for (int32_t i = 0; i < k; ++i) scale *= 10.0;
    double f = scale * std::fmod(v, 1.0);
    for (int32_t i = k - 1; i >= 0; --i) {
      out[n + i] = static_cast<char>('0' + static_cast<int>(std::fmod(f, 10.0)));
      f /= 10.0;
    }
    n += k;
  }
  out[n] = 0;
  boundedCopy(text, out, maxLen);
}

}  // namespace vantorelle
