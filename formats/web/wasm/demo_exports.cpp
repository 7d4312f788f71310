// The demo's dry signal (the one `vantorelle-render` renders without files),
// as interleaved stereo floats for the site's demo loop, which the site build
// writes as a WAV file.
#include <cstdint>
#include <vector>

#include "tools/render/demo_signal.h"

#define VANTORELLE_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {
std::vector<float> gSamples;
}

// Renders the signal; the number of stereo frames.
VANTORELLE_EXPORT int32_t demo_render() {
  const std::vector<double> s = render::demoSignal();
  gSamples.assign(s.begin(), s.end());
  return static_cast<int32_t>(gSamples.size() / 2);
}
VANTORELLE_EXPORT const float* demo_samples() { return gSamples.data(); }
VANTORELLE_EXPORT int32_t demo_rate() { return static_cast<int32_t>(render::kDemoRate); }
