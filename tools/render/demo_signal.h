#pragma once
// The built-in dry signal of the demo: clicks, a plucked string and a noise
// burst, then silence for the reverb to ring out.
#include <vector>

namespace render {

constexpr double kDemoRate = 48000.0;

// Interleaved stereo at kDemoRate, the same on every run.
std::vector<double> demoSignal();

}  // namespace render
