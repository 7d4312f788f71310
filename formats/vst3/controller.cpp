/*
 * Answers the host's calls on the edit controller: ids, pointers and numbers are checked here,
 * while conversion, text and state parsing go to shared helpers. The current values live in
 * values_, which setComponentState replaces as a whole and setParamNormalized and performEdit
 * change one at a time. An edit in the editor goes out through handler_ as beginEdit, performEdit
 * and endEdit, and the sample rate comes in through notify.
 */
#include "formats/vst3/controller.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/parameter_table.h"
#if defined(VANTORELLE_EDITOR)
#include "formats/vst3/editor_view.h"
#endif
#include "formats/vst3/parameters.h"
#include "formats/vst3/state.h"

namespace vantorelle::vst3shell {

using namespace vst3;

Controller::Controller() = default;

// Covers a controller destroyed while it still holds a handler; after terminate the pointer is
// already null.
Controller::~Controller() {
  if (handler_) handler_->release();
}

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // These three ids share one pointer, so a host asking for FUnknown gets the same address each
  // time. Going through IEditController also settles which base is meant.
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) ||
      sameUid(iid, IEditController::iid)) {
    *obj = static_cast<IEditController*>(this);
    addRef();
    return kResultOk;
  }
  // This base sits at another address in the object, so the cast must happen before the pointer
  // becomes void*.
  if (sameUid(iid, IConnectionPoint::iid)) {
    *obj = static_cast<IConnectionPoint*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API Controller::initialize(FUnknown* /*context*/) {
  if (initialized_) return kResultFalse;
  initialized_ = true;
  return kResultOk;
}

tresult PLUGIN_API Controller::terminate() {
  if (!initialized_) return kResultFalse;
  initialized_ = false;
  // Drops the reference and clears the pointer, so later edits stay local.
  setComponentHandler(nullptr);
  return kResultOk;
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
  if (!state) return kInvalidArgument;
  StreamSource source(state);
  // Parsing fills a local set, and values_ is touched only once the read is accepted.
  ParameterValues values{};
  if (programbank::readState(source, values) == programbank::StateForm::Refused)
    return kResultFalse;
  values_.assign(values);
  return kResultOk;
}

tresult PLUGIN_API Controller::setState(IBStream* /*state*/) { return kResultOk; }

tresult PLUGIN_API Controller::getState(IBStream* /*state*/) { return kResultOk; }

int32 PLUGIN_API Controller::getParameterCount() { return kNumParameters; }

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info) {
  if (!isParameterIndex(paramIndex)) return kInvalidArgument;
  fillParameterInfo(paramIndex, info);
  return kResultOk;
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) {
  float value;
  // The order matters: value is unset until toParameterValue succeeds.
  if (!string || !isParameterId(id) || !toParameterValue(valueNormalized, value))
    return kInvalidArgument;
  displayText(static_cast<int32_t>(id), value, string);
  return kResultOk;
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID id, TChar* string,
                                                     ParamValue& valueNormalized) {
  float value;
  if (!isParameterId(id) || !parseText(static_cast<int32_t>(id), string, value)) return kResultFalse;
  // Written only on success, so failed text leaves the host's variable as it was.
  valueNormalized = value;
  return kResultOk;
}

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  // The return type has no room for an error code, so an unknown id yields 0.0.
  return isParameterId(id) ? normalizedToPlain(static_cast<int32_t>(id), valueNormalized) : 0.0;
}

ParamValue PLUGIN_API Controller::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  return isParameterId(id) ? plainToNormalized(static_cast<int32_t>(id), plainValue) : 0.0;
}

ParamValue PLUGIN_API Controller::getParamNormalized(ParamID id) {
  return isParameterId(id) ? values_.get(static_cast<int32_t>(id)) : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID id, ParamValue value) {
  float v;
  if (!isParameterId(id) || !toParameterValue(value, v)) return kInvalidArgument;
  // The handler is not called here, so a change from the host is not echoed back as a user edit.
  values_.set(static_cast<int32_t>(id), v);
  return kResultOk;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* handler) {
  if (handler == handler_) return kResultOk;
  // The new handler is retained before the old one is released, in case the old one was keeping it
  // alive.
  if (handler) handler->addRef();
  if (handler_) handler_->release();
  handler_ = handler;
  return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString name) {
#if defined(VANTORELLE_EDITOR)
  if (name && std::strcmp(name, "editor") != 0) return nullptr;
  // A failed allocation gives the host null instead of an exception crossing the plug-in boundary.
  return new (std::nothrow) EditorView(*this);
#else
  (void)name;
  return nullptr;
#endif
}

// The peer is not stored, so disconnect has nothing to release.
tresult PLUGIN_API Controller::connect(IConnectionPoint* other) { return other ? kResultOk : kInvalidArgument; }

tresult PLUGIN_API Controller::disconnect(IConnectionPoint* other) { return other ? kResultOk : kInvalidArgument; }

tresult PLUGIN_API Controller::notify(IMessage* message) {
  if (!message) return kInvalidArgument;
  const char* id = message->getMessageID();
  IAttributeList* attributes = message->getAttributes();
  double rate = 0.0;
  if (!id || std::strcmp(id, kSampleRateMessage) != 0 || !attributes ||
      attributes->getFloat(kSampleRateAttribute, rate) != kResultOk)
    return kResultFalse;
  // The processor's own rule: a finite float above 0.
  const float r = static_cast<float>(rate);
  // Tested after narrowing, since a positive double can still fail as a float: 1e-60 rounds to 0
  // and is refused.
  if (!std::isfinite(r) || !(r > 0.0f)) return kResultFalse;
  sampleRate_.store(r, std::memory_order_relaxed);
  return kResultOk;
}

void Controller::beginEdit(int32_t index) {
  // Without a handler the edit is simply not reported.
  if (handler_) handler_->beginEdit(static_cast<ParamID>(index));
}

void Controller::performEdit(int32_t index, float value) {
  // Our own value first: some hosts read it back inside performEdit.
  values_.set(index, value);
  if (handler_) handler_->performEdit(static_cast<ParamID>(index), value);
}

void Controller::endEdit(int32_t index) {
  if (handler_) handler_->endEdit(static_cast<ParamID>(index));
}

}  // namespace vantorelle::vst3shell
