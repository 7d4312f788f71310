#include "core/tail_length.h"

#include <cmath>

#include "engine/block_settings.h"

namespace vantorelle {

// First form: RT60 step 0 sustains; otherwise a generous length. Refined by
// the derivation from the loop gains and line lengths.
uint32_t tailLengthSamples(const ParameterValues& values, double sampleRate) {
  if (!(std::isfinite(sampleRate) && sampleRate > 0.0)) sampleRate = 44100.0;
  const int32_t step = rt60Step(values.rt60);
  if (step <= 0 || step > 9) return kInfiniteTail;
  const double seconds = 60.0 / step + 1.0;
  const double samples = std::ceil(seconds * sampleRate);
  return samples < 4294967295.0 ? static_cast<uint32_t>(samples) : kInfiniteTail;
}

}  // namespace vantorelle
