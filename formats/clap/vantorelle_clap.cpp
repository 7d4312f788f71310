#include "formats/clap/vantorelle_clap.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/display_text.h"
#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/seeds.h"
#include "core/state_chunk.h"
#include "core/tail_length.h"
#include "core/timed_changes.h"
#include "core/version.h"
#include "engine/reverb.h"
#if defined(VANTORELLE_EDITOR)
#include "formats/clap/editor_gui.h"
#endif
#include "formats/clap/gui_edits.h"
#include "formats/clap/parameter_exchange.h"

namespace vantorelle::clap {
namespace {

// A parameter change from the host, or null for every other event, for a
// parameter we do not have and for an event shorter than its struct.
const clap_event_param_value* parameterChange(const clap_event_header* header) {
  if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
      header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value))
    return nullptr;
  const auto* event = reinterpret_cast<const clap_event_param_value*>(header);
  return event->param_id < static_cast<clap_id>(kNumParameters) ? event : nullptr;
}

// The stereo pair of one process call in one precision, null when the host
// did not give two channels of it.
template <typename Sample>
struct StereoBuffers {
  Sample* in[2] = {};
  Sample* out[2] = {};
};

template <typename Sample>
bool take(Sample** in, Sample** out, StereoBuffers<Sample>& b) {
  if (!in || !out || !in[0] || !in[1] || !out[0] || !out[1]) return false;
  b = {{in[0], in[1]}, {out[0], out[1]}};
  return true;
}

class Instance {
 public:
  Instance(const clap_host* host, GeneratorSeeds seeds)
      : host_(host),
        reverb_(seeds.left, seeds.right),
        parameters_(kDefaultValues),
        tail_(tailLengthSamples(kDefaultValues, 44100.0)) {
    plugin_.desc = &kDescriptor;
    plugin_.plugin_data = this;
    plugin_.init = init;
    plugin_.destroy = destroy;
    plugin_.activate = activate;
    plugin_.deactivate = deactivate;
    plugin_.start_processing = startProcessing;
    plugin_.stop_processing = stopProcessing;
    plugin_.reset = reset;
    plugin_.process = process;
    plugin_.get_extension = getExtension;
    plugin_.on_main_thread = onMainThread;
  }

  const clap_plugin* plugin() const { return &plugin_; }
  static Instance& of(const clap_plugin* p) { return *static_cast<Instance*>(p->plugin_data); }

  // ---- Plug-in ----

  // [main-thread] The host's extensions may be asked for from here on.
  static bool CLAP_ABI init(const clap_plugin* p) {
    Instance& self = of(p);
    if (self.host_->get_extension) {
      const auto* params = static_cast<const clap_host_params*>(
          self.host_->get_extension(self.host_, CLAP_EXT_PARAMS));
      if (params && params->rescan) self.hostParams_ = params;
      const auto* tail = static_cast<const clap_host_tail*>(
          self.host_->get_extension(self.host_, CLAP_EXT_TAIL));
      if (tail && tail->changed) self.hostTail_ = tail;
    }
    return true;
  }

  // [main-thread] A host may destroy with the editor still open.
  static void CLAP_ABI destroy(const clap_plugin* p) {
    Instance* self = &of(p);
#if defined(VANTORELLE_EDITOR)
    self->gui_.reset();
#endif
    delete self;
  }

  // [main-thread] A rate that, as the engine's float, is not a finite number
  // above 0 is refused.
  static bool CLAP_ABI activate(const clap_plugin* p, double sampleRate, uint32_t, uint32_t) {
    const float rate = static_cast<float>(sampleRate);
    if (!(std::isfinite(rate) && rate > 0.0f)) return false;
    Instance& self = of(p);
    self.sampleRate_.store(rate, std::memory_order_relaxed);
    self.activated_ = true;
    self.checkTail();
    self.active_.store(true, std::memory_order_relaxed);
    return true;
  }

  static void CLAP_ABI deactivate(const clap_plugin* p) {
    of(p).active_.store(false, std::memory_order_relaxed);
  }
  static bool CLAP_ABI startProcessing(const clap_plugin*) { return true; }
  static void CLAP_ABI stopProcessing(const clap_plugin*) {}

  // [audio-thread] Lines, positions, filters, output pair and generators
  // back to their state at creation; the parameters stay.
  static void CLAP_ABI reset(const clap_plugin* p) { of(p).reverb_.reset(); }

  // [audio-thread] Renders up to each parameter change's frame, applies it,
  // and goes on: the same as separate blocks with the change between them.
  // A change timed past the block applies at its end, one timed before an
  // earlier one at that earlier one's frame.
  static int32_t CLAP_ABI process(const clap_plugin* p, const clap_process* data) {
    Instance& self = of(p);
    if (!data) return CLAP_PROCESS_ERROR;
    self.parameters_.takeLoaded();
    const uint32_t frames = data->frames_count;
    StereoBuffers<float> single;
    StereoBuffers<double> wide;
    bool isDouble = false;
    bool ok = frames <= static_cast<uint32_t>(INT32_MAX);
    if (ok && frames > 0) {
      ok = data->audio_inputs && data->audio_outputs && data->audio_inputs_count >= 1 &&
           data->audio_outputs_count >= 1 && data->audio_inputs[0].channel_count >= 2 &&
           data->audio_outputs[0].channel_count >= 2;
      if (ok) {
        const clap_audio_buffer& in = data->audio_inputs[0];
        const clap_audio_buffer& out = data->audio_outputs[0];
        // Both ports are declared to need the same precision on both sides.
        if (!take(in.data32, out.data32, single)) {
          ok = take(in.data64, out.data64, wide);
          isDouble = ok;
        }
      }
    }
    self.passOnGuiEdits(data->out_events);
    EventChanges changes(data->in_events, self);
    if (!ok) {
      // Nothing to render into, but the values still change as the host said.
      changes.applyUntil(INT32_MAX);
      self.tellTail();
      return CLAP_PROCESS_ERROR;
    }
    renderBetweenChanges(static_cast<int32_t>(frames), changes, [&](int32_t from, int32_t to) {
      isDouble ? self.render(wide, from, to) : self.render(single, from, to);
    });
    if (frames > 0) data->audio_outputs[0].constant_mask = 0;
    self.tellTail();
    return CLAP_PROCESS_CONTINUE;
  }

  static const void* CLAP_ABI getExtension(const clap_plugin*, const char* id);
  // [main-thread] The host's answer to request_callback: a tail check the
  // audio side asked for.
  static void CLAP_ABI onMainThread(const clap_plugin* p) {
    Instance& self = of(p);
    if (self.tailCheckAsked_.exchange(false, std::memory_order_acquire)) self.checkTail();
  }

  // ---- Audio ports: one stereo pair, each the other's in-place partner ----

  static uint32_t CLAP_ABI portCount(const clap_plugin*, bool) { return 1; }

  static bool CLAP_ABI portInfo(const clap_plugin*, uint32_t index, bool isInput,
                                clap_audio_port_info* info) {
    if (index != 0 || !info) return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    boundedCopy(info->name, isInput ? "Main In" : "Main Out", sizeof info->name - 1);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = 0;
    return true;
  }

  // ---- Parameters: ids 0 to 6 in the order of the VST parameters ----

  static uint32_t CLAP_ABI paramCount(const clap_plugin*) { return kNumParameters; }

  static bool CLAP_ABI paramInfo(const clap_plugin*, uint32_t index, clap_param_info* info) {
    if (index >= static_cast<uint32_t>(kNumParameters) || !info) return false;
    const ParameterInfo& p = kParameters[index];
    std::memset(info, 0, sizeof *info);
    info->id = static_cast<clap_id>(p.index);
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    boundedCopy(info->name, p.name, sizeof info->name - 1);
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = p.defaultValue;
    return true;
  }

  // [main-thread] The value in effect (clamped, after a state load).
  static bool CLAP_ABI paramValue(const clap_plugin* p, clap_id id, double* value) {
    if (id >= static_cast<clap_id>(kNumParameters) || !value) return false;
    *value = of(p).parameters_.inEffect(static_cast<int32_t>(id));
    return true;
  }

  // [main-thread] The VST display text of the value as the engine would
  // store it; false when it does not fit the host's buffer.
  static bool CLAP_ABI valueToText(const clap_plugin*, clap_id id, double value, char* out,
                                   uint32_t capacity) {
    if (id >= static_cast<clap_id>(kNumParameters) || !out || capacity == 0) return false;
    char text[kDisplayLength + 1];
    formatParameterDisplay(static_cast<int32_t>(id), static_cast<float>(value), text);
    const size_t length = std::strlen(text);
    if (length >= capacity) return false;
    std::memcpy(out, text, length + 1);
    return true;
  }

  // [main-thread] Reads what valueToText writes (and numbers like it).
  static bool CLAP_ABI textToValue(const clap_plugin*, clap_id id, const char* text,
                                   double* value) {
    if (id >= static_cast<clap_id>(kNumParameters) || !text || !value) return false;
    float v;
    if (!parseParameterText(static_cast<int32_t>(id), text, v)) return false;
    *value = v;
    return true;
  }

  // [active ? audio-thread : main-thread] Changes outside processing.
  static void CLAP_ABI flush(const clap_plugin* p, const clap_input_events* in,
                             const clap_output_events* out) {
    Instance& self = of(p);
    self.parameters_.takeLoaded();
    self.passOnGuiEdits(out);
    EventChanges(in, self).applyUntil(INT32_MAX);
    if (!self.active_.load(std::memory_order_relaxed)) self.checkTail();  // the main thread
  }

  // ---- State: the 28-byte chunk of the VST build ----

  // [main-thread] The values in effect, unchanged (as the VST build saves).
  static bool CLAP_ABI save(const clap_plugin* p, const clap_ostream* stream) {
    if (!stream || !stream->write) return false;
    unsigned char chunk[kChunkSize];
    encodeChunk(of(p).parameters_.inEffect(), chunk);
    for (uint64_t done = 0; done < sizeof chunk;) {
      const int64_t n = stream->write(stream, chunk + done, sizeof chunk - done);
      if (n <= 0 || static_cast<uint64_t>(n) > sizeof chunk - done) return false;
      done += static_cast<uint64_t>(n);
    }
    return true;
  }

  // [main-thread] Exactly one chunk, clamped as the VST build loads it; any
  // other length is not a state this plug-in wrote and changes nothing. The
  // audio side takes the values at the start of its next block.
  static bool CLAP_ABI load(const clap_plugin* p, const clap_istream* stream) {
    if (!stream || !stream->read) return false;
    unsigned char bytes[kChunkSize + 1];  // one more, to see that the stream ends
    uint64_t done = 0;
    while (done < sizeof bytes) {
      const int64_t n = stream->read(stream, bytes + done, sizeof bytes - done);
      if (n < 0 || static_cast<uint64_t>(n) > sizeof bytes - done) return false;
      if (n == 0) break;
      done += static_cast<uint64_t>(n);
    }
    if (done != kChunkSize) return false;
    Instance& self = of(p);
    self.parameters_.publishLoaded(decodeChunk(*reinterpret_cast<unsigned char(*)[kChunkSize]>(bytes)));
    if (self.hostParams_) self.hostParams_->rescan(self.host_, CLAP_PARAM_RESCAN_VALUES);
    self.checkTail();
    return true;
  }

  // ---- Latency ----

  static uint32_t CLAP_ABI latency(const clap_plugin*) { return 0; }

#if defined(VANTORELLE_EDITOR)
  // ---- The editor (clap.gui), embedded only ----

#if defined(_WIN32)
  static constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
#else
  static constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
#endif

  static bool CLAP_ABI guiApiSupported(const clap_plugin*, const char* api, bool floating) {
    return !floating && api && std::strcmp(api, kWindowApi) == 0;
  }
  static bool CLAP_ABI guiPreferredApi(const clap_plugin*, const char** api, bool* floating) {
    if (!api || !floating) return false;
    *api = kWindowApi;
    *floating = false;
    return true;
  }
  // A second create, another API or a floating window: false.
  static bool CLAP_ABI guiCreate(const clap_plugin* p, const char* api, bool floating) {
    Instance& self = of(p);
    if (self.gui_ || !guiApiSupported(p, api, floating)) return false;
    self.gui_ = EditorGui::create(self.host_, self.parameters_, self.guiEdits_, self.sampleRate_, self.activated_);
    return self.gui_ != nullptr;
  }
  static void CLAP_ABI guiDestroy(const clap_plugin* p) { of(p).gui_.reset(); }
  // Clamped to 1..2.
  static bool CLAP_ABI guiSetScale(const clap_plugin* p, double scale) {
    Instance& self = of(p);
    return self.gui_ && self.gui_->setScale(scale);
  }
  static bool CLAP_ABI guiGetSize(const clap_plugin* p, uint32_t* width, uint32_t* height) {
    Instance& self = of(p);
    if (!self.gui_ || !width || !height) return false;
    self.gui_->size(*width, *height);
    return true;
  }
  static bool CLAP_ABI guiCanResize(const clap_plugin*) { return false; }  // the size follows the scale
  static bool CLAP_ABI guiResizeHints(const clap_plugin*, clap_gui_resize_hints* hints) {
    if (!hints) return false;
    *hints = {false, false, false, 0, 0};
    return true;
  }
  static bool CLAP_ABI guiAdjustSize(const clap_plugin* p, uint32_t* width, uint32_t* height) {
    return guiGetSize(p, width, height);
  }
  static bool CLAP_ABI guiSetSize(const clap_plugin* p, uint32_t width, uint32_t height) {
    uint32_t w = 0, h = 0;
    return guiGetSize(p, &w, &h) && w == width && h == height;
  }
  static bool CLAP_ABI guiSetParent(const clap_plugin* p, const clap_window* window) {
    Instance& self = of(p);
    if (!self.gui_ || !window || !window->api || std::strcmp(window->api, kWindowApi) != 0) return false;
    return self.gui_->setParent(*window);
  }
  static bool CLAP_ABI guiSetTransient(const clap_plugin*, const clap_window*) { return false; }
  static void CLAP_ABI guiSuggestTitle(const clap_plugin*, const char*) {}
  static bool CLAP_ABI guiShow(const clap_plugin* p) {
    Instance& self = of(p);
    return self.gui_ && self.gui_->setVisible(true);
  }
  static bool CLAP_ABI guiHide(const clap_plugin* p) {
    Instance& self = of(p);
    return self.gui_ && self.gui_->setVisible(false);
  }
  // The host's run loop (Linux): our X connection is readable, our timer is due.
  static void CLAP_ABI onFd(const clap_plugin* p, int, uint32_t) {
    Instance& self = of(p);
    if (self.gui_) self.gui_->idle();
  }
  static void CLAP_ABI onTimer(const clap_plugin* p, clap_id id) {
    Instance& self = of(p);
    if (self.gui_ && self.gui_->ownsTimer(id)) self.gui_->idle();
  }
#endif

  // ---- Tail ----

  // [main-thread, audio-thread] At the values in effect and the rate of the
  // last activation; infinite (above INT32_MAX) when the settings sustain.
  // The length the main thread keeps: after a change on the audio side, the
  // previous one until the main-thread callback has worked it out.
  static uint32_t CLAP_ABI tail(const clap_plugin* p) {
    return of(p).tail_.load(std::memory_order_relaxed);
  }

 private:
  // The host's events of one call as the timed changes of
  // renderBetweenChanges: the parameter changes in list order, each due at
  // its time.
  class EventChanges {
   public:
    EventChanges(const clap_input_events* events, Instance& instance)
        : events_(events),
          count_(events && events->size && events->get ? events->size(events) : 0),
          instance_(instance) {
      seek();
    }
    void applyUntil(int32_t frame) {
      for (; pending_ && dueAt(*pending_) <= frame; ++next_, seek()) instance_.apply(*pending_);
    }
    int32_t nextFrame(int32_t frame, int32_t end) const {
      const int32_t due = pending_ ? dueAt(*pending_) : end;
      return due > frame && due < end ? due : end;
    }

   private:
    static int32_t dueAt(const clap_event_param_value& change) {
      return change.header.time < static_cast<uint32_t>(INT32_MAX)
                 ? static_cast<int32_t>(change.header.time)
                 : INT32_MAX;
    }
    // The first parameter change from next_ on, or null.
    void seek() {
      for (pending_ = nullptr; next_ < count_; ++next_)
        if ((pending_ = parameterChange(events_->get(events_, next_)))) return;
    }

    const clap_input_events* events_;
    uint32_t count_;
    uint32_t next_ = 0;
    const clap_event_param_value* pending_ = nullptr;
    Instance& instance_;
  };

  template <typename Sample>
  void render(const StereoBuffers<Sample>& b, int32_t from, int32_t to) {
    if (to <= from) return;
    const int32_t n = to - from;
    const float rate = sampleRate_.load(std::memory_order_relaxed);
    if constexpr (sizeof(Sample) == sizeof(float))
      reverb_.processReplacing(b.in[0] + from, b.in[1] + from, b.out[0] + from, b.out[1] + from,
                               n, parameters_.audio(), rate);
    else
      reverb_.processDoubleReplacing(b.in[0] + from, b.in[1] + from, b.out[0] + from,
                                     b.out[1] + from, n, parameters_.audio(), rate);
  }

  // [audio-thread or main-thread, as flush] The editor's gestures and
  // values since the last block: the values applied, and all of it told to
  // the host in order at the block's start. Where the host's list is full,
  // the values are still applied.
  void passOnGuiEdits(const clap_output_events* out) {
    guiEdits_.take([&](char kind, int32_t index, float value) {
      const clap_id id = static_cast<clap_id>(index);
      if (kind == 'v') {
        if (parameters_.set(index, value)) askForTailCheck();
        clap_event_param_value e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        if (out && out->try_push) out->try_push(out, &e.header);
        return;
      }
      clap_event_param_gesture g{};
      g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID,
                  static_cast<uint16_t>(kind == 'b' ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0};
      g.param_id = id;
      if (out && out->try_push) out->try_push(out, &g.header);
    });
  }

  // The value as the VST build's setParameter stores it: rounded to float,
  // not clamped (non-finite values included).
  void apply(const clap_event_param_value& change) {
    if (parameters_.set(static_cast<int32_t>(change.param_id), static_cast<float>(change.value)))
      askForTailCheck();
  }

  // The main thread keeps the tail length current, and a host that offers
  // the tail extension hears when it changes. Working it out takes about 13
  // microseconds, so the audio side never does: a change of values there
  // asks for a main-thread callback, which works it out and leaves the news
  // for the audio side's next block.

  // [main-thread] At creation, after activate, a load, a flush while
  // inactive, or the callback.
  void checkTail() {
    const uint32_t length = tailLengthSamples(parameters_.inEffect(),
                                              sampleRate_.load(std::memory_order_relaxed));
    if (length == tail_.load(std::memory_order_relaxed)) return;
    tail_.store(length, std::memory_order_relaxed);
    if (hostTail_) tailChanged_.store(true, std::memory_order_release);
  }

  // [audio-thread] Asks for the check once until the main thread has made it.
  void askForTailCheck() {
    if (!host_->request_callback) return;
    if (!tailCheckAsked_.exchange(true, std::memory_order_acq_rel)) host_->request_callback(host_);
  }

  // [audio-thread] At the end of a block.
  void tellTail() {
    if (tailChanged_.load(std::memory_order_relaxed) &&
        tailChanged_.exchange(false, std::memory_order_acquire))
      hostTail_->changed(host_);
  }

  clap_plugin plugin_;
  const clap_host* host_;
  const clap_host_params* hostParams_ = nullptr;
  const clap_host_tail* hostTail_ = nullptr;
  Reverb reverb_;
  std::atomic<float> sampleRate_{44100.0f};  // the last accepted; 44100 before any
  ParameterExchange parameters_;
  std::atomic<bool> active_{false};
  std::atomic<uint32_t> tail_;  // written by the main thread only
  std::atomic<bool> tailCheckAsked_{false};
  std::atomic<bool> tailChanged_{false};
  bool activated_ = false;  // the main thread's: the rate is the host's
  GuiEdits guiEdits_;
#if defined(VANTORELLE_EDITOR)
  std::unique_ptr<EditorGui> gui_;  // the main thread's
#endif
};

const clap_plugin_audio_ports kAudioPorts = {Instance::portCount, Instance::portInfo};
const clap_plugin_params kParams = {Instance::paramCount,  Instance::paramInfo,
                                    Instance::paramValue,  Instance::valueToText,
                                    Instance::textToValue, Instance::flush};
const clap_plugin_state kState = {Instance::save, Instance::load};
const clap_plugin_latency kLatency = {Instance::latency};
const clap_plugin_tail kTail = {Instance::tail};
#if defined(VANTORELLE_EDITOR)
const clap_plugin_gui kGui = {Instance::guiApiSupported, Instance::guiPreferredApi, Instance::guiCreate,
                              Instance::guiDestroy,      Instance::guiSetScale,     Instance::guiGetSize,
                              Instance::guiCanResize,    Instance::guiResizeHints,  Instance::guiAdjustSize,
                              Instance::guiSetSize,      Instance::guiSetParent,    Instance::guiSetTransient,
                              Instance::guiSuggestTitle, Instance::guiShow,         Instance::guiHide};
#if !defined(_WIN32)
const clap_plugin_posix_fd_support kPosixFd = {Instance::onFd};
const clap_plugin_timer_support kTimer = {Instance::onTimer};
#endif
#endif

const void* CLAP_ABI Instance::getExtension(const clap_plugin*, const char* id) {
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
  if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
#if defined(VANTORELLE_EDITOR)
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
#if !defined(_WIN32)
  if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kPosixFd;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimer;
#endif
#endif
  return nullptr;
}

// ---- Factory ----

uint32_t CLAP_ABI pluginCount(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* CLAP_ABI pluginDescriptor(const clap_plugin_factory*,
                                                        uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}

// [thread-safe] Calls nothing of the host's (not allowed here); the seeds are
// drawn now, as the VST build draws them at construction.
const clap_plugin* CLAP_ABI createPlugin(const clap_plugin_factory*, const clap_host* host,
                                         const char* id) {
  if (!host || !clapVersionIsCompatible(host->clap_version) || !id ||
      std::strcmp(id, kPluginId) != 0)
    return nullptr;
  Instance* instance = new (std::nothrow) Instance(host, drawSeeds());
  return instance ? instance->plugin() : nullptr;
}

const char* const kFeatures[] = {"audio-effect", "reverb", "stereo", nullptr};

}  // namespace

const clap_plugin_descriptor kDescriptor = {
    kClapVersion, kPluginId, kEffectName, kVendorName, "", "", "", kVersionString,
    "Stereo algorithmic room reverb", kFeatures};

const clap_plugin_factory kFactory = {pluginCount, pluginDescriptor, createPlugin};

}  // namespace vantorelle::clap
