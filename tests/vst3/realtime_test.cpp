// The VST 3 audio path never allocates: process with parameter points of
// every kind, in both precisions, in place, as flush calls and with no input
// bus, and between blocks the state and set-up calls a host makes while the
// plug-in runs. Every heap request of this binary is counted.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "formats/vst3/factory.h"
#include "formats/vst3/identity.h"
#include "testing/vst3host/host_objects.h"
#include "tests/realtime/counters.h"

namespace {

using namespace vst3;
using vantorelle::vst3shell::kProcessorUid;
using vantorelle::vst3shell::pluginFactory;

template <typename Sample>
void blocks(IAudioProcessor* processor, std::vector<Sample>& buffer, IParameterChanges* changes) {
  const int32 n = static_cast<int32>(buffer.size() / 4);
  Sample* in[2] = {buffer.data(), buffer.data() + n};
  Sample* out[2] = {buffer.data() + 2 * n, buffer.data() + 3 * n};
  AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = 2;
  vst3host::setChannels(inBus, in);
  vst3host::setChannels(outBus, out);
  ProcessData data{};
  data.symbolicSampleSize = vst3host::sampleSizeOf<Sample>();
  data.inputParameterChanges = changes;
  for (int32 frames : {1, 64, n, 0, -3}) {
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    processor->process(data);
    data.inputs = &outBus;  // in place
    processor->process(data);
    data.numInputs = 0;  // no input bus
    data.inputs = nullptr;
    processor->process(data);
    data.numOutputs = 0;  // neither bus: a flush
    data.outputs = nullptr;
    processor->process(data);
  }
}

TEST(Vst3RealTime, ProcessingStateAndSetUpNeverAllocate) {
  void* obj = nullptr;
  ASSERT_EQ(pluginFactory()->createInstance(kProcessorUid.bytes, IComponent::iid.bytes, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  ASSERT_EQ(component->queryInterface(IAudioProcessor::iid.bytes, &obj), kResultOk);
  auto* processor = static_cast<IAudioProcessor*>(obj);
  vst3host::ParameterChanges changes;
  for (ParamID id : {0u, 5u, 6u, 9u, 0xFFFFFFFFu})
    for (int32 offset : {0, 3, 1, 70, 5000, -4})
      for (double value : {0.25, 1.5, -1.0, double(NAN)}) changes.add(id, offset, value);
  int32 index;
  changes.newQueue(5).addPoint(2, 0.9, index);  // a second queue for one id
  std::vector<float> single(4 * 512, 0.25f);
  std::vector<double> wide(4 * 512, -0.25);
  const std::vector<unsigned char> chunk(28, 0x3E);
  vst3host::MemoryStream state(chunk), bank(std::vector<unsigned char>{'C', 'c', 'n', 'K', 0, 0, 0, 9});
  long counted;
  {
    Counting counting;
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    processor->setupProcessing(setup);
    component->setActive(1);
    processor->setProcessing(1);
    blocks(processor, single, &changes);
    blocks(processor, wide, &changes);
    component->setState(&state);
    component->setState(&bank);
    single[3] = NAN;  // ends with the clearing of the reverb
    blocks(processor, single, nullptr);
    processor->getTailSamples();
    processor->setProcessing(0);
    component->setActive(0);
    setup.sampleRate = 192000.0;
    processor->setupProcessing(setup);
    counted = allocations;
  }
  EXPECT_EQ(counted, 0);
  {
    Counting counting;  // the counter sees this binary's allocations
    std::vector<int> v(3);
    EXPECT_EQ(allocations, 1);
  }
  processor->release();
  component->release();
}

}  // namespace
