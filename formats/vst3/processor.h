#pragma once
// The audio processor component: one stereo bus in and out, the seven
// parameter values and the reverb. Translates the host's calls; no signal
// processing of its own.
//
// Thread tags: [main-thread] is the host's user-interface thread,
// [audio-thread] its processing thread, [any-thread] either. The audio path
// (process, setProcessing) never allocates, locks or waits.
#include <atomic>
#include <cstdint>

#include "core/parameter_set.h"
#include "core/seeds.h"
#include "engine/reverb.h"
#include "formats/vst3/abi.h"
#include "formats/vst3/reference_counted.h"

namespace vantorelle::vst3shell {

class Processor final : public ReferenceCounted<Processor, vst3::IComponent, vst3::IAudioProcessor,
                                                 vst3::IProcessContextRequirements, vst3::IConnectionPoint> {
 public:
  // [main-thread] Draws the two generator seeds from the C library's rand,
  // left then right, as the VST 2.4 build does when the host creates it.
  Processor() : Processor(drawSeeds()) {}

  // FUnknown [any-thread]. A new object holds one reference (ReferenceCounted).
  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;

  // IPluginBase [main-thread]. Keeps the host context (for the messages to
  // the controller); a second initialize or a terminate without one answers
  // kResultFalse.
  vst3::tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
  vst3::tresult PLUGIN_API terminate() override;

  // IComponent [main-thread]
  vst3::tresult PLUGIN_API getControllerClassId(vst3::TUID classId) override;
  vst3::tresult PLUGIN_API setIoMode(vst3::IoMode mode) override;
  vst3::int32 PLUGIN_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult PLUGIN_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir,
                                      vst3::int32 index, vst3::BusInfo& bus) override;
  vst3::tresult PLUGIN_API getRoutingInfo(vst3::RoutingInfo& inInfo,
                                          vst3::RoutingInfo& outInfo) override;
  vst3::tresult PLUGIN_API activateBus(vst3::MediaType type, vst3::BusDirection dir,
                                       vst3::int32 index, vst3::TBool state) override;
  // Switching on and off never resets the reverb: the tail carries on.
  vst3::tresult PLUGIN_API setActive(vst3::TBool state) override;
  // The 28-byte chunk; setState also takes the VST 2.4 bank images (state.h)
  // and leaves the values alone when it refuses (kResultFalse). Safe while
  // processing: the values are atomics the next block reads.
  vst3::tresult PLUGIN_API setState(vst3::IBStream* state) override;
  vst3::tresult PLUGIN_API getState(vst3::IBStream* state) override;

  // IAudioProcessor
  // [main-thread] Stereo in, stereo out, nothing else (kResultFalse).
  vst3::tresult PLUGIN_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                              vst3::SpeakerArrangement* outputs,
                                              vst3::int32 numOuts) override;
  vst3::tresult PLUGIN_API getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                             vst3::SpeakerArrangement& arr) override;
  vst3::tresult PLUGIN_API canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 PLUGIN_API getLatencySamples() override { return 0; }
  // [main-thread] Takes the sample rate; one that is not a finite float above
  // 0 is refused and the last valid rate kept (44100 until one comes). The
  // controller is told it (its editor shows times at the host's rate).
  vst3::tresult PLUGIN_API setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult PLUGIN_API setProcessing(vst3::TBool state) override;  // [any-thread]
  // [audio-thread] Parameter points take effect at their sample offsets: the
  // block is processed in pieces split there.
  vst3::tresult PLUGIN_API process(vst3::ProcessData& data) override;
  // [any-thread] Host samples after the input ends until the output has
  // decayed below -96 dBFS, for the values and rate now set; kInfiniteTail
  // where the settings sustain the tail.
  vst3::uint32 PLUGIN_API getTailSamples() override;

  // IProcessContextRequirements [main-thread]: no transport or tempo needed.
  vst3::uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

  // IConnectionPoint [main-thread]: the controller (or the host's proxy of
  // it) hears the sample rate at connect and after each setupProcessing, in
  // a message the host makes; nothing the controller sends is read.
  vst3::tresult PLUGIN_API connect(vst3::IConnectionPoint* other) override;
  vst3::tresult PLUGIN_API disconnect(vst3::IConnectionPoint* other) override;
  vst3::tresult PLUGIN_API notify(vst3::IMessage* message) override;

  // For tests: the values and the reverb as the next block would see them.
  ParameterValues parameterValues() const { return values_.snapshot(); }
  const Reverb& reverb() const { return reverb_; }
  float sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

 private:
  friend ReferenceCounted;
  explicit Processor(GeneratorSeeds seeds) : reverb_(seeds.left, seeds.right) {}
  ~Processor();  // through release() only

  void tellRate();

  template <typename Sample>
  vst3::tresult processAudio(vst3::ProcessData& data);

  bool initialized_ = false;
  bool active_ = false;
  vst3::IHostApplication* host_ = nullptr;  // from initialize, for messages
  vst3::IConnectionPoint* peer_ = nullptr;
  ParameterSet values_;
  std::atomic<float> sampleRate_{44100.0f};
  Reverb reverb_;
};

}  // namespace vantorelle::vst3shell
