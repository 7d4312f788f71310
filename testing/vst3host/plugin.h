#pragma once
// One plug-in instance driven the way hosts drive a VST 3 effect: the
// processor class created (the generator seeds are drawn then), initialised
// with our host context, its controller found and synchronised with the
// processor's state, then set up, switched on and fed blocks.

#include <string>
#include <vector>

#include "testing/vst3host/host_objects.h"

namespace vst3host {

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin();  // off, terminate, release

  // The first "Audio Module Class" of the factory; false and a message on
  // any failure.
  bool open(const Module& module, std::string& error);

  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  HostApplication host;
  ComponentHandler handler;

  // Sets up (switching off and on again around it if on), stereo buses.
  vst3::tresult setup(double sampleRate, vst3::int32 sampleSize, vst3::int32 maxBlock);
  void switchOn(bool on);  // setActive + setProcessing
  bool isOn() const { return on_; }

  // The processor's state, and a state handed to both sides as a host
  // does when loading a project.
  std::vector<unsigned char> state();
  vst3::tresult loadState(const std::vector<unsigned char>& bytes);

  // One block of stereo audio with the given parameter changes (may be
  // null). in and out may be the same buffers.
  template <typename Sample>
  vst3::tresult process(Sample* const* in, Sample* const* out, vst3::int32 frames,
                        vst3::IParameterChanges* changes);
  // A call with no audio: numSamples 0, no buses.
  vst3::tresult flush(vst3::IParameterChanges* changes);

 private:
  bool on_ = false;
  bool initialized_ = false;
  bool controllerInitialized_ = false;
  bool separateController_ = false;
  vst3::IConnectionPoint* componentPoint_ = nullptr;
  vst3::IConnectionPoint* controllerPoint_ = nullptr;
};

}  // namespace vst3host
