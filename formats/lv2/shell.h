#pragma once
// The LV2 plug-in instance: translates between the host's ports and the
// reverb engine. It holds the port connections, the rate given at
// instantiation and the engine; no signal processing of its own.
#include <cstdint>

#include <lv2/core/lv2.h>

#include "engine/reverb.h"
#include "formats/lv2/ports.h"

namespace vantorelle::lv2 {

class Instance {
 public:
  // [main-thread] Draws the generator seeds from the C library's rand, left
  // then right. The rate must be a finite number above 0.
  explicit Instance(float sampleRate);

  // [audio-thread] Remembers where a port's data lives; indices beyond the
  // last port are ignored.
  void connectPort(uint32_t port, void* data);

  // [main-thread] Back to the state instantiation left (lines, positions,
  // filters, output pair, generators at their seeds) if anything has been
  // processed since; so the first activation changes nothing.
  void activate();

  // [audio-thread] Reads every control port once, then processes the block
  // in place or not. 0 samples process nothing; with an audio port not
  // connected the connected outputs get silence and the engine is untouched.
  void run(uint32_t sampleCount);

  // For tests: the values the latest run handed to the engine.
  const ParameterValues& lastParameters() const { return parameters_; }
  const Reverb& reverb() const { return reverb_; }
  float sampleRate() const { return sampleRate_; }

 private:
  void readControls();

  Reverb reverb_;
  float sampleRate_;
  const float* inputs_[2] = {};
  float* outputs_[2] = {};
  const float* controls_[kNumParameters] = {};
  // The last integer of each stepped control and the value it gives: an
  // unchanged control costs one comparison per block.
  int32_t steps_[kNumParameters];
  float stepValues_[kNumParameters] = {};
  ParameterValues parameters_ = kDefaultValues;
  bool played_ = false;  // processed since instantiation or the last reset
};

// The plug-in's one descriptor. [any-thread]
const LV2_Descriptor* descriptor();

}  // namespace vantorelle::lv2
