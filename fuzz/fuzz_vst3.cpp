// The VST 3 processor and controller driven by arbitrary host behaviour: a
// program of state loads (any bytes: our chunk, VST 2.4 bank and program
// images, anything else), process calls (sample counts from negative up,
// both precisions, buses missing, short or with null channels, in place or
// not, parameter queues with values outside 0..1, NaN, offsets out of order
// or past the block, unknown ids, a second queue for one id), controller
// requests and set-up calls. With audio-level input every answer is a clear
// refusal or a sound result: a refused state changes nothing, an accepted
// one holds values in 0..1, every output written is finite, separate inputs
// are never written, texts end within their buffers.
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/vst3/factory.h"
#include "formats/vst3/identity.h"
#include "fuzz/fuzz_input.h"
#include "testing/vst3host/host_objects.h"

using namespace vst3;
using vantorelle::fuzzing::FuzzInput;
using vst3host::MemoryStream;
using vst3host::ParameterChanges;
using vst3host::sampleSizeOf;
using vst3host::setChannels;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Holds one reference for each of its three pointers. The processor is reached through the
// component, while the controller is created separately from the factory.
struct Plugin {
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  Plugin() {
    IPluginFactory3* f = vantorelle::vst3shell::pluginFactory();
    void* obj = nullptr;
    // The interface id must name the type obj is cast to afterwards: a void pointer carries no
    // type, so a mismatch would compile and then call through the wrong table.
    check(f->createInstance(vantorelle::vst3shell::kProcessorUid.bytes, IComponent::iid.bytes, &obj) == kResultOk);
    component = static_cast<IComponent*>(obj);
    // A successful queryInterface adds a reference, which is why the destructor releases processor
    // as well as component.
    check(component->queryInterface(IAudioProcessor::iid.bytes, &obj) == kResultOk);
    processor = static_cast<IAudioProcessor*>(obj);
    check(f->createInstance(vantorelle::vst3shell::kControllerUid.bytes, IEditController::iid.bytes, &obj) ==
          kResultOk);
    controller = static_cast<IEditController*>(obj);
    component->initialize(nullptr);
    controller->initialize(nullptr);
  }
  // Both terminate calls come before the releases, while the references still keep the objects
  // alive.
  ~Plugin() {
    controller->terminate();
    component->terminate();
    processor->release();
    controller->release();
    component->release();
  }
  // Goes through getState as a host would, so comparing two results shows whether a call in
  // between changed the saved parameters.
  std::vector<unsigned char> state() const {
    MemoryStream s;
    check(component->getState(&s) == kResultOk);
    return s.bytes();
  }
};

// Our state is 28 bytes of seven floats in 0..1.
void checkState(const std::vector<unsigned char>& bytes) {
  check(bytes.size() == 28);
  for (int i = 0; i < 7; ++i) {
    float v;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    // NaN fails both comparisons, so this rejects it along with values out of range.
    check(v >= 0.0f && v <= 1.0f);
  }
}

// Below 200 the value is a float widened to double; from 200 up it is eight raw bytes, which also
// reach doubles outside the float range.
double wildValue(FuzzInput& in) {
  const uint8_t kind = in.byte();
  if (kind < 200) return in.wildFloat();
  return in.take<double>();
}

// Feeds the same bytes to the component and the controller and requires them to agree on the
// answer and on the resulting values. The drawn length is at most 4095 and is cut to what the
// input still holds.
void loadState(FuzzInput& in, Plugin& p) {
  size_t got = 0;
  const uint8_t* bytes = in.bytes(in.take<uint16_t>() % 4096, got);
  const std::vector<unsigned char> data(bytes, bytes + got);
  const std::vector<unsigned char> before = p.state();
  // Two streams, so that what the component reads does not move the position the controller starts
  // from.
  MemoryStream forComponent(data), forController(data);
  const tresult r = p.component->setState(&forComponent);
  const std::vector<unsigned char> after = p.state();
  checkState(after);
  if (r != kResultOk) check(after == before);
  const tresult c = p.controller->setComponentState(&forController);
  check(c == r);  // both sides read the same bytes the same way
  if (c == kResultOk)
    for (int i = 0; i < 7; ++i) {
      float v;
      std::memcpy(&v, after.data() + 4 * i, 4);
      // The comparison is exact: for a stored 0.1f the controller must return that float widened,
      // about 0.1000000015, and not the double 0.1.
      check(p.controller->getParamNormalized(static_cast<ParamID>(i)) == static_cast<double>(v));
    }
}

// Builds up to nine queues of up to five points. Ids 0 to 6 are the parameters, 7 to 9 are
// unknown, and an id may be drawn twice.
void fillChanges(FuzzInput& in, ParameterChanges& changes, int32 frames) {
  const int queues = in.byte() % 10;
  for (int q = 0; q < queues; ++q) {
    const uint8_t which = in.byte();
    const ParamID id = which == 255 ? kNoParamId : static_cast<ParamID>(which % 10);
    vst3host::ParamValueQueue& queue = changes.newQueue(id);
    const int points = in.byte() % 6;
    for (int k = 0; k < points; ++k) {
      const uint8_t how = in.byte();
      // This scaling stays inside the block: byte 255 with 2048 frames gives 2040. Points are
      // added as drawn, not sorted by offset.
      int32 offset = how < 200 ? (frames > 0 ? static_cast<int32>(in.byte()) * frames / 256 : 0)
                               : static_cast<int32>(in.take<int16_t>());
      int32 index;
      queue.addPoint(offset, wildValue(in), index);
    }
  }
}

// Builds one process call from the input, runs it, and then checks the result code, the outputs,
// the inputs and the parameter state.
template <typename Sample>
void processBlock(FuzzInput& in, Plugin& p) {
  const uint8_t kind = in.byte();
  const int32 frames = kind < 8 ? static_cast<int32>(kind) - 4 : 1 + in.take<uint16_t>() % 2048;
  const size_t n = frames > 0 ? static_cast<size_t>(frames) : 0;
  // One byte sets several choices at once. A shape of 9 means in place, one input bus, one output
  // bus and two input channels.
  const uint8_t shape = in.byte();
  const bool inPlace = shape & 1;
  const int32 numInputs = (shape >> 1) % 3, numOutputs = (shape >> 3) % 3;
  const int32 inChannels = (shape >> 5) % 4 == 3 ? 1 : 2, outChannels = in.byte() % 5 == 0 ? 1 : 2;
  const bool nullChannel = in.byte() % 16 == 0;

  std::vector<Sample> l(n), r(n), ol(n, Sample(-7)), orr(n, Sample(-7));
  for (size_t i = 0; i < n; ++i) {
    // Dividing a signed byte by 128 gives -1 to 0.9921875. The finite-output check relies on this
    // range, so wild samples must not be mixed in here.
    l[i] = static_cast<Sample>(static_cast<int8_t>(in.byte()) / 128.0);
    r[i] = static_cast<Sample>(static_cast<int8_t>(in.byte()) / 128.0);
  }
  const std::vector<Sample> l0 = l, r0 = r;
  Sample* ins[2] = {l.data(), r.data()};
  Sample* outs[2] = {inPlace ? l.data() : ol.data(), inPlace ? r.data() : orr.data()};
  if (nullChannel) outs[1] = nullptr;
  // Buses 0 and 1 are inputs, 2 and 3 outputs. Both buses of a side refer to the same sample
  // arrays, so a second output bus overlaps the first.
  AudioBusBuffers buses[4] = {};
  for (int b = 0; b < 4; ++b) {
    const bool input = b < 2;
    buses[b].numChannels = input ? inChannels : outChannels;
    setChannels(buses[b], input ? ins : outs);
  }
  ProcessData data{};
  data.symbolicSampleSize = sampleSizeOf<Sample>();
  if (in.byte() == 0) data.symbolicSampleSize = 7;
  data.numSamples = frames;
  data.numInputs = numInputs;
  data.numOutputs = numOutputs;
  data.inputs = numInputs ? buses : nullptr;
  data.outputs = numOutputs ? buses + 2 : nullptr;
  ParameterChanges changes;
  fillChanges(in, changes, frames);
  // The queues are filled even when they are then withheld, so the choice does not alter how much
  // input was consumed before it.
  data.inputParameterChanges = in.byte() % 8 ? &changes : nullptr;

  const tresult result = p.processor->process(data);
  if (frames < 0 || data.symbolicSampleSize == 7) check(result == kInvalidArgument);
  // Both output channels are read below, so a null or mono output has to be excluded here.
  const bool wrote = result == kResultOk && frames > 0 && numOutputs > 0 && outChannels == 2 && !nullChannel;
  if (wrote)
    for (size_t i = 0; i < n; ++i) check(std::isfinite(outs[0][i]) && std::isfinite(outs[1][i]));
  if (!inPlace) check(l == l0 && r == r0);
  checkState(p.state());
}

void controllerRequests(FuzzInput& in, Plugin& p) {
  const ParamID id = in.byte() % 9;
  const double value = wildValue(in);
  String128 text;
  // The text is filled with a non-zero unit first, so a terminator found afterwards must have been
  // written by the controller.
  for (auto& unit : text) unit = u'#';
  if (p.controller->getParamStringByValue(id, value, text) == kResultOk) {
    bool ended = false;
    for (char16 unit : text) ended = ended || unit == 0;
    check(ended);
  }
  // The value may be NaN or far outside 0..1; what is read back must still lie in range, which NaN
  // would fail.
  p.controller->setParamNormalized(id, value);
  const double now = p.controller->getParamNormalized(id);
  check(now >= 0.0 && now <= 1.0);
  // A typed text exactly a String128 long, terminated or not.
  String128 typed;
  // The modulo 15 covers the fifteen visible characters and leaves out the literal's own
  // terminator. Most units therefore look numeric, and the rest may be any byte value, 0 included.
  for (auto& unit : typed) unit = static_cast<char16>(in.byte() % 4 ? "0123456789. -+e"[in.byte() % 15] : in.byte());
  if (in.byte() % 2) typed[in.byte() % 128] = 0;
  ParamValue parsed = -1.0;
  if (p.controller->getParamValueByString(id, typed, parsed) == kResultOk) check(parsed >= 0.0 && parsed <= 1.0);
  // The round trip need not return the original value, since that may be out of range; it must
  // pass through a finite plain value and end in 0..1.
  const double plain = p.controller->normalizedParamToPlain(id, value);
  const double back = p.controller->plainParamToNormalized(id, plain);
  check(std::isfinite(plain) && back >= 0.0 && back <= 1.0);
}

// Makes the set-up calls with arbitrary arguments and ignores their answers. The component may
// still be active when setupProcessing arrives, and later process calls run in whatever condition
// this leaves.
void setUp(FuzzInput& in, Plugin& p) {
  static const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0,
                                 0.0, -1.0, NAN, INFINITY, 1e300, 1e-300};
  const uint8_t kind = in.byte();
  ProcessSetup setup{kRealtime, kSample32, 512, rates[kind % 12]};
  if (kind >= 240) setup.sampleRate = in.wildFloat();
  p.processor->setupProcessing(setup);
  p.component->setActive(in.byte() % 2);
  p.processor->setProcessing(in.byte() % 2);
  SpeakerArrangement arr[2] = {in.byte() % 2 ? kSpeakerArrStereo : kSpeakerArrMono, kSpeakerArrStereo};
  // Two claimed inputs read arr[0] and arr[1], so the count stays within the array; the output
  // arrangement is arr[1] as well.
  p.processor->setBusArrangements(arr, 1 + in.byte() % 2, arr + 1, 1);
  p.processor->getTailSamples();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Plugin p;
  // Starts from a valid, active 48 kHz set-up, so process calls reach a running plug-in even if
  // setUp is never chosen. The same instance then lives through all the steps.
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  p.processor->setupProcessing(setup);
  p.component->setActive(1);
  p.processor->setProcessing(1);
  for (int step = 0; step < 48 && !in.empty(); ++step) {
    switch (in.byte() % 5) {
      case 0: loadState(in, p); break;
      case 1: processBlock<float>(in, p); break;
      case 2: processBlock<double>(in, p); break;
      case 3: controllerRequests(in, p); break;
      default: setUp(in, p); break;
    }
  }
  return 0;
}
