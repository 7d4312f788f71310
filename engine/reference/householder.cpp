#include "engine/reference/householder.h"

namespace vantorelle::reference {

void householder(const float t[4], float& negatedSum, float out[4]) {
  const float s = ((t[1] + t[0]) + t[2]) + t[3];
  negatedSum = -s;
  // fma(t, 2, -s), exactly: 2t is exact in double and the double difference
  // rounded to float is the correctly rounded result (no C runtime's fmaf).
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<float>(2.0 * static_cast<double>(t[i]) - static_cast<double>(s));
}

}  // namespace vantorelle::reference
