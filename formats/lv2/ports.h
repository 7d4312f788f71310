#pragma once
// The LV2 face of the plug-in: its URI and its ports, in index order. Four
// audio ports, then one control port per parameter in the order of the
// parameter table. A stepped parameter's port carries the integer the engine
// runs (the display's number), a continuous one its 0..1 value. Read by the
// shell and by the generator of the bundle's description, so that what the
// host reads is what the shell does.
#include <cstdint>

#include "core/parameter_table.h"

namespace vantorelle::lv2 {

inline constexpr const char* kPluginUri = "urn:fenwhistle:vantorelle";
// The editor, a UI of its own binary in the bundle.
inline constexpr const char* kUiUri = "urn:fenwhistle:vantorelle#ui";
// Followed by a preset's name in lower case, blanks as '-'.
inline constexpr const char* kPresetUriPrefix = "urn:fenwhistle:vantorelle:preset:";

enum PortIndex : uint32_t {
  kPortInL = 0,
  kPortInR,
  kPortOutL,
  kPortOutR,
  kFirstControlPort,
  kNumPorts = kFirstControlPort + kNumParameters
};

struct AudioPortInfo {
  const char* symbol;
  const char* name;
  bool input;
};
inline constexpr AudioPortInfo kAudioPorts[kFirstControlPort] = {
    {"inL", "In L", true},
    {"inR", "In R", true},
    {"outL", "Out L", false},
    {"outR", "Out R", false},
};

// The range and default of a parameter's control port, in port units.
constexpr float portMinimum(int32_t /*parameter*/) { return 0.0f; }
constexpr float portMaximum(int32_t parameter) {
  return kParameters[parameter].step ? static_cast<float>(kParameters[parameter].maxStep) : 1.0f;
}
inline float portDefault(int32_t parameter) {
  const ParameterInfo& p = kParameters[parameter];
  return p.step ? static_cast<float>(p.step(p.defaultValue)) : p.defaultValue;
}

// The integer a stepped port runs for a value the host wrote: rounded to
// nearest (halves up) and clamped to the port's range; NaN gives the
// default. Whatever the value, the result lies in 0..maxStep.
int32_t portStep(int32_t parameter, float portValue);

// The parameter value the engine receives for a control port's value: for
// a stepped port the smallest value in 0..1 that runs as portStep, for a
// continuous one the value itself, clamped to 0..1 (NaN: the default).
// A null port (not connected) reads as the default.
float parameterFromPort(int32_t parameter, const float* port);

}  // namespace vantorelle::lv2
