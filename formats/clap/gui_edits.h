#pragma once
// The editor's edits on their way to the host: the main thread records each
// gesture's begin, values and end per parameter; the side that handles the
// host's events (process on the audio thread, or flush when inactive; never
// both at once) turns what happened since its last look into the events a
// host hears (GESTURE_BEGIN, PARAM_VALUE, GESTURE_END, in that order) and
// applies the values. Wait-free and bounded: counters per parameter, no
// queue, so a host that flushes late gets the gestures merged (one begin,
// the latest value, one end), never unbalanced.
#include <atomic>
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle::clap {

class GuiEdits {
 public:
  // [main-thread] The editor never begins a parameter's gesture twice
  // without its end in between.
  void begin(int32_t i) { bump(slots_[i].begins); }
  void value(int32_t i, float v) {
    slots_[i].value.store(v, std::memory_order_relaxed);
    bump(slots_[i].values);
  }
  void end(int32_t i) { bump(slots_[i].ends); }

  // [audio-thread or main-thread, one at a time] Calls
  // emit('b', i, 0), emit('v', i, value), emit('e', i, 0) for what happened
  // since the last call: every value inside a gesture, every gesture ended.
  template <typename Emit>
  void take(Emit&& emit) {
    for (int32_t i = 0; i < kNumParameters; ++i) {
      Slot& s = slots_[i];
      // Ends before values before begins: a later begin is seen whenever its
      // end is (each count is stored with release after what precedes it).
      const uint32_t ends = s.ends.load(std::memory_order_acquire);
      const uint32_t values = s.values.load(std::memory_order_acquire);
      const uint32_t begins = s.begins.load(std::memory_order_acquire);
      const bool open = begins != ends;  // a gesture of the editor's in progress
      const bool begunSince = begins != s.sentBegins, endedSince = ends != s.sentEnds;
      bool newValue = values != s.sentValues;
      // After each take the host has a gesture open exactly when the editor
      // has; gestures that began and ended in between are merged into it.
      if (s.hostOpen && endedSince) {
        if (newValue && !begunSince) {  // the value belongs to the gesture that ended
          emit('v', i, s.value.load(std::memory_order_relaxed));
          newValue = false;
        }
        emit('e', i, 0.0f);
        s.hostOpen = false;
      }
      if (!s.hostOpen && (open || begunSince)) {
        emit('b', i, 0.0f);
        s.hostOpen = true;
      }
      if (newValue) emit('v', i, s.value.load(std::memory_order_relaxed));
      if (s.hostOpen && !open) {
        emit('e', i, 0.0f);
        s.hostOpen = false;
      }
      s.sentBegins = begins;
      s.sentEnds = ends;
      s.sentValues = values;
    }
  }

 private:
  // One writer: a relaxed load and a release store.
  static void bump(std::atomic<uint32_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  struct Slot {
    std::atomic<uint32_t> begins{0}, values{0}, ends{0};
    std::atomic<float> value{0.0f};
    // The taking side's own.
    uint32_t sentBegins = 0, sentValues = 0, sentEnds = 0;
    bool hostOpen = false;  // the host has a gesture of this parameter open
  };
  Slot slots_[kNumParameters];
};

}  // namespace vantorelle::clap
