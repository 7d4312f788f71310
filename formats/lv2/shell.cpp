/*
 * Hands the host's LV2 callbacks to an Instance, which lives from instantiate to cleanup.
 * Connecting a port only stores its pointer; each run first turns the control ports into parameter
 * values, then passes the audio buffers to the engine. A run that reaches the engine marks the
 * instance as played, and only then does the next activate reset the reverb.
 */
#include "formats/lv2/shell.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "core/seeds.h"

namespace vantorelle::lv2 {
namespace {

Reverb seededReverb() {
  const GeneratorSeeds seeds = drawSeeds();
  return Reverb(seeds.left, seeds.right);
}

Instance* instanceOf(LV2_Handle handle) { return static_cast<Instance*>(handle); }

// [main-thread] A rate that is not a finite number above 0, also once
// rounded to the float the engine reads, gives no instance.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
  // The negated test also refuses NaN, which fails every comparison.
  if (!(rate > 0.0 && rate <= FLT_MAX)) return nullptr;
  const float engineRate = static_cast<float>(rate);
  // A tiny rate such as 1e-60 is above 0 as a double but rounds to 0 as a float.
  if (!(engineRate > 0.0f)) return nullptr;
  return new (std::nothrow) Instance(engineRate);
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { instanceOf(handle)->connectPort(port, data); }
void activate(LV2_Handle handle) { instanceOf(handle)->activate(); }
void run(LV2_Handle handle, uint32_t sampleCount) { instanceOf(handle)->run(sampleCount); }
void deactivate(LV2_Handle) {}  // the state stays as it is
void cleanup(LV2_Handle handle) { delete instanceOf(handle); }
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        deactivate,  cleanup,     extensionData};

}  // namespace

Instance::Instance(float sampleRate) : reverb_(seededReverb()), sampleRate_(sampleRate) {
  // -1 lies outside 0..maxStep, so the first readControls sees a change and fills each stepped
  // control's cached value.
  for (int32_t& step : steps_) step = -1;
  readControls();
}

void Instance::connectPort(uint32_t port, void* data) {
  if (port == kPortInL || port == kPortInR)
    inputs_[port - kPortInL] = static_cast<const float*>(data);
  else if (port == kPortOutL || port == kPortOutR)
    outputs_[port - kPortOutL] = static_cast<float*>(data);
  else if (port >= kFirstControlPort && port < kNumPorts)
    controls_[port - kFirstControlPort] = static_cast<const float*>(data);
}

void Instance::activate() {
  if (!played_) return;
  reverb_.reset();
  played_ = false;
}

void Instance::readControls() {
  for (int32_t i = 0; i < kNumParameters; ++i) {
    const ParameterInfo& p = kParameters[i];
    const float* port = controls_[i];
    if (!p.step) {
      setParameterValue(parameters_, i, parameterFromPort(i, port));
      continue;
    }
    // Splits up what parameterFromPort does, so that smallestValueForStep runs only when the step
    // changes: 3.2 after 3.0 is still step 3.
    const int32_t k = port ? portStep(i, *port) : p.step(p.defaultValue);
    if (k != steps_[i]) {
      steps_[i] = k;
      stepValues_[i] = smallestValueForStep(i, k);
    }
    setParameterValue(parameters_, i, stepValues_[i]);
  }
}

void Instance::run(uint32_t sampleCount) {
  // Ahead of the early returns, so that even a run of 0 samples takes in new control values.
  readControls();
  if (sampleCount == 0) return;
  const float* inL = inputs_[0];
  const float* inR = inputs_[1];
  float* outL = outputs_[0];
  float* outR = outputs_[1];
  if (!inL || !inR || !outL || !outR) {
    for (float* out : outputs_)
      if (out) std::memset(out, 0, sizeof(float) * sampleCount);
    return;
  }
  played_ = true;
  // The engine counts in int32; a longer block runs as consecutive calls
  // with the same values, which sound as one call would.
  while (sampleCount > 0) {
    // 0x7FFFFFFF is the largest int32: 0x80000000 samples run as one call of 0x7FFFFFFF and one of
    // 1.
    const uint32_t n = sampleCount < 0x7FFFFFFFu ? sampleCount : 0x7FFFFFFFu;
    reverb_.processReplacing(inL, inR, outL, outR, static_cast<int32_t>(n), parameters_, sampleRate_);
    inL += n, inR += n, outL += n, outR += n;
    sampleCount -= n;
  }
}

const LV2_Descriptor* descriptor() { return &kDescriptor; }

}  // namespace vantorelle::lv2
