#pragma once
// How long the reverb keeps sounding after its input stops, in host samples:
// what VST3 (getTailSamples) and CLAP (the tail extension) report, so that a
// host rendering a project runs the plug-in long enough for the whole decay.
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle {

inline constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

// Host samples after the input ends until the output has decayed; kInfiniteTail
// when the settings sustain the tail (or the length does not fit 32 bits).
// Cheap, allocation-free and deterministic. [any-thread]
uint32_t tailLengthSamples(const ParameterValues& values, double sampleRate);

}  // namespace vantorelle
