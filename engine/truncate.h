#pragma once
#include <cstdint>
#include <limits>

namespace vantorelle {

// Truncation toward zero that is defined for every double: NaN gives 0,
// values beyond the int32 range saturate. Every float-to-integer conversion
// of the plug-in (display texts and per-block working values) goes through it.
constexpr int32_t truncateToInt32(double x) {
  if (x != x) return 0;
  if (x >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

}  // namespace vantorelle
