#pragma once
// A chunk of internal steps and the values its stages hand each other.
//
// A block runs in chunks of at most kChunk internal steps. Every line delays
// by at least kChunk steps, so within a chunk each line read returns a value
// written before the chunk began: the line stages run as vectors across
// time, each stage reading its lines' cells before the stage before it
// overwrites them.
#include <cstdint>
#include <type_traits>

#include "engine/kernel/target.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

constexpr int32_t kChunk = 48;     // shortest delay (line 10) in internal steps
constexpr int32_t kMaxHost = 256;  // host samples gathered per chunk at most

// The precision of the values a path carries from the mix to the output:
// float, or double in the double path.
template <typename Sample>
using ValueOf = std::conditional_t<std::is_same_v<Sample, float>, float, double>;

struct Scratch {
  alignas(32) float in[2][kChunk];         // predelay input per step
  alignas(32) double dry[2][kChunk];       // dry input per step (double path)
  alignas(32) float delayed[2][kChunk];    // predelay output per step
  alignas(32) float fb[2][4][kChunk + 1];  // feedback entering step j at [j]
  alignas(32) float newOut[2][kChunk];     // new internal output per step
};

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
