#pragma once
// Parameter changes timed inside a block, as CLAP, VST 3 and the web build
// receive them. The block is rendered in pieces that end where a change is
// due, so each change takes effect at its frame: the output is what the
// VST 2.4 build gives when the host splits the block there and sets the
// value between the pieces. [audio-thread]: no allocation, no lock.
#include <climits>
#include <cstdint>

#include "core/parameter_table.h"

namespace vantorelle {

// Renders frames 0..frames-1 of a block. `changes` is what the format
// received, read front to back as the block advances:
//   changes.applyUntil(frame)      applies every change due at or before frame;
//   changes.nextFrame(frame, end)  the frame after `frame` at which the next
//                                  one is due, or `end` if none is before it;
// and render(from, to) renders frames from..to-1 with the values in effect.
// A change due at or past the end takes effect after the block, so the next
// block starts with it.
template <typename Changes, typename Render>
void renderBetweenChanges(int32_t frames, Changes& changes, Render&& render) {
  changes.applyUntil(0);
  for (int32_t position = 0; position < frames;) {
    const int32_t next = changes.nextFrame(position, frames);
    render(position, next);
    position = next;
    changes.applyUntil(position);
  }
  changes.applyUntil(INT32_MAX);
}

// One change: parameter `index` (others are passed over) set to `value`, as
// a host's setParameter stores it (no clamping), at `frame` of the block.
struct TimedChange {
  int32_t frame;
  int32_t index;
  float value;
};

// Changes in the order they came, applied to a set of values. One timed
// before an earlier one takes effect at the earlier one's frame.
class ChangeList {
 public:
  ChangeList(const TimedChange* changes, int32_t count, ParameterValues& values)
      : changes_(changes), count_(count), values_(values) {}

  void applyUntil(int32_t frame) {
    for (; next_ < count_ && changes_[next_].frame <= frame; ++next_)
      if (isParameterIndex(changes_[next_].index))
        setParameterValue(values_, changes_[next_].index, changes_[next_].value);
  }
  int32_t nextFrame(int32_t frame, int32_t end) const {
    const int32_t due = next_ < count_ ? changes_[next_].frame : end;
    return due > frame && due < end ? due : end;
  }

 private:
  const TimedChange* changes_;
  int32_t count_;
  int32_t next_ = 0;
  ParameterValues& values_;
};

}  // namespace vantorelle
