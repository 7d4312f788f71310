#pragma once
// The parameter values as two threads see them. The audio side (process,
// flush) owns the values the engine runs and applies the host's events to
// them; the main thread (get_value, state save and load) reads what is in
// effect and may hand over a whole new set from a state load, which the
// audio side takes at the start of its next block. Nothing here locks,
// waits or allocates.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/parameter_set.h"
#include "core/parameter_table.h"

namespace vantorelle::clap {

class ParameterExchange {
 public:
  explicit ParameterExchange(const ParameterValues& initial) : audio_(initial) {
    inEffect_.assign(initial);
    for (int32_t i = 0; i < kNumParameters; ++i)
      loaded_[i].store(parameterValue(initial, i), std::memory_order_relaxed);
  }

  // [main-thread] The values in effect: the audio side's latest, or a loaded
  // set from the moment it was loaded.
  float inEffect(int32_t index) const { return inEffect_.get(index); }
  ParameterValues inEffect() const { return inEffect_.snapshot(); }

  // [main-thread] An edit of the editor's, in effect for get_value and the
  // state at once, before the audio side applies it.
  void showEdit(int32_t index, float value) { inEffect_.set(index, value); }

  // [main-thread] A whole set from a state load, taken by the audio side at
  // its next takeLoaded. A sequence lock: the count is odd while the set is
  // written, so the reader never takes half of one load and half of another.
  // Each value is stored with release and read with acquire: a reader that
  // sees any value of a later load also sees that load's odd count.
  void publishLoaded(const ParameterValues& values) {
    const uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    for (int32_t i = 0; i < kNumParameters; ++i)
      loaded_[i].store(parameterValue(values, i), std::memory_order_release);
    sequence_.store(s + 2, std::memory_order_release);
    inEffect_.assign(values);
  }

  // [audio-thread] Adopts a set loaded since the last call; true if it did.
  // A load still being written is taken at the next call instead.
  bool takeLoaded() {
    const uint32_t s = sequence_.load(std::memory_order_acquire);
    if (s == taken_ || (s & 1u)) return false;
    ParameterValues values{};
    for (int32_t i = 0; i < kNumParameters; ++i)
      setParameterValue(values, i, loaded_[i].load(std::memory_order_acquire));
    if (sequence_.load(std::memory_order_relaxed) != s) return false;
    taken_ = s;
    audio_ = values;
    inEffect_.assign(values);
    return true;
  }

  // [audio-thread] The values the engine runs, and one event's change to
  // them; true if the value changed (bit for bit).
  const ParameterValues& audio() const { return audio_; }
  bool set(int32_t index, float value) {
    const float before = parameterValue(audio_, index);
    setParameterValue(audio_, index, value);
    inEffect_.set(index, value);
    return !sameBits(before, value);
  }

 private:
  static bool sameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
  }

  ParameterValues audio_;  // the audio side's own
  uint32_t taken_ = 0;     // the audio side's: sequence of the last load taken
  ParameterSet inEffect_;
  std::atomic<uint32_t> sequence_{0};
  std::atomic<float> loaded_[kNumParameters];
};

}  // namespace vantorelle::clap
