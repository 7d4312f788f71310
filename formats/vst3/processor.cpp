#include "formats/vst3/processor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/tail_length.h"
#include "core/timed_changes.h"
#include "formats/vst3/identity.h"
#include "formats/vst3/parameters.h"
#include "formats/vst3/state.h"

namespace vantorelle::vst3shell {

using namespace vst3;

namespace {

// The host's parameter points of one block, read in order as the block
// advances (the changes of renderBetweenChanges): one queue per parameter (a
// second queue for the same id is ignored; unknown ids are skipped). A point
// whose offset lies behind the position reached takes effect at that
// position.
class PointReader {
 public:
  PointReader(IParameterChanges* changes, ParameterValues& values) : values_(values) {
    if (!changes) return;
    const int32 count = changes->getParameterCount();
    int32 found = 0;
    for (int32 i = 0; i < count && found < kNumParameters; ++i) {
      IParamValueQueue* queue = changes->getParameterData(i);
      if (!queue) continue;
      const ParamID id = queue->getParameterId();
      if (!isParameterId(id) || queues_[id].queue) continue;
      queues_[id].queue = queue;
      queues_[id].count = queue->getPointCount();
      fetch(queues_[id]);
      ++found;
    }
  }

  // The first offset after `position` at which a point is due, at most `end`.
  int32 nextFrame(int32 position, int32 end) const {
    int32 next = end;
    for (const Queue& q : queues_)
      if (q.pending && q.offset > position && q.offset < next) next = q.offset;
    return next;
  }

  // Applies, queue by queue in point order, every point due at `position`
  // or before. A NaN is not a value and is passed over.
  void applyUntil(int32 position) {
    for (int32 id = 0; id < kNumParameters; ++id) {
      Queue& q = queues_[id];
      while (q.pending && q.offset <= position) {
        float value;
        if (toParameterValue(q.value, value)) setParameterValue(values_, id, value);
        fetch(q);
      }
    }
  }

  // Stores the values of the parameters the host changed.
  void store(ParameterSet& set) const {
    for (int32 id = 0; id < kNumParameters; ++id)
      if (queues_[id].queue) set.set(id, parameterValue(values_, id));
  }

 private:
  struct Queue {
    IParamValueQueue* queue = nullptr;
    int32 count = 0;
    int32 next = 0;  // the point to fetch next
    bool pending = false;
    int32 offset = 0;
    double value = 0.0;
  };

  static void fetch(Queue& q) {
    q.pending = false;
    while (q.next < q.count) {
      int32 offset = 0;
      double value = 0.0;
      const bool ok = q.queue->getPoint(q.next++, offset, value) == kResultTrue;
      if (ok) {
        q.pending = true;
        q.offset = offset;
        q.value = value;
        return;
      }
    }
  }

  Queue queues_[kNumParameters];
  ParameterValues& values_;
};

template <typename Sample>
Sample** channelBuffers(const AudioBusBuffers& bus);
template <>
float** channelBuffers<float>(const AudioBusBuffers& bus) {
  return bus.channelBuffers32;
}
template <>
double** channelBuffers<double>(const AudioBusBuffers& bus) {
  return bus.channelBuffers64;
}

// The first two channels of the first bus, if the host gave them.
template <typename Sample>
bool stereoPair(const AudioBusBuffers* buses, int32 count, Sample* (&pair)[2]) {
  if (!buses || count < 1 || buses[0].numChannels < 2) return false;
  Sample** channels = channelBuffers<Sample>(buses[0]);
  if (!channels || !channels[0] || !channels[1]) return false;
  pair[0] = channels[0];
  pair[1] = channels[1];
  return true;
}

// A host that switched the output off passes no channels; anything short of
// two usable channels otherwise is a malformed call.
bool noOutputAtAll(const ProcessData& data) {
  return data.numOutputs < 1 || !data.outputs || data.outputs[0].numChannels <= 0;
}

void run(Reverb& reverb, float* const (&in)[2], float* const (&out)[2], int32 from, int32 count,
         const ParameterValues& values, float rate) {
  reverb.processReplacing(in[0] + from, in[1] + from, out[0] + from, out[1] + from, count, values,
                          rate);
}

void run(Reverb& reverb, double* const (&in)[2], double* const (&out)[2], int32 from,
         int32 count, const ParameterValues& values, float rate) {
  reverb.processDoubleReplacing(in[0] + from, in[1] + from, out[0] + from, out[1] + from, count,
                                values, rate);
}

}  // namespace

tresult PLUGIN_API Processor::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) ||
      sameUid(iid, IComponent::iid)) {
    *obj = static_cast<IComponent*>(this);
  } else if (sameUid(iid, IAudioProcessor::iid)) {
    *obj = static_cast<IAudioProcessor*>(this);
  } else if (sameUid(iid, IProcessContextRequirements::iid)) {
    *obj = static_cast<IProcessContextRequirements*>(this);
  } else if (sameUid(iid, IConnectionPoint::iid)) {
    *obj = static_cast<IConnectionPoint*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

Processor::~Processor() {
  if (peer_) peer_->release();
  if (host_) host_->release();
}

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
  if (initialized_) return kResultFalse;
  initialized_ = true;
  if (context && context->queryInterface(IHostApplication::iid.bytes, reinterpret_cast<void**>(&host_)) != kResultOk)
    host_ = nullptr;
  return kResultOk;
}

tresult PLUGIN_API Processor::terminate() {
  if (!initialized_) return kResultFalse;
  initialized_ = false;
  active_ = false;
  if (host_) host_->release();
  host_ = nullptr;
  return kResultOk;
}

tresult PLUGIN_API Processor::connect(IConnectionPoint* other) {
  if (!other) return kInvalidArgument;
  if (peer_) return kResultFalse;  // one peer
  other->addRef();
  peer_ = other;
  tellRate();
  return kResultOk;
}

tresult PLUGIN_API Processor::disconnect(IConnectionPoint* other) {
  if (!other || other != peer_) return kInvalidArgument;
  peer_->release();
  peer_ = nullptr;
  return kResultOk;
}

tresult PLUGIN_API Processor::notify(IMessage* message) { return message ? kResultOk : kInvalidArgument; }

void Processor::tellRate() {
  if (!peer_ || !host_) return;
  // IDs as the host's createInstance takes them: its own copies.
  TUID cid, iid;
  std::memcpy(cid, IMessage::iid.bytes, sizeof cid);
  std::memcpy(iid, IMessage::iid.bytes, sizeof iid);
  IMessage* message = nullptr;
  if (host_->createInstance(cid, iid, reinterpret_cast<void**>(&message)) != kResultOk || !message) return;
  message->setMessageID(kSampleRateMessage);
  if (IAttributeList* attributes = message->getAttributes())
    if (attributes->setFloat(kSampleRateAttribute, sampleRate_.load(std::memory_order_relaxed)) == kResultOk)
      peer_->notify(message);
  message->release();
}

tresult PLUGIN_API Processor::getControllerClassId(TUID classId) {
  if (!classId) return kInvalidArgument;
  std::memcpy(classId, kControllerUid.bytes, sizeof kControllerUid.bytes);
  return kResultOk;
}

tresult PLUGIN_API Processor::setIoMode(IoMode /*mode*/) { return kResultOk; }

int32 PLUGIN_API Processor::getBusCount(MediaType type, BusDirection dir) {
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult PLUGIN_API Processor::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                         BusInfo& bus) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  bus = {};
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = 2;
  copyToUtf16(dir == kInput ? "Stereo In" : "Stereo Out", bus.name, 128);
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  return kResultOk;
}

tresult PLUGIN_API Processor::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/) {
  return kNotImplemented;
}

tresult PLUGIN_API Processor::activateBus(MediaType type, BusDirection dir, int32 index,
                                          TBool /*state*/) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  return kResultTrue;
}

tresult PLUGIN_API Processor::setActive(TBool state) {
  const bool on = state != 0;
  if (on == active_) return kResultFalse;
  active_ = on;
  return kResultOk;
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
  if (!state) return kInvalidArgument;
  StreamSource source(state);
  ParameterValues values{};
  if (programbank::readState(source, values) == programbank::StateForm::Refused)
    return kResultFalse;
  values_.assign(values);
  return kResultOk;
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  return writeState(state, values_.snapshot()) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
  const bool stereo = numIns == 1 && numOuts == 1 && inputs && outputs &&
                      inputs[0] == kSpeakerArrStereo && outputs[0] == kSpeakerArrStereo;
  return stereo ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::getBusArrangement(BusDirection dir, int32 index,
                                                SpeakerArrangement& arr) {
  if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  arr = kSpeakerArrStereo;
  return kResultOk;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                            : kResultFalse;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
  // The engine runs at the float rate, as the VST 2.4 build receives it.
  const float rate = static_cast<float>(setup.sampleRate);
  if (!std::isfinite(rate) || !(rate > 0.0f)) return kResultFalse;
  sampleRate_.store(rate, std::memory_order_relaxed);
  tellRate();
  return kResultOk;
}

tresult PLUGIN_API Processor::setProcessing(TBool /*state*/) { return kResultOk; }

tresult PLUGIN_API Processor::process(ProcessData& data) {
  if (data.numSamples < 0) return kInvalidArgument;
  if (data.symbolicSampleSize == kSample32) return processAudio<float>(data);
  if (data.symbolicSampleSize == kSample64) return processAudio<double>(data);
  return kInvalidArgument;
}

template <typename Sample>
tresult Processor::processAudio(ProcessData& data) {
  ParameterValues values = values_.snapshot();
  const float rate = sampleRate();
  PointReader points(data.inputParameterChanges, values);
  const int32 frames = data.numSamples;
  tresult result = kResultOk;
  Sample* out[2];
  Sample* in[2];
  if (frames > 0 && stereoPair(data.outputs, data.numOutputs, out)) {
    if (!stereoPair(data.inputs, data.numInputs, in)) {
      // No input bus: the reverb runs on silence (its tail goes on).
      std::fill(out[0], out[0] + frames, Sample(0));
      std::fill(out[1], out[1] + frames, Sample(0));
      in[0] = out[0];
      in[1] = out[1];
    }
    // Each piece between two point offsets is one engine block with the
    // values due at its start.
    renderBetweenChanges(frames, points, [&](int32 from, int32 to) {
      run(reverb_, in, out, from, to - from, values, rate);
    });
    data.outputs[0].silenceFlags = 0;  // a reverb's output is not silence
  } else {
    if (frames > 0 && !noOutputAtAll(data)) result = kInvalidArgument;
    points.applyUntil(INT32_MAX);
  }
  points.store(values_);
  return result;
}

// The decay length for the values and rate now set, or kInfiniteTail where
// the settings sustain the tail: what a host needs to render it whole.
uint32 PLUGIN_API Processor::getTailSamples() {
  return tailLengthSamples(values_.snapshot(), sampleRate());
}

}  // namespace vantorelle::vst3shell
