#pragma once
// A minimal host for robustness tests and programs: creates one plug-in
// object through the same creation path as the entry point and talks to it
// only through its effect record, as a DAW does.
#include <cstdint>

#include "formats/vst2/abi.h"
#include "formats/vst2/vantorelle.h"

namespace vantorelle::hardening {

// Answers the version query with 2400 and everything else with 0.
intptr_t VSTCALLBACK stubHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                              void* ptr, float opt);

class PluginHost {
 public:
  PluginHost();  // aborts if the object cannot be created
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  AEffect* effect() const { return effect_; }
  Vantorelle& plugin() const;  // for tests that inspect the object

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) const {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  void setParameter(int32_t index, float value) const {
    effect_->setParameter(effect_, index, value);
  }
  float getParameter(int32_t index) const { return effect_->getParameter(effect_, index); }
  void setSampleRate(float rate) const { dispatch(effSetSampleRate, 0, 0, nullptr, rate); }
  void process(float** in, float** out, int32_t count) const {
    effect_->processReplacing(effect_, in, out, count);
  }
  void process(double** in, double** out, int32_t count) const {
    effect_->processDoubleReplacing(effect_, in, out, count);
  }

 private:
  AEffect* effect_;
};

}  // namespace vantorelle::hardening
