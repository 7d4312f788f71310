#pragma once
// CLAP binary interface: the plain C structs of data and function pointers
// that a host and a plug-in exchange.
//
// What a host does with it:
//   - scanning: loads the file, reads the exported object clap_entry, calls
//     init, get_factory("clap.plugin-factory"), walks the descriptors;
//   - inserting the effect: create_plugin, plugin->init, get_extension for
//     audio ports, parameters, state, latency, tail; then activate(rate);
//   - playing: process with audio buffers and parameter events timed in the
//     block;
//   - turning a knob: a parameter event in the next process (or flush);
//   - saving or loading a project: state save / load through byte streams;
//   - removing the effect: deactivate, destroy; at unload deinit.
//
// Only what this plug-in and its test host use is declared here. Every
// function takes the struct it came from as its first argument.

// C headers: the layout check also compiles for targets without a C++
// library installed (32-bit Linux, freestanding).
#include <stddef.h>
#include <stdint.h>

// Every function pointer of the interface is cdecl on Windows (it matters on
// 32-bit x86 only).
#if defined(_WIN32) || defined(__CYGWIN__)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

extern "C" {

struct clap_version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
// The structs below hold a member named clap_version, which in C++ would
// change the meaning of the type's name inside them: they use this one.
typedef clap_version clap_version_t;

// The version these declarations correspond to. Hosts and plug-ins are
// compatible when both are at major version 1 or later.
inline constexpr clap_version_t kClapVersion = {1, 2, 0};
constexpr bool clapVersionIsCompatible(const clap_version_t& v) { return v.major >= 1; }

typedef uint32_t clap_id;
inline constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

// ---- Entry and factory ----

// The one exported symbol: a const object, not a function.
struct clap_plugin_entry {
  clap_version_t clap_version;
  // [thread-safe, never concurrent with another call into the library]
  bool(CLAP_ABI* init)(const char* plugin_path);
  void(CLAP_ABI* deinit)(void);
  // [thread-safe] Null for any id but the factories the library has.
  const void*(CLAP_ABI* get_factory)(const char* factory_id);
};

inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

struct clap_host;
struct clap_plugin;

struct clap_plugin_descriptor {
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated
};

struct clap_plugin_factory {
  // [thread-safe]
  uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
  const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(
      const clap_plugin_factory* factory, uint32_t index);
  // [thread-safe] May keep the host pointer but must not call it here.
  const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory,
                                              const clap_host* host, const char* plugin_id);
};

// ---- Host and plug-in ----

struct clap_host {
  clap_version_t clap_version;
  void* host_data;  // the host's
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // [thread-safe] Not before plugin->init; may answer null for anything.
  const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
  void(CLAP_ABI* request_restart)(const clap_host* host);   // [thread-safe]
  void(CLAP_ABI* request_process)(const clap_host* host);   // [thread-safe]
  void(CLAP_ABI* request_callback)(const clap_host* host);  // [thread-safe]
};

struct clap_process;

enum : int32_t {
  CLAP_PROCESS_ERROR = 0,  // the output is discarded
  CLAP_PROCESS_CONTINUE = 1,
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  CLAP_PROCESS_TAIL = 3,
  CLAP_PROCESS_SLEEP = 4,
};

struct clap_plugin {
  const clap_plugin_descriptor* desc;
  void* plugin_data;  // the plug-in's
  // [main-thread] After create; host callbacks are allowed from here on.
  bool(CLAP_ABI* init)(const clap_plugin* plugin);
  void(CLAP_ABI* destroy)(const clap_plugin* plugin);  // [main-thread & !active]
  // [main-thread & !active] Rate and frame bounds hold until deactivate.
  bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate,
                           uint32_t min_frames_count, uint32_t max_frames_count);
  void(CLAP_ABI* deactivate)(const clap_plugin* plugin);        // [main-thread & active]
  bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);  // [audio-thread & active]
  void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);   // [audio-thread & processing]
  void(CLAP_ABI* reset)(const clap_plugin* plugin);             // [audio-thread & active]
  // [audio-thread & processing] Returns one of CLAP_PROCESS_*.
  int32_t(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
  // [thread-safe] A static table or null.
  const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
  void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);  // [main-thread]
};

// ---- Events ----

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

struct clap_event_header {
  uint32_t size;  // of the whole event, in bytes
  uint32_t time;  // frame offset in the block
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

enum : uint16_t {
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,  // same layout as PARAM_VALUE, an amount in place of the value
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
};

enum : uint32_t {
  CLAP_EVENT_IS_LIVE = 1u << 0,
  CLAP_EVENT_DONT_RECORD = 1u << 1,
};

struct clap_event_param_value {
  clap_event_header header;
  clap_id param_id;
  void* cookie;
  // -1 means all; a parameter that is not per note treats every value alike
  // (some hosts send 0).
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};

// A user's gesture on a parameter (a drag), bracketing its values.
struct clap_event_param_gesture {
  clap_event_header header;
  clap_id param_id;
};

// Sorted by time; pointers are valid during the call only.
struct clap_input_events {
  void* ctx;  // the host's
  uint32_t(CLAP_ABI* size)(const clap_input_events* list);
  const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, uint32_t index);
};

struct clap_output_events {
  void* ctx;  // the host's
  bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---- Process ----

struct clap_event_transport;  // only ever passed on (or null)

// Exactly one of data32 and data64 is set, per call.
struct clap_audio_buffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;  // bit c: channel c is constant; outputs must write it
};

struct clap_process {
  int64_t steady_time;  // -1 when unknown
  uint32_t frames_count;
  const clap_event_transport* transport;  // may be null
  const clap_audio_buffer* audio_inputs;
  clap_audio_buffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events* in_events;
  const clap_output_events* out_events;
};

// ---- Streams (state) ----

// Both may move fewer bytes than asked; read answers 0 at the end, -1 on error.
struct clap_istream {
  void* ctx;  // the host's
  int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream {
  void* ctx;  // the host's
  int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

// ---- Plug-in extensions ----

inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";
inline constexpr const char* CLAP_EXT_STATE = "clap.state";
inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
inline constexpr const char* CLAP_EXT_TAIL = "clap.tail";
inline constexpr const char* CLAP_EXT_LOG = "clap.log";
inline constexpr const char* CLAP_EXT_GUI = "clap.gui";

inline constexpr const char* CLAP_PORT_STEREO = "stereo";

enum : uint32_t {
  CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
  CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
  CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info {
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  clap_id in_place_pair;  // CLAP_INVALID_ID when the buffers may not be shared
};

struct clap_plugin_audio_ports {
  // [main-thread & !active]
  uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
  bool(CLAP_ABI* get)(const clap_plugin* plugin, uint32_t index, bool is_input,
                      clap_audio_port_info* info);
};

enum : uint32_t {
  CLAP_PARAM_IS_STEPPED = 1u << 0,
  CLAP_PARAM_IS_HIDDEN = 1u << 2,
  CLAP_PARAM_IS_READONLY = 1u << 3,
  CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
  CLAP_PARAM_IS_MODULATABLE = 1u << 10,
};

struct clap_param_info {
  clap_id id;
  uint32_t flags;
  void* cookie;
  char name[CLAP_NAME_SIZE];
  char module[CLAP_PATH_SIZE];
  double min_value;
  double max_value;
  double default_value;
};

struct clap_plugin_params {
  uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);  // [main-thread]
  // [main-thread] By index, 0 to count - 1.
  bool(CLAP_ABI* get_info)(const clap_plugin* plugin, uint32_t param_index,
                           clap_param_info* param_info);
  // [main-thread] By id, as are the two conversions and the events.
  bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
  bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value,
                                char* out_buffer, uint32_t out_buffer_capacity);
  bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id param_id,
                                const char* param_value_text, double* out_value);
  // [active ? audio-thread : main-thread] Never concurrent with process.
  void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in,
                        const clap_output_events* out);
};

struct clap_plugin_state {
  // [main-thread] Also while the audio thread processes.
  bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
  bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_plugin_latency {
  uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // [main-thread & (being-)active]
};

// A tail of INT32_MAX or more samples is infinite.
struct clap_plugin_tail {
  uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // [main-thread, audio-thread]
};

// ---- Host extensions (same ids as the plug-in's) ----

enum : uint32_t {
  CLAP_PARAM_RESCAN_VALUES = 1u << 0,
  CLAP_PARAM_RESCAN_TEXT = 1u << 1,
  CLAP_PARAM_RESCAN_INFO = 1u << 2,
  CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_host_params {
  void(CLAP_ABI* rescan)(const clap_host* host, uint32_t flags);                 // [main-thread]
  void(CLAP_ABI* clear)(const clap_host* host, clap_id param_id, uint32_t flags);  // [main-thread]
  void(CLAP_ABI* request_flush)(const clap_host* host);                          // [thread-safe]
};

struct clap_host_state {
  void(CLAP_ABI* mark_dirty)(const clap_host* host);  // [main-thread]
};

struct clap_host_latency {
  void(CLAP_ABI* changed)(const clap_host* host);  // [main-thread]
};

struct clap_host_tail {
  void(CLAP_ABI* changed)(const clap_host* host);  // [audio-thread]
};

enum : int32_t {
  CLAP_LOG_DEBUG = 0,
  CLAP_LOG_INFO = 1,
  CLAP_LOG_WARNING = 2,
  CLAP_LOG_ERROR = 3,
  CLAP_LOG_FATAL = 4,
  CLAP_LOG_HOST_MISBEHAVING = 5,
  CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log {
  void(CLAP_ABI* log)(const clap_host* host, int32_t severity, const char* message);  // [thread-safe]
};

// ---- The editor ----
//
// What a host does with it (embedded, the only kind this plug-in offers):
// is_api_supported, create, set_scale, can_resize, get_size, set_parent with
// its window, show; later hide and show; destroy at the end (the host's
// window may already be gone). On Linux the host's posix-fd-support and
// timer-support run our X connection and our timer. Every function
// [main-thread].

inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";
inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";      // physical pixels
inline constexpr const char* CLAP_WINDOW_API_WIN32 = "win32";  // physical pixels

struct clap_window {
  const char* api;
  union {
    void* cocoa;
    unsigned long x11;
    void* win32;  // HWND
    void* ptr;
  };
};

struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

struct clap_plugin_gui {
  bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
  bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
  bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool is_floating);
  void(CLAP_ABI* destroy)(const clap_plugin* plugin);
  bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
  bool(CLAP_ABI* get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
  bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
  bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_ABI* set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
  bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
  bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
  void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
  bool(CLAP_ABI* show)(const clap_plugin* plugin);
  bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
  void(CLAP_ABI* resize_hints_changed)(const clap_host* host);                          // [thread-safe]
  bool(CLAP_ABI* request_resize)(const clap_host* host, uint32_t width, uint32_t height);  // [thread-safe]
  bool(CLAP_ABI* request_show)(const clap_host* host);                                  // [thread-safe]
  bool(CLAP_ABI* request_hide)(const clap_host* host);                                  // [thread-safe]
  void(CLAP_ABI* closed)(const clap_host* host, bool was_destroyed);                    // [thread-safe]
};

enum : uint32_t {
  CLAP_POSIX_FD_READ = 1u << 0,
  CLAP_POSIX_FD_WRITE = 1u << 1,
  CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support {
  void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);  // [main-thread]
};

struct clap_host_posix_fd_support {
  bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, uint32_t flags);
  bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, uint32_t flags);
  bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};

struct clap_plugin_timer_support {
  void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timer_id);  // [main-thread]
};

struct clap_host_timer_support {
  bool(CLAP_ABI* register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
  bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timer_id);
};

}  // extern "C"
