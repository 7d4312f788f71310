// The engine for the web: a C interface that JavaScript calls on a
// standalone WebAssembly module. One module instance is one C run-time: the
// instances created in it draw their generator seeds from its rand one after
// another, as instances created in one native host process do.
//
// Audio crosses in fixed buffers inside each instance (one 128-frame render
// quantum per channel), and so do the parameter changes timed inside the
// next quantum, so the per-quantum calls allocate nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/seeds.h"
#include "core/state_chunk.h"
#include "core/timed_changes.h"
#include "core/version.h"
#include "engine/reverb.h"

#define VANTORELLE_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

using namespace vantorelle;

constexpr int32_t kQuantum = 128;  // Web Audio's render quantum
// A quantum's changes, one per parameter and frame at the most (see
// vantorelle_queue_change).
constexpr int32_t kMaxChanges = kQuantum * kNumParameters;

struct Instance {
  Instance(uint32_t seedL, uint32_t seedR) : reverb(seedL, seedR) {}
  Reverb reverb;
  ParameterValues params = kDefaultValues;
  float input[2][kQuantum] = {};
  float output[2][kQuantum] = {};
  unsigned char chunk[kChunkSize] = {};
  TimedChange changes[kMaxChanges] = {};
  int32_t changeCount = 0;
};

Instance* make(uint32_t seedL, uint32_t seedR) {
  void* storage = nullptr;
  if (posix_memalign(&storage, alignof(Instance), sizeof(Instance)) != 0) return nullptr;
  return new (storage) Instance(seedL, seedR);
}

char gText[kDisplayLength + 1];

}  // namespace

// [main-thread] A new instance seeded from this run-time's rand (left, then
// right); null when no memory can be had.
VANTORELLE_EXPORT Instance* vantorelle_create() {
  const GeneratorSeeds seeds = drawSeeds();
  return make(seeds.left, seeds.right);
}

// [main-thread] The same with given seeds (never 0), rand untouched: for
// replaying a recorded run.
VANTORELLE_EXPORT Instance* vantorelle_create_with_seeds(uint32_t seedL, uint32_t seedR) {
  if (seedL == 0 || seedR == 0) return nullptr;
  return make(seedL, seedR);
}

VANTORELLE_EXPORT void vantorelle_destroy(Instance* instance) {
  if (!instance) return;
  instance->~Instance();
  std::free(instance);
}

// The seeds come back as a signed 32-bit number (JavaScript takes >>> 0).
VANTORELLE_EXPORT uint32_t vantorelle_seed(const Instance* instance, int32_t channel) {
  return channel == 0 ? instance->reverb.seedLeft() : instance->reverb.seedRight();
}

// The quantum buffers of a channel (0 left, 1 right), kQuantum floats each.
VANTORELLE_EXPORT float* vantorelle_input(Instance* instance, int32_t channel) {
  return instance->input[channel != 0];
}
VANTORELLE_EXPORT float* vantorelle_output(Instance* instance, int32_t channel) {
  return instance->output[channel != 0];
}

VANTORELLE_EXPORT int32_t vantorelle_quantum_frames() { return kQuantum; }

// [audio-thread] A change of parameter `index` (others are ignored) to
// `value` at `frame` of the next quantum, stored as given when that frame
// comes. Changes are queued in the order they are due: a frame outside the
// quantum, or before the change queued last, is taken as the nearest frame
// that is not. A second change of one parameter at one frame replaces the
// first (nothing runs between the two), which bounds the queue.
VANTORELLE_EXPORT void vantorelle_queue_change(Instance* instance, int32_t frame, int32_t index,
                                               float value) {
  if (!isParameterIndex(index)) return;
  Instance& in = *instance;
  frame = frame < 0 ? 0 : frame >= kQuantum ? kQuantum - 1 : frame;
  if (in.changeCount > 0 && frame < in.changes[in.changeCount - 1].frame)
    frame = in.changes[in.changeCount - 1].frame;
  for (int32_t i = in.changeCount - 1; i >= 0 && in.changes[i].frame == frame; --i)
    if (in.changes[i].index == index) {
      in.changes[i].value = value;
      return;
    }
  in.changes[in.changeCount++] = {frame, index, value};
}

// [audio-thread] The quantum: the input buffers into the output buffers,
// split where the queued changes are due, each taking effect at its frame.
// The queue is empty afterwards.
VANTORELLE_EXPORT void vantorelle_process(Instance* instance, float sampleRate) {
  Instance& in = *instance;
  ChangeList changes(in.changes, in.changeCount, in.params);
  renderBetweenChanges(kQuantum, changes, [&](int32_t from, int32_t to) {
    in.reverb.processReplacing(in.input[0] + from, in.input[1] + from, in.output[0] + from,
                               in.output[1] + from, to - from, in.params, sampleRate);
  });
  in.changeCount = 0;
}

// [audio-thread] Stored as given, like a host's setParameter, from the next
// quantum on; other indices are ignored (get answers 0 for them).
VANTORELLE_EXPORT void vantorelle_set_parameter(Instance* instance, int32_t index, float value) {
  if (isParameterIndex(index)) setParameterValue(instance->params, index, value);
}
VANTORELLE_EXPORT float vantorelle_get_parameter(const Instance* instance, int32_t index) {
  return isParameterIndex(index) ? parameterValue(instance->params, index) : 0.0f;
}

// The state chunk travels through a 28-byte buffer in the instance: save
// fills it, load reads it (values clamped to 0..1).
VANTORELLE_EXPORT unsigned char* vantorelle_chunk(Instance* instance) { return instance->chunk; }
VANTORELLE_EXPORT int32_t vantorelle_chunk_size() { return kChunkSize; }
VANTORELLE_EXPORT void vantorelle_save_chunk(Instance* instance) {
  encodeChunk(instance->params, instance->chunk);
}
VANTORELLE_EXPORT void vantorelle_load_chunk(Instance* instance) {
  instance->params = decodeChunk(instance->chunk);
}

// The parameter table. Texts are zero-terminated and live as long as the
// module; a display text is valid until the next call.
VANTORELLE_EXPORT int32_t vantorelle_parameter_count() { return kNumParameters; }
VANTORELLE_EXPORT const char* vantorelle_parameter_name(int32_t index) {
  return isParameterIndex(index) ? kParameters[index].name : nullptr;
}
VANTORELLE_EXPORT const char* vantorelle_parameter_symbol(int32_t index) {
  return isParameterIndex(index) ? kParameters[index].symbol : nullptr;
}
VANTORELLE_EXPORT float vantorelle_parameter_default(int32_t index) {
  return isParameterIndex(index) ? kParameters[index].defaultValue : 0.0f;
}
VANTORELLE_EXPORT int32_t vantorelle_parameter_max_step(int32_t index) {
  return isParameterIndex(index) ? kParameters[index].maxStep : 0;
}
VANTORELLE_EXPORT const char* vantorelle_parameter_display(int32_t index, float value) {
  if (!isParameterIndex(index)) return nullptr;
  formatParameterDisplay(index, value, gText);
  return gText;
}

VANTORELLE_EXPORT const char* vantorelle_effect_name() { return kEffectName; }
VANTORELLE_EXPORT const char* vantorelle_vendor_name() { return kVendorName; }
VANTORELLE_EXPORT const char* vantorelle_version() { return kVersionString; }
