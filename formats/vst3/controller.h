#pragma once
// The edit controller: the seven parameters as the host lists, shows and
// edits them, and the editor (createView). It mirrors the processor's state
// (setComponentState) and holds no state of its own; it learns the host's
// sample rate from the processor's message (IConnectionPoint). All calls are
// [main-thread]; the values are atomics, so a host that sets them from
// another thread only delays what the editor shows.
#include <atomic>
#include <cstdint>

#include "core/parameter_set.h"
#include "core/parameter_table.h"
#include "formats/vst3/abi.h"
#include "formats/vst3/identity.h"
#include "formats/vst3/reference_counted.h"

namespace vantorelle::vst3shell {

class Controller final
    : public ReferenceCounted<Controller, vst3::IEditController, vst3::IConnectionPoint> {
 public:
  Controller();

  // FUnknown [any-thread]. A new object holds one reference (ReferenceCounted).
  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;

  // IPluginBase: a second initialize or a terminate without one answers
  // kResultFalse; terminate lets go of the component handler.
  vst3::tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
  vst3::tresult PLUGIN_API terminate() override;

  // The processor's bytes (what IComponent::getState wrote, or a VST 2.4
  // image): read as the processor reads them; refused bytes change nothing.
  vst3::tresult PLUGIN_API setComponentState(vst3::IBStream* state) override;
  // The controller's own state is empty: nothing written, anything read.
  vst3::tresult PLUGIN_API setState(vst3::IBStream* state) override;
  vst3::tresult PLUGIN_API getState(vst3::IBStream* state) override;

  vst3::int32 PLUGIN_API getParameterCount() override;
  vst3::tresult PLUGIN_API getParameterInfo(vst3::int32 paramIndex,
                                            vst3::ParameterInfo& info) override;
  vst3::tresult PLUGIN_API getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                 vst3::String128 string) override;
  vst3::tresult PLUGIN_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                 vst3::ParamValue& valueNormalized) override;
  vst3::ParamValue PLUGIN_API normalizedParamToPlain(vst3::ParamID id,
                                                     vst3::ParamValue valueNormalized) override;
  vst3::ParamValue PLUGIN_API plainParamToNormalized(vst3::ParamID id,
                                                     vst3::ParamValue plainValue) override;
  vst3::ParamValue PLUGIN_API getParamNormalized(vst3::ParamID id) override;
  // Stores the value as the processor will run it (clamped, rounded to
  // float); a NaN or an unknown id is refused.
  vst3::tresult PLUGIN_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult PLUGIN_API setComponentHandler(vst3::IComponentHandler* handler) override;
  // A new editor for "editor" (and for null, which some hosts send); null
  // for any other view, and in a build without the editor (macOS).
  vst3::IPlugView* PLUGIN_API createView(vst3::FIDString name) override;

  // IConnectionPoint: the processor's rate message; nothing is sent back.
  vst3::tresult PLUGIN_API connect(vst3::IConnectionPoint* other) override;
  vst3::tresult PLUGIN_API disconnect(vst3::IConnectionPoint* other) override;
  vst3::tresult PLUGIN_API notify(vst3::IMessage* message) override;

  // For the editor.
  float value(int32_t index) const { return values_.get(index); }
  double sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }  // 0: not told
  // An edit the user made in the editor, told to the host.
  void beginEdit(int32_t index);
  void performEdit(int32_t index, float value);
  void endEdit(int32_t index);

 private:
  friend ReferenceCounted;
  ~Controller();  // through release() only

  bool initialized_ = false;
  ParameterSet values_;
  std::atomic<double> sampleRate_{0.0};
  vst3::IComponentHandler* handler_ = nullptr;
};

}  // namespace vantorelle::vst3shell
