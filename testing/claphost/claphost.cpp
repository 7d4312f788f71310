/*
 * Plays the host's side of CLAP for the tests. Host answers the plug-in's callbacks and counts
 * them in its log, EventList and the two streams feed or collect data, Block owns the audio
 * buffers, and Instance wraps the plug-in's own calls. The C callbacks find their C++ object
 * through host_data or ctx, which hold its address, so such an object must stay where it was built
 * while the plug-in can reach it. Instance remembers whether the plug-in is active and processing,
 * and shuts it down in the order CLAP asks for.
 */
#include "testing/claphost/claphost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace claphost {

// Returns the exported entry without calling its init, which is left to the caller. A null result
// means the binary did not load or lacks the export; the second case is worded here.
const clap_plugin_entry* loadEntry(const std::string& path, std::string& error) {
  const hostkit::Binary binary = hostkit::loadBinary(path, error);
  if (!binary) return nullptr;
  void* symbol = binary.symbol("clap_entry");
  if (!symbol) error = path + " does not export clap_entry";
  return static_cast<const clap_plugin_entry*>(symbol);
}

// ---- Host ----

namespace {

Host* hostOf(const clap_host* h) { return static_cast<Host*>(h->host_data); }

void CLAP_ABI hostLog(const clap_host* h, int32_t severity, const char* message) {
  HostLog& log = hostOf(h)->log;
  ++log.calls;
  ++log.messages;
  // A null message is replaced before printing, since %s with a null pointer is undefined.
  std::fprintf(stderr, "plug-in log %d: %s\n", severity, message ? message : "(null)");
}
void CLAP_ABI paramsRescan(const clap_host* h, uint32_t flags) {
  HostLog& log = hostOf(h)->log;
  ++log.calls;
  ++log.rescans;
  // Flags add up over all calls, so the field tells which kinds of rescan have been asked for so
  // far, not what the latest call wanted.
  log.rescanFlags |= flags;
}
void CLAP_ABI paramsClear(const clap_host* h, clap_id, uint32_t) { ++hostOf(h)->log.calls; }
void CLAP_ABI paramsRequestFlush(const clap_host* h) {
  ++hostOf(h)->log.calls;
  ++hostOf(h)->log.flushRequests;
}
void CLAP_ABI stateMarkDirty(const clap_host* h) {
  ++hostOf(h)->log.calls;
  ++hostOf(h)->log.dirtyMarks;
}
void CLAP_ABI latencyChanged(const clap_host* h) {
  ++hostOf(h)->log.calls;
  ++hostOf(h)->log.latencyChanged;
}
void CLAP_ABI tailChanged(const clap_host* h) {
  ++hostOf(h)->log.calls;
  ++hostOf(h)->log.tailChanged;
}

bool CLAP_ABI registerFd(const clap_host* h, int fd, uint32_t) {
  ++hostOf(h)->log.calls;
  // Without a run loop nothing could watch the descriptor, so the plug-in is told that the
  // registration failed.
  return hostOf(h)->runLoop && hostOf(h)->runLoop->addDescriptor(fd);
}
// Only counted: the run loop is not told about the new flags, and the answer is true even with no
// run loop.
bool CLAP_ABI modifyFd(const clap_host* h, int, uint32_t) {
  ++hostOf(h)->log.calls;
  return true;
}
bool CLAP_ABI unregisterFd(const clap_host* h, int fd) {
  ++hostOf(h)->log.calls;
  return hostOf(h)->runLoop && hostOf(h)->runLoop->removeDescriptor(fd);
}
bool CLAP_ABI registerTimer(const clap_host* h, uint32_t ms, clap_id* id) {
  ++hostOf(h)->log.calls;
  // id is tested first because addTimer stores the new timer's id through it.
  return id && hostOf(h)->runLoop && hostOf(h)->runLoop->addTimer(ms, *id);
}
bool CLAP_ABI unregisterTimer(const clap_host* h, clap_id id) {
  ++hostOf(h)->log.calls;
  return hostOf(h)->runLoop && hostOf(h)->runLoop->removeTimer(id);
}

// These tables have static storage, so the pointers getExtension hands out stay valid even after a
// particular Host is gone. The callbacks still need that Host alive.
const clap_host_log kLog = {hostLog};
const clap_host_posix_fd_support kPosixFd = {registerFd, modifyFd, unregisterFd};
const clap_host_timer_support kTimer = {registerTimer, unregisterTimer};
const clap_host_params kParams = {paramsRescan, paramsClear, paramsRequestFlush};
const clap_host_state kState = {stateMarkDirty};
const clap_host_latency kLatency = {latencyChanged};
const clap_host_tail kTail = {tailChanged};

}  // namespace

Host::Host(bool offerExtensions, clap_version_t version) : offerExtensions_(offerExtensions) {
  host_.clap_version = version;
  host_.host_data = this;
  host_.name = "claphost";
  host_.vendor = "fenwhistle";
  host_.url = "";
  host_.version = "1.0.0";
  host_.get_extension = getExtension;
  host_.request_restart = request;
  host_.request_process = request;
  host_.request_callback = requestCallback;
}

// Counts each query, including those it refuses, before it looks at the id. Descriptor and timer
// support are offered only when runLoop is set at the moment of the query, so set it before the
// plug-in asks.
const void* CLAP_ABI Host::getExtension(const clap_host* h, const char* id) {
  Host& self = of(h);
  ++self.log.calls;
  ++self.log.extensionQueries;
  if (!self.offerExtensions_ || !id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &kLog;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
  if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
  if (self.runLoop && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kPosixFd;
  if (self.runLoop && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimer;
  return nullptr;
}

// Serves both request_restart and request_process; neither is acted on, and only the total call
// count rises.
void CLAP_ABI Host::request(const clap_host* h) { ++of(h).log.calls; }

// The request is only counted here; the plug-in's main-thread callback is not run from this
// function.
void CLAP_ABI Host::requestCallback(const clap_host* h) {
  ++of(h).log.calls;
  ++of(h).log.callbackRequests;
}

// ---- Events ----

EventList::EventList() : list_{this, size, at} {}

// Type, space and size can be set to odd values to build events a plug-in should ignore. The
// record stored is a full parameter event whatever size claims, so with size 16 only the header is
// declared while the value still lies behind it.
void EventList::add(uint32_t time, clap_id id, double value, uint16_t type, uint16_t space,
                    uint32_t size) {
  clap_event_param_value e{};
  e.header.size = size;
  e.header.time = time;
  e.header.space_id = space;
  e.header.type = type;
  e.header.flags = 0;
  e.param_id = id;
  e.cookie = nullptr;
  // As Qtractor sends them: voice fields 0 rather than -1 ("all").
  e.note_id = 0;
  e.port_index = 0;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  // Growing the vector can move its records, so a pointer obtained from at() holds only until the
  // next add().
  events_.push_back(e);
}

uint32_t CLAP_ABI EventList::size(const clap_input_events* l) {
  return static_cast<uint32_t>(static_cast<const EventList*>(l->ctx)->events_.size());
}

const clap_event_header* CLAP_ABI EventList::at(const clap_input_events* l, uint32_t index) {
  const auto& events = static_cast<const EventList*>(l->ctx)->events_;
  // An index past the end gives null instead of a pointer outside the vector.
  return index < events.size() ? &events[index].header : nullptr;
}

OutputEvents::OutputEvents() : list_{this, push} {}

// Keeps a copy of what matters, because the plug-in's event need not outlive the call. An event of
// another kind, or one too short for its type, is kept with an invalid id and value 0. A null
// event raises pushed but is not stored, so pushed can exceed events.size().
bool CLAP_ABI OutputEvents::push(const clap_output_events* l, const clap_event_header* e) {
  OutputEvents& self = *static_cast<OutputEvents*>(l->ctx);
  ++self.pushed;
  if (!e) return false;
  OutEvent kept{e->type, CLAP_INVALID_ID, 0.0};
  if (e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_PARAM_VALUE &&
      e->size >= sizeof(clap_event_param_value)) {
    const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
    kept.id = v->param_id;
    kept.value = v->value;
  } else if (e->space_id == CLAP_CORE_EVENT_SPACE_ID &&
             (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) &&
             e->size >= sizeof(clap_event_param_gesture)) {
    kept.id = reinterpret_cast<const clap_event_param_gesture*>(e)->param_id;
  }
  self.events.push_back(kept);
  return true;
}

// ---- Streams ----

OutStream::OutStream(size_t step, int64_t failAt, int64_t failure)
    : step_(step), failAt_(failAt), failure_(failure), stream_{this, write} {}

// Takes at most step_ bytes and returns how many, so the plug-in must go on with the rest. The
// limit is tested before each write: with step 7 and failAt 14, two writes succeed and the third
// gets the failure value. A negative failAt turns this off.
int64_t CLAP_ABI OutStream::write(const clap_ostream* s, const void* data, uint64_t size) {
  OutStream& self = *static_cast<OutStream*>(s->ctx);
  if (self.failAt_ >= 0 && self.bytes.size() >= static_cast<size_t>(self.failAt_))
    return self.failure_;
  const size_t n = size < self.step_ ? static_cast<size_t>(size) : self.step_;
  const auto* p = static_cast<const unsigned char*>(data);
  self.bytes.insert(self.bytes.end(), p, p + n);
  return static_cast<int64_t>(n);
}

InStream::InStream(std::vector<unsigned char> data, size_t step, int64_t errorAt)
    : data_(std::move(data)), step_(step), errorAt_(errorAt), stream_{this, read} {}

// Gives the smallest of what is left, step_ and the size asked for. With 28 bytes, step 3 and
// large requests that makes nine reads of 3, one of 1, then 0 for the end. Once the position
// reaches errorAt_, the answer is -1, even if all the data has been read.
int64_t CLAP_ABI InStream::read(const clap_istream* s, void* data, uint64_t size) {
  InStream& self = *static_cast<InStream*>(s->ctx);
  if (self.errorAt_ >= 0 && self.position_ >= static_cast<size_t>(self.errorAt_)) return -1;
  size_t n = self.data_.size() - self.position_;
  if (n > self.step_) n = self.step_;
  if (n > size) n = static_cast<size_t>(size);
  // With no data the vector's pointer may be null, which memcpy must not be given even for a
  // length of zero.
  if (n) std::memcpy(data, self.data_.data() + self.position_, n);
  self.position_ += n;
  return static_cast<int64_t>(n);
}

// ---- Blocks ----

template <typename Sample>
Block<Sample>::Block(uint32_t frames, bool inPlace)
    : inL(frames ? frames : 1), inR(frames ? frames : 1), outL(frames ? frames : 1, Sample(7)),
      outR(frames ? frames : 1, Sample(7)) {
  in[0] = inL.data();
  in[1] = inR.data();
  // In place, the output pointers lead to the input vectors, and outL and outR stay unused with
  // their 7s.
  out[0] = inPlace ? inL.data() : outL.data();
  out[1] = inPlace ? inR.data() : outR.data();
  input.channel_count = output.channel_count = 2;
  // All bits are set so that a plug-in has to clear the mask itself to report a changing output.
  output.constant_mask = ~uint64_t{0};
  if constexpr (sizeof(Sample) == sizeof(float)) {
    // Points at the block's own pointer array, so changing in or out afterwards also changes what
    // the plug-in sees.
    input.data32 = in;
    output.data32 = out;
  } else {
    input.data64 = in;
    output.data64 = out;
  }
}

// The constructor's body is in this file, so other files can link only the two sample types
// instantiated here.
template struct Block<float>;
template struct Block<double>;

// ---- Instance ----

Instance::~Instance() {
  if (!plugin_) return;
  deactivate();
  plugin_->destroy(plugin_);
}

// Needs a non-null plug-in. Extensions are fetched only after the plug-in's own init, as CLAP
// requires. One that is absent leaves its pointer null and the result is still true, so callers
// must test the pointers they use.
bool Instance::init() {
  if (!plugin_->init(plugin_)) return false;
  auto ext = [this](const char* id) { return plugin_->get_extension(plugin_, id); };
  ports = static_cast<const clap_plugin_audio_ports*>(ext(CLAP_EXT_AUDIO_PORTS));
  params = static_cast<const clap_plugin_params*>(ext(CLAP_EXT_PARAMS));
  state = static_cast<const clap_plugin_state*>(ext(CLAP_EXT_STATE));
  latency = static_cast<const clap_plugin_latency*>(ext(CLAP_EXT_LATENCY));
  tail = static_cast<const clap_plugin_tail*>(ext(CLAP_EXT_TAIL));
  return true;
}

// Call it only while inactive. A refused rate leaves active_ false, so deactivate() will not call
// the plug-in's deactivate for an activation that never took place.
bool Instance::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
  active_ = plugin_->activate(plugin_, rate, minFrames, maxFrames);
  return active_;
}

// Processing is stopped before deactivation, the order CLAP prescribes. The two flags make
// repeated calls harmless, which lets the destructor call it in any state.
void Instance::deactivate() {
  if (processing_) plugin_->stop_processing(plugin_);
  processing_ = false;
  if (active_) plugin_->deactivate(plugin_);
  active_ = false;
}

// Calls the plug-in only if processing has not started; after a refusal, another call tries again.
bool Instance::startProcessing() {
  if (!processing_) processing_ = plugin_->start_processing(plugin_);
  return processing_;
}

template <typename Sample>
int32_t Instance::process(Block<Sample>& block, uint32_t frames, const EventList& events, OutputEvents* into) {
  OutputEvents local;
  // Without a collector from the caller, output events go to a local one and are dropped on
  // return, so the plug-in still has a valid list to push to.
  OutputEvents& out = into ? *into : local;
  clap_process p{};
  p.steady_time = steadyTime_;
  p.frames_count = frames;
  p.transport = nullptr;
  p.audio_inputs = &block.input;
  p.audio_outputs = &block.output;
  p.audio_inputs_count = 1;
  p.audio_outputs_count = 1;
  p.in_events = events.get();
  p.out_events = out.get();
  // Advances by the block length even if the plug-in then reports an error; a block of 0 frames
  // leaves the time as it is.
  steadyTime_ += frames;
  return plugin_->process(plugin_, &p);
}

template int32_t Instance::process(Block<float>&, uint32_t, const EventList&, OutputEvents*);
template int32_t Instance::process(Block<double>&, uint32_t, const EventList&, OutputEvents*);

// Works in either state, active or not, but must not run at the same time as process(). Without
// the params extension it does nothing.
void Instance::flush(const EventList& events, OutputEvents* into) {
  OutputEvents local;
  OutputEvents& out = into ? *into : local;
  if (params && params->flush) params->flush(plugin_, events.get(), out.get());
}

bool Instance::save(std::vector<unsigned char>& bytes, size_t step) {
  OutStream stream(step);
  const bool ok = state && state->save(plugin_, stream.get());
  // Copied on failure as well, so bytes then holds what the plug-in had written before the save
  // broke off.
  bytes = stream.bytes;
  return ok;
}

// The stream works on its own copy of bytes and never gives more than step of them per read.
bool Instance::load(const std::vector<unsigned char>& bytes, size_t step) {
  InStream stream(bytes, step);
  return state && state->load(plugin_, stream.get());
}

double Instance::value(clap_id id) {
  double v = 0.0;
  // NaN stands for a missing extension or a refused id, which keeps a failure apart from a real
  // 0.0.
  return params && params->get_value(plugin_, id, &v) ? v : NAN;
}

std::string Instance::text(clap_id id, double value) {
  char buffer[CLAP_NAME_SIZE];
  std::memset(buffer, 0, sizeof buffer);
  // A refusal gets a text of its own, so it cannot be mistaken for an empty display.
  if (!params || !params->value_to_text(plugin_, id, value, buffer, sizeof buffer)) return "<none>";
  // Ends the text even if the plug-in filled the whole buffer without a terminator.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

}  // namespace claphost
