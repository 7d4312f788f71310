/*
 * Finds the first factory preset equal to the given values, comparing the floats' bytes, so 0.0
 * and -0.0 count as different and identical NaNs match.
 */
#include "editor/presets.h"

#include <cstring>

#include "core/parameter_table.h"

namespace vantorelle::editor {

int32_t matchingPreset(const ParameterValues& values) {
  for (int32_t p = 0; p < kFactoryPresetCount; ++p) {
    bool same = true;
    for (int32_t i = 0; i < kNumParameters && same; ++i) {
      const float a = parameterValue(values, i), b = parameterValue(kFactoryPresets[p].values, i);
      same = std::memcmp(&a, &b, sizeof a) == 0;
    }
    if (same) return p;
  }
  return -1;
}

}  // namespace vantorelle::editor
