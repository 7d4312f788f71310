// The layout of our CLAP declarations, checked at compile time against the
// offsets and sizes that hosts built on the reference headers use. Compiled
// by every target compiler: the 64-bit targets (x86-64, aarch64 and
// riscv64 Linux, Windows x64) share one layout; 32-bit x86 Linux aligns
// double and int64_t members to 4 bytes, 32-bit Windows and 32-bit ARM
// (its procedure call standard) to 8, which gives them one layout.
#include "formats/clap/abi.h"

namespace {

// Bits64 covers each target with 8-byte pointers. The two 32-bit values differ in how 8-byte
// members are aligned, not in pointer size, so 32-bit ARM counts as Windows32.
enum class Target { Bits64, Linux32, Windows32 };

// Pointer size is tested first because alignof(double) is 8 on 64-bit targets too and could not
// tell them from 32-bit Windows. Among the 32-bit targets, a 4-byte double means Linux32.
constexpr Target kTarget = sizeof(void*) == 8        ? Target::Bits64
                           : alignof(double) == 4    ? Target::Linux32
                                                     : Target::Windows32;

// The argument order, 64-bit, 32-bit Linux, 32-bit Windows, is also the column order of every
// check below. It is constexpr so that static_assert can use the result.
constexpr size_t pick(size_t bits64, size_t linux32, size_t windows32) {
  return kTarget == Target::Bits64 ? bits64 : kTarget == Target::Linux32 ? linux32 : windows32;
}

}  // namespace

// Takes the three sizes first, then the three alignments. A mismatch stops the build and names the
// struct. The last assertion has no semicolon, because the line that uses the macro supplies it.
#define CLAP_SIZE(type, s64, sLinux32, sWin32, a64, aLinux32, aWin32)                   \
  static_assert(sizeof(type) == pick(s64, sLinux32, sWin32), "size of " #type);         \
  static_assert(alignof(type) == pick(a64, aLinux32, aWin32), "alignment of " #type)
#define CLAP_AT(type, field, o64, oLinux32, oWin32) \
  static_assert(offsetof(type, field) == pick(o64, oLinux32, oWin32), "offset of " #type "." #field)

CLAP_SIZE(clap_version, 12, 12, 12, 4, 4, 4);
CLAP_AT(clap_version, major, 0, 0, 0);
CLAP_AT(clap_version, minor, 4, 4, 4);
CLAP_AT(clap_version, revision, 8, 8, 8);

CLAP_SIZE(clap_plugin_entry, 40, 24, 24, 8, 4, 4);
CLAP_AT(clap_plugin_entry, clap_version, 0, 0, 0);
// The version takes 12 bytes. An 8-byte pointer cannot start at 12, so 64-bit targets pad to 16,
// while 4-byte pointers follow at once.
CLAP_AT(clap_plugin_entry, init, 16, 12, 12);
CLAP_AT(clap_plugin_entry, deinit, 24, 16, 16);
CLAP_AT(clap_plugin_entry, get_factory, 32, 20, 20);

// Nine pointers follow the version: 16 + 9 * 8 = 88 bytes on 64-bit targets, 12 + 9 * 4 = 48 on
// 32-bit ones.
CLAP_SIZE(clap_plugin_descriptor, 88, 48, 48, 8, 4, 4);
CLAP_AT(clap_plugin_descriptor, clap_version, 0, 0, 0);
CLAP_AT(clap_plugin_descriptor, id, 16, 12, 12);
CLAP_AT(clap_plugin_descriptor, name, 24, 16, 16);
CLAP_AT(clap_plugin_descriptor, vendor, 32, 20, 20);
CLAP_AT(clap_plugin_descriptor, url, 40, 24, 24);
CLAP_AT(clap_plugin_descriptor, manual_url, 48, 28, 28);
CLAP_AT(clap_plugin_descriptor, support_url, 56, 32, 32);
CLAP_AT(clap_plugin_descriptor, version, 64, 36, 36);
CLAP_AT(clap_plugin_descriptor, description, 72, 40, 40);
CLAP_AT(clap_plugin_descriptor, features, 80, 44, 44);

// Twelve pointers and no padding: 12 * 8 = 96 or 12 * 4 = 48. A slot added or moved here would
// make a host call the wrong function.
CLAP_SIZE(clap_plugin, 96, 48, 48, 8, 4, 4);
CLAP_AT(clap_plugin, desc, 0, 0, 0);
CLAP_AT(clap_plugin, plugin_data, 8, 4, 4);
CLAP_AT(clap_plugin, init, 16, 8, 8);
CLAP_AT(clap_plugin, destroy, 24, 12, 12);
CLAP_AT(clap_plugin, activate, 32, 16, 16);
CLAP_AT(clap_plugin, deactivate, 40, 20, 20);
CLAP_AT(clap_plugin, start_processing, 48, 24, 24);
CLAP_AT(clap_plugin, stop_processing, 56, 28, 28);
CLAP_AT(clap_plugin, reset, 64, 32, 32);
CLAP_AT(clap_plugin, process, 72, 36, 36);
CLAP_AT(clap_plugin, get_extension, 80, 40, 40);
CLAP_AT(clap_plugin, on_main_thread, 88, 44, 44);

CLAP_SIZE(clap_host, 88, 48, 48, 8, 4, 4);
CLAP_AT(clap_host, clap_version, 0, 0, 0);
CLAP_AT(clap_host, host_data, 16, 12, 12);
CLAP_AT(clap_host, name, 24, 16, 16);
CLAP_AT(clap_host, vendor, 32, 20, 20);
CLAP_AT(clap_host, url, 40, 24, 24);
CLAP_AT(clap_host, version, 48, 28, 28);
CLAP_AT(clap_host, get_extension, 56, 32, 32);
CLAP_AT(clap_host, request_restart, 64, 36, 36);
CLAP_AT(clap_host, request_process, 72, 40, 40);
CLAP_AT(clap_host, request_callback, 80, 44, 44);

// The int64_t at the front gives 32-bit Windows an alignment of 8. The 32-bit size is still 40 on
// both, since 40 is already a multiple of 8.
CLAP_SIZE(clap_process, 64, 40, 40, 8, 4, 8);
CLAP_AT(clap_process, steady_time, 0, 0, 0);
CLAP_AT(clap_process, frames_count, 8, 8, 8);
CLAP_AT(clap_process, transport, 16, 12, 12);
CLAP_AT(clap_process, audio_inputs, 24, 16, 16);
CLAP_AT(clap_process, audio_outputs, 32, 20, 20);
// The two 4-byte counts fill one 8-byte slot on 64-bit targets, so in_events follows at 48 without
// padding.
CLAP_AT(clap_process, audio_inputs_count, 40, 24, 24);
CLAP_AT(clap_process, audio_outputs_count, 44, 28, 28);
CLAP_AT(clap_process, in_events, 48, 32, 32);
CLAP_AT(clap_process, out_events, 56, 36, 36);

CLAP_SIZE(clap_audio_buffer, 32, 24, 24, 8, 4, 8);
CLAP_AT(clap_audio_buffer, data32, 0, 0, 0);
CLAP_AT(clap_audio_buffer, data64, 8, 4, 4);
CLAP_AT(clap_audio_buffer, channel_count, 16, 8, 8);
CLAP_AT(clap_audio_buffer, latency, 20, 12, 12);
// Offset 16 suits either alignment of a 64-bit integer, so the two 32-bit layouts differ in the
// struct's alignment but in no offset.
CLAP_AT(clap_audio_buffer, constant_mask, 24, 16, 16);

CLAP_SIZE(clap_event_header, 16, 16, 16, 4, 4, 4);
CLAP_AT(clap_event_header, size, 0, 0, 0);
CLAP_AT(clap_event_header, time, 4, 4, 4);
// The two 16-bit fields share the four bytes from 8 to 11, which leaves the header without padding
// on every target.
CLAP_AT(clap_event_header, space_id, 8, 8, 8);
CLAP_AT(clap_event_header, type, 10, 10, 10);
CLAP_AT(clap_event_header, flags, 12, 12, 12);

// The one struct here with three different sizes, because it mixes a pointer, 16-bit fields and a
// double.
CLAP_SIZE(clap_event_param_value, 56, 44, 48, 8, 4, 8);
CLAP_AT(clap_event_param_value, header, 0, 0, 0);
CLAP_AT(clap_event_param_value, param_id, 16, 16, 16);
CLAP_AT(clap_event_param_value, cookie, 24, 20, 20);
CLAP_AT(clap_event_param_value, note_id, 32, 24, 24);
CLAP_AT(clap_event_param_value, port_index, 36, 28, 28);
CLAP_AT(clap_event_param_value, channel, 38, 30, 30);
CLAP_AT(clap_event_param_value, key, 40, 32, 32);
// The key ends at byte 34 on 32-bit targets. A double aligned to 4 then starts at 36, one aligned
// to 8 at 40; on 64-bit targets the key ends at 42 and the double starts at 48.
CLAP_AT(clap_event_param_value, value, 48, 36, 40);

CLAP_SIZE(clap_audio_port_info, 288, 276, 276, 8, 4, 4);
CLAP_AT(clap_audio_port_info, id, 0, 0, 0);
CLAP_AT(clap_audio_port_info, name, 4, 4, 4);
CLAP_AT(clap_audio_port_info, flags, 260, 260, 260);
CLAP_AT(clap_audio_port_info, channel_count, 264, 264, 264);
CLAP_AT(clap_audio_port_info, port_type, 272, 268, 268);
// On 64-bit targets this id ends at 284, and tail padding brings the size to 288, a multiple of
// the pointer alignment.
CLAP_AT(clap_audio_port_info, in_place_pair, 280, 272, 272);

CLAP_SIZE(clap_param_info, 1320, 1316, 1320, 8, 4, 8);
CLAP_AT(clap_param_info, id, 0, 0, 0);
CLAP_AT(clap_param_info, flags, 4, 4, 4);
CLAP_AT(clap_param_info, cookie, 8, 8, 8);
CLAP_AT(clap_param_info, name, 16, 12, 12);
CLAP_AT(clap_param_info, module, 272, 268, 268);
// The 32-bit module text ends at 268 + 1024 = 1292. Linux puts the double right there; Windows
// skips 4 bytes to 1296, which happens to match the 64-bit offset.
CLAP_AT(clap_param_info, min_value, 1296, 1292, 1296);
CLAP_AT(clap_param_info, max_value, 1304, 1300, 1304);
CLAP_AT(clap_param_info, default_value, 1312, 1308, 1312);

// Function tables: a context pointer where there is one, then one pointer
// per slot.
CLAP_SIZE(clap_plugin_factory, 24, 12, 12, 8, 4, 4);
CLAP_SIZE(clap_input_events, 24, 12, 12, 8, 4, 4);
CLAP_SIZE(clap_output_events, 16, 8, 8, 8, 4, 4);
CLAP_SIZE(clap_istream, 16, 8, 8, 8, 4, 4);
CLAP_SIZE(clap_ostream, 16, 8, 8, 8, 4, 4);
CLAP_SIZE(clap_plugin_audio_ports, 16, 8, 8, 8, 4, 4);
CLAP_SIZE(clap_plugin_params, 48, 24, 24, 8, 4, 4);
CLAP_SIZE(clap_host_params, 24, 12, 12, 8, 4, 4);
CLAP_SIZE(clap_plugin_state, 16, 8, 8, 8, 4, 4);
CLAP_SIZE(clap_plugin_latency, 8, 4, 4, 8, 4, 4);
CLAP_SIZE(clap_plugin_tail, 8, 4, 4, 8, 4, 4);
// The sizes alone would not notice two pointers that changed places, so named slots are pinned by
// offset as well.
CLAP_AT(clap_input_events, size, 8, 4, 4);
CLAP_AT(clap_input_events, get, 16, 8, 8);
CLAP_AT(clap_output_events, try_push, 8, 4, 4);
CLAP_AT(clap_istream, read, 8, 4, 4);
CLAP_AT(clap_ostream, write, 8, 4, 4);
// The last of six slots: five pointers come before it, 5 * 8 = 40 or 5 * 4 = 20.
CLAP_AT(clap_plugin_params, flush, 40, 20, 20);
CLAP_AT(clap_host_params, request_flush, 16, 8, 8);


// The editor's structs (clap-abi.md and the GUI facts: 64-bit, 32-bit).
CLAP_SIZE(clap_event_param_gesture, 20, 20, 20, 4, 4, 4);
CLAP_AT(clap_event_param_gesture, param_id, 16, 16, 16);
// The union is as large as a pointer on every target, even on 64-bit Windows, where unsigned long
// has 4 bytes.
CLAP_SIZE(clap_window, 16, 8, 8, 8, 4, 4);
CLAP_AT(clap_window, x11, 8, 4, 4);
CLAP_AT(clap_window, win32, 8, 4, 4);
CLAP_SIZE(clap_gui_resize_hints, 12, 12, 12, 4, 4, 4);
// Three one-byte bools sit at 0, 1 and 2; one byte of padding then brings the 32-bit width to 4.
CLAP_AT(clap_gui_resize_hints, preserve_aspect_ratio, 2, 2, 2);
CLAP_AT(clap_gui_resize_hints, aspect_ratio_width, 4, 4, 4);
CLAP_AT(clap_gui_resize_hints, aspect_ratio_height, 8, 8, 8);
CLAP_SIZE(clap_plugin_gui, 120, 60, 60, 8, 4, 4);
// Slot 10 counted from 0, so 10 * 8 = 80 or 10 * 4 = 40. With the last slot, 14, at 112 or 56,
// this ties down the middle and the end of the 15-slot table.
CLAP_AT(clap_plugin_gui, set_parent, 80, 40, 40);
CLAP_AT(clap_plugin_gui, hide, 112, 56, 56);
CLAP_SIZE(clap_host_gui, 40, 20, 20, 8, 4, 4);
CLAP_AT(clap_host_gui, closed, 32, 16, 16);
CLAP_SIZE(clap_plugin_posix_fd_support, 8, 4, 4, 8, 4, 4);
CLAP_SIZE(clap_host_posix_fd_support, 24, 12, 12, 8, 4, 4);
CLAP_AT(clap_host_posix_fd_support, unregister_fd, 16, 8, 8);
CLAP_SIZE(clap_plugin_timer_support, 8, 4, 4, 8, 4, 4);
CLAP_SIZE(clap_host_timer_support, 16, 8, 8, 8, 4, 4);
CLAP_AT(clap_host_timer_support, unregister_timer, 8, 4, 4);

#undef CLAP_SIZE
#undef CLAP_AT
