#pragma once
// The host side of CLAP for our test host: loading a .clap file, the host
// object a plug-in sees (with the extensions hosts commonly offer, every
// call recorded), event lists, byte streams that move a few bytes per call,
// and one plug-in instance driven as hosts drive it.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/clap/abi.h"
#include "testing/hostkit/hostkit.h"

namespace claphost {

using hostkit::nativePath;

// dlopen / LoadLibrary, then the exported object clap_entry (the library
// stays loaded for the life of the process). Null and a message on failure.
const clap_plugin_entry* loadEntry(const std::string& path, std::string& error);

// What the plug-in called on the host, from any thread.
struct HostLog {
  std::atomic<int> calls{0};  // every host function, get_extension included
  std::atomic<int> extensionQueries{0};
  std::atomic<int> rescans{0};
  std::atomic<uint32_t> rescanFlags{0};  // all flags seen, or-ed
  std::atomic<int> tailChanged{0};
  std::atomic<int> latencyChanged{0};
  std::atomic<int> flushRequests{0};
  std::atomic<int> dirtyMarks{0};
  std::atomic<int> callbackRequests{0};  // request_callback: on_main_thread wanted
  std::atomic<int> messages{0};  // clap.log; the texts go to stderr
};

// Where the host's posix-fd-support and timer-support put what the plug-in
// registers (the editor check's run loop). [main-thread]
struct RunLoopHooks {
  virtual ~RunLoopHooks() = default;
  virtual bool addDescriptor(int fd) = 0;
  virtual bool removeDescriptor(int fd) = 0;
  virtual bool addTimer(uint32_t milliseconds, clap_id& id) = 0;
  virtual bool removeTimer(clap_id id) = 0;
};

class Host {
 public:
  // offerExtensions false plays a host that answers null to every query.
  explicit Host(bool offerExtensions = true, clap_version_t version = kClapVersion);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const clap_host* get() const { return &host_; }
  HostLog log;
  // With hooks the host offers posix-fd-support and timer-support.
  RunLoopHooks* runLoop = nullptr;

 private:
  static Host& of(const clap_host* h) { return *static_cast<Host*>(h->host_data); }
  static const void* CLAP_ABI getExtension(const clap_host* h, const char* id);
  static void CLAP_ABI request(const clap_host* h);
  static void CLAP_ABI requestCallback(const clap_host* h);

  clap_host host_;
  bool offerExtensions_;
};

// The events of one call or flush: parameter values, or any other type and
// space with the same layout; kept in the order added.
class EventList {
 public:
  EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  void add(uint32_t time, clap_id id, double value, uint16_t type = CLAP_EVENT_PARAM_VALUE,
           uint16_t space = CLAP_CORE_EVENT_SPACE_ID, uint32_t size = sizeof(clap_event_param_value));
  void clear() { events_.clear(); }
  bool empty() const { return events_.empty(); }
  const clap_input_events* get() const { return &list_; }

 private:
  static uint32_t CLAP_ABI size(const clap_input_events* l);
  static const clap_event_header* CLAP_ABI at(const clap_input_events* l, uint32_t index);
  std::vector<clap_event_param_value> events_;
  clap_input_events list_;
};

// Where the plug-in may push events; counts and keeps them.
struct OutEvent {
  uint16_t type;
  clap_id id;
  double value;  // of a PARAM_VALUE
};
class OutputEvents {
 public:
  OutputEvents();
  const clap_output_events* get() const { return &list_; }
  int pushed = 0;
  std::vector<OutEvent> events;

 private:
  static bool CLAP_ABI push(const clap_output_events* l, const clap_event_header*);
  clap_output_events list_;
};

// A sink taking at most `step` bytes per call. failAt >= 0: once that many
// bytes are in, every call answers `failure` (-1 for an error, 0 for a
// stream that takes nothing).
class OutStream {
 public:
  explicit OutStream(size_t step, int64_t failAt = -1, int64_t failure = -1);
  const clap_ostream* get() const { return &stream_; }
  std::vector<unsigned char> bytes;

 private:
  static int64_t CLAP_ABI write(const clap_ostream* s, const void* data, uint64_t size);
  size_t step_;
  int64_t failAt_, failure_;
  clap_ostream stream_;
};

// A source handing out at most `step` bytes per call, then 0 at its end;
// errorAt >= 0: -1 once that many bytes are out.
class InStream {
 public:
  InStream(std::vector<unsigned char> data, size_t step, int64_t errorAt = -1);
  const clap_istream* get() const { return &stream_; }
  size_t position() const { return position_; }

 private:
  static int64_t CLAP_ABI read(const clap_istream* s, void* data, uint64_t size);
  std::vector<unsigned char> data_;
  size_t step_, position_ = 0;
  int64_t errorAt_;
  clap_istream stream_;
};

// One stereo block for process, in either precision, in place or not.
// Outputs start at a canary value and with every constant bit set, as a
// careless host leaves them.
template <typename Sample>
struct Block {
  explicit Block(uint32_t frames, bool inPlace = false);
  std::vector<Sample> inL, inR, outL, outR;
  Sample* in[2];
  Sample* out[2];
  clap_audio_buffer input{}, output{};
  Sample* left() { return out[0]; }
  Sample* right() { return out[1]; }
};

// One plug-in instance: the plug-in and the extensions it offers, destroyed
// (after stop_processing and deactivate where needed) with this object.
class Instance {
 public:
  Instance() = default;
  Instance(const clap_plugin* plugin) : plugin_(plugin) {}
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance();

  const clap_plugin* get() const { return plugin_; }
  explicit operator bool() const { return plugin_ != nullptr; }

  // init, then the extensions this host uses.
  bool init();
  const clap_plugin_audio_ports* ports = nullptr;
  const clap_plugin_params* params = nullptr;
  const clap_plugin_state* state = nullptr;
  const clap_plugin_latency* latency = nullptr;
  const clap_plugin_tail* tail = nullptr;

  bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
  void deactivate();  // stops processing first
  bool startProcessing();
  bool active() const { return active_; }

  // The plug-in's output events go to out where given.
  template <typename Sample>
  int32_t process(Block<Sample>& block, uint32_t frames, const EventList& events, OutputEvents* out = nullptr);
  void flush(const EventList& events, OutputEvents* out = nullptr);

  bool save(std::vector<unsigned char>& out, size_t step);
  bool load(const std::vector<unsigned char>& in, size_t step);
  double value(clap_id id);  // NaN when get_value fails
  std::string text(clap_id id, double value);  // "<none>" when value_to_text fails

 private:
  const clap_plugin* plugin_ = nullptr;
  bool active_ = false, processing_ = false;
  int64_t steadyTime_ = 0;
};

}  // namespace claphost
