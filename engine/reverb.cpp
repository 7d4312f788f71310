/*
 * Wraps the kernels in an instance that owns the state, the seeds and an optional pinned path.
 * Each process call picks the path once, computes the settings for the block and runs the kernel
 * on the shared state, so single and double blocks can follow one another without losing the tail.
 */
#include "engine/reverb.h"

#include "engine/float_environment.h"
#include "engine/state_reset.h"

namespace vantorelle {
namespace {

// The unnamed pointer only selects the overload by sample type; its value is not read.
BlockKernel<float> kernelFor(KernelPath path, const float*) { return singleKernelOf(path); }
BlockKernel<double> kernelFor(KernelPath path, const double*) { return doubleKernelOf(path); }

// Block set-up, the kernel of the chosen path, and the reset of a state that
// a non-finite value has reached.
template <typename Sample>
void processFrame(ReverbState& st, KernelPath path, const Sample* inL, const Sample* inR,
                  Sample* outL, Sample* outR, int32_t count, const ParameterValues& params,
                  float sampleRate) {
  // Declared first so that it covers the settings, the kernel and the state check.
  ScopedFloatDefaults floatDefaults;
  const BlockSettings s = computeBlockSettings(params, sampleRate);
  if (count <= 0) return;
  kernelFor(path, inL)(st, inL, inR, outL, outR, count, s);
  // Checked after the block, so this block's output has already been written when the state is
  // cleared.
  if (stateIsPoisoned(st)) resetToConstruction(st);
}

}  // namespace

Reverb::Reverb(uint32_t seedL, uint32_t seedR) : state_{}, seedL_(seedL), seedR_(seedR) {
  reset();
}

// Written out because std::atomic cannot be copied; the pin is loaded and passed on as a plain
// value.
Reverb::Reverb(const Reverb& other)
    : state_(other.state_),
      seedL_(other.seedL_),
      seedR_(other.seedR_),
      pinnedPath_(other.pinnedPath_.load(std::memory_order_relaxed)) {}

Reverb& Reverb::operator=(const Reverb& other) {
  state_ = other.state_;
  seedL_ = other.seedL_;
  seedR_ = other.seedR_;
  pinnedPath_.store(other.pinnedPath_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return *this;
}

void Reverb::reset() {
  resetToConstruction(state_);
  // The seeds go in last, so they stand whatever the call above leaves in the generators.
  state_.rngL = seedL_;
  state_.rngR = seedR_;
}

void Reverb::pinKernelPath(KernelPath path) {
  // An unavailable path leaves an earlier pin in place. Relaxed order is enough because no other
  // data is published with the value.
  if (kernelPathAvailable(path)) pinnedPath_.store(static_cast<int32_t>(path), std::memory_order_relaxed);
}

KernelPath Reverb::kernelPath() const {
  const int32_t pinned = pinnedPath_.load(std::memory_order_relaxed);
  return pinned >= 0 ? static_cast<KernelPath>(pinned) : activeKernelPath();
}

void Reverb::processReplacing(const float* inL, const float* inR, float* outL, float* outR,
                              int32_t count, const ParameterValues& params, float sampleRate) {
  processFrame(state_, kernelPath(), inL, inR, outL, outR, count, params, sampleRate);
}

void Reverb::processDoubleReplacing(const double* inL, const double* inR, double* outL,
                                    double* outR, int32_t count, const ParameterValues& params,
                                    float sampleRate) {
  processFrame(state_, kernelPath(), inL, inR, outL, outR, count, params, sampleRate);
}

}  // namespace vantorelle
