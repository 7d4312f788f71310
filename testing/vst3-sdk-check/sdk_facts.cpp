// The facts as the SDK's headers state them (the VST 3 SDK bundled with
// Debian's JUCE modules). Compiled only into this test tool.
#include <cstddef>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "testing/vst3-sdk-check/facts.h"

namespace sdkcheck {

std::vector<Fact> sdkFacts() {
  std::vector<Fact> f;
  auto n = [&f](const char* name, long long v) { f.push_back({name, std::to_string(v)}); };
  auto id = [&f](const char* name, const Steinberg::TUID uid) { f.push_back({name, idBytes(uid)}); };
#define ID(ns, name) id(#name, ns::name##_iid);
#define SIZE(ns, type) n("sizeof " #type, sizeof(ns::type));
#define OFFSET(ns, type, field) n("offsetof " #type "::" #field, offsetof(ns::type, field));
#define CODE(code) n(#code, Steinberg::code);
#define CONSTANT(label, ours, sdk) n(label, static_cast<long long>(sdk));
#include "testing/vst3-sdk-check/fact_list.h"
  return f;
}

}  // namespace sdkcheck
