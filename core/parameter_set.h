#pragma once
// The seven values as the host set them, shared between the host's threads
// and the audio thread: each is one lock-free atomic float, written whole
// and read whole; the processing takes a snapshot at the start of a block.
#include <atomic>
#include <cstdint>

#include "core/parameter_table.h"

namespace vantorelle {

static_assert(std::atomic<float>::is_always_lock_free, "parameters must be lock-free");

class ParameterSet {
 public:
  ParameterSet() { assign(kDefaultValues); }

  // [any-thread] Out-of-range indices are ignored; get answers 0 for them.
  void set(int32_t index, float value) {
    if (isParameterIndex(index)) values_[index].store(value, std::memory_order_relaxed);
  }
  float get(int32_t index) const {
    return isParameterIndex(index) ? values_[index].load(std::memory_order_relaxed) : 0.0f;
  }

  // [any-thread]
  ParameterValues snapshot() const {
    ParameterValues p{};
    for (int32_t i = 0; i < kNumParameters; ++i) setParameterValue(p, i, get(i));
    return p;
  }
  void assign(const ParameterValues& p) {
    for (int32_t i = 0; i < kNumParameters; ++i) set(i, parameterValue(p, i));
  }

 private:
  std::atomic<float> values_[kNumParameters];
};

}  // namespace vantorelle
