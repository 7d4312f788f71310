/*
 * Takes one VST 3 effect through its whole life: open creates the component, gets its audio
 * processor and finds its controller, setup and switchOn prepare it for audio, and process or
 * flush hand it blocks. The interface pointers hold references, which the destructor gives back.
 * Flags record how far open got, so that a partly finished open can be undone too. The other
 * methods use the pointers unchecked, so open must have succeeded first.
 */
#include "testing/vst3host/plugin.h"

#include <cstring>

namespace vst3host {

using namespace vst3;

Plugin::~Plugin() {
  // Processing stops first, the two points are disconnected while both still exist, and each
  // terminate comes before the release that may free its object.
  if (on_) switchOn(false);
  if (componentPoint_ && controllerPoint_) {
    componentPoint_->disconnect(controllerPoint_);
    controllerPoint_->disconnect(componentPoint_);
  }
  if (componentPoint_) componentPoint_->release();
  if (controllerPoint_) controllerPoint_->release();
  if (controller) {
    // Set only for a separate controller. When the component is its own controller, terminating
    // here as well would end the same object twice.
    if (controllerInitialized_) controller->terminate();
    controller->release();
  }
  if (processor) processor->release();
  if (component) {
    if (initialized_) component->terminate();
    component->release();
  }
}

bool Plugin::open(const Module& module, std::string& error) {
  IPluginFactory* factory = module.factory();
  const int32 count = factory->countClasses();
  PClassInfo info{};
  int32 index = 0;
  // The break leaves index at the match and info holding its class id. Reaching count, as with an
  // empty factory, means nothing matched.
  for (; index < count; ++index)
    if (factory->getClassInfo(index, &info) == kResultOk &&
        std::strncmp(info.category, kVstAudioEffectClass, sizeof info.category) == 0)
      break;
  if (index == count) {
    error = "no audio effect class";
    return false;
  }
  void* obj = nullptr;
  if (factory->createInstance(info.cid, IComponent::iid.bytes, &obj) != kResultOk || !obj) {
    error = "createInstance of the processor failed";
    return false;
  }
  component = static_cast<IComponent*>(obj);
  if (component->initialize(&host) != kResultOk) {
    error = "initialize failed";
    return false;
  }
  initialized_ = true;
  if (component->queryInterface(IAudioProcessor::iid.bytes, &obj) != kResultOk || !obj) {
    error = "the component has no IAudioProcessor";
    return false;
  }
  processor = static_cast<IAudioProcessor*>(obj);

  // The controller: the component itself, else the class it names.
  if (component->queryInterface(IEditController::iid.bytes, &obj) == kResultOk && obj) {
    controller = static_cast<IEditController*>(obj);
  } else {
    TUID cid;
    if (component->getControllerClassId(cid) != kResultOk ||
        factory->createInstance(cid, IEditController::iid.bytes, &obj) != kResultOk || !obj) {
      error = "no controller";
      return false;
    }
    controller = static_cast<IEditController*>(obj);
    separateController_ = true;
    if (controller->initialize(&host) != kResultOk) {
      error = "controller initialize failed";
      return false;
    }
    controllerInitialized_ = true;
  }
  // Connected as hosts connect them, when both sides can be.
  if (separateController_ &&
      component->queryInterface(IConnectionPoint::iid.bytes, reinterpret_cast<void**>(&componentPoint_)) == kResultOk &&
      controller->queryInterface(IConnectionPoint::iid.bytes, reinterpret_cast<void**>(&controllerPoint_)) == kResultOk &&
      componentPoint_ && controllerPoint_) {
    componentPoint_->connect(controllerPoint_);
    controllerPoint_->connect(componentPoint_);
  }
  MemoryStream stream;
  component->getState(&stream);
  // Back to the start, so that the controller reads what the component has just written.
  stream.rewind();
  controller->setComponentState(&stream);
  controller->setComponentHandler(&handler);
  return true;
}

tresult Plugin::setup(double sampleRate, int32 sampleSize, int32 maxBlock) {
  const bool wasOn = on_;
  // VST 3 wants buses and processing set up while the component is inactive. It is switched on
  // again even when setupProcessing fails, and the caller gets that result.
  if (wasOn) switchOn(false);
  SpeakerArrangement in = kSpeakerArrStereo, out = kSpeakerArrStereo;
  processor->setBusArrangements(&in, 1, &out, 1);
  component->activateBus(kAudio, kInput, 0, 1);
  component->activateBus(kAudio, kOutput, 0, 1);
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  const tresult result = processor->setupProcessing(setup);
  if (wasOn) switchOn(true);
  return result;
}

void Plugin::switchOn(bool on) {
  // Activation encloses processing: setActive comes first on the way up and last on the way down.
  if (on) {
    component->setActive(1);
    processor->setProcessing(1);
  } else {
    processor->setProcessing(0);
    component->setActive(0);
  }
  on_ = on;
}

std::vector<unsigned char> Plugin::state() {
  MemoryStream stream;
  component->getState(&stream);
  return stream.bytes();
}

tresult Plugin::loadState(const std::vector<unsigned char>& bytes) {
  // Two streams over the same bytes, because reading one moves its position. A component that is
  // its own controller gets the state through setState alone.
  MemoryStream forComponent(bytes), forController(bytes);
  const tresult result = component->setState(&forComponent);
  if (separateController_) controller->setComponentState(&forController);
  return result;
}

template <typename Sample>
tresult Plugin::process(Sample* const* in, Sample* const* out, int32 frames,
                        IParameterChanges* changes) {
  AudioBusBuffers input{}, output{};
  input.numChannels = output.numChannels = 2;
  setChannels(input, in);
  setChannels(output, out);
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = sampleSizeOf<Sample>();
  data.numSamples = frames;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &input;
  data.outputs = &output;
  data.inputParameterChanges = changes;
  return processor->process(data);
}

// The template's body is in this source file, so callers elsewhere can link only against the
// sample types instantiated here.
template tresult Plugin::process<float>(float* const*, float* const*, int32, IParameterChanges*);
template tresult Plugin::process<double>(double* const*, double* const*, int32,
                                         IParameterChanges*);

tresult Plugin::flush(IParameterChanges* changes) {
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.inputParameterChanges = changes;
  return processor->process(data);
}

}  // namespace vst3host
