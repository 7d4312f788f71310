// CLAP process calls with arbitrary event lists: any type, space, size and
// id, times unordered and past the block, values of every kind (NaN,
// infinities, beyond the float range), both precisions, in place or not,
// 0 to 2048 frames, flushes between blocks. An engine with the same seeds
// follows along, run in separate blocks split where each parameter change
// takes effect (its frame, the block's end for a later one, the previous
// change's frame for an earlier one); output and values must agree to the
// bit (any NaN matching any NaN).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/parameter_table.h"
#include "core/seeds.h"
#include "engine/reverb.h"
#include "fuzz/fuzz_input.h"
#include "tests/clap/in_process.h"

using vantorelle::ParameterValues;
using vantorelle::Reverb;
using vantorelle::fuzzing::FuzzInput;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Float samples widen to double exactly, so comparing the double's bits is as strict as comparing
// the float's; 0.0 and -0.0 differ.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

struct Event {
  uint32_t time;
  clap_id id;
  double value;
  uint16_t type, space;
  uint32_t size;
  // The test's own rule for which events may change a parameter; block() and the flush loop skip
  // the rest, so the plug-in has to ignore them too.
  bool counts() const {
    return type == CLAP_EVENT_PARAM_VALUE && space == CLAP_CORE_EVENT_SPACE_ID &&
           size >= sizeof(clap_event_param_value) && id < 7;
  }
};

Event pickEvent(FuzzInput& in, uint32_t frames) {
  Event e;
  const uint8_t kind = in.byte();
  // The bounded form gives 0 to frames + 1, which reaches the block's end and one frame past it.
  e.time = kind & 1 ? in.take<uint32_t>() : in.take<uint16_t>() % (frames + 2);
  const uint8_t id = in.byte();
  // The remainder gives 0 to 8, so 7 and 8 probe just past the last parameter.
  e.id = id < 240 ? id % 9 : id < 248 ? CLAP_INVALID_ID : in.take<uint32_t>();
  e.value = kind & 2 ? in.take<double>() : static_cast<double>(in.wildFloat());
  e.type = kind & 4 ? static_cast<uint16_t>(in.byte() % 13) : uint16_t{CLAP_EVENT_PARAM_VALUE};
  e.space = kind & 8 && in.byte() % 4 == 0 ? static_cast<uint16_t>(1 + in.byte()) : CLAP_CORE_EVENT_SPACE_ID;
  // The remainder is always smaller than the full struct, so a shortened event never counts.
  e.size = kind & 16 && in.byte() % 4 == 0 ? in.byte() % sizeof(clap_event_param_value)
                                           : static_cast<uint32_t>(sizeof(clap_event_param_value));
  return e;
}

template <typename Sample>
void engine(Reverb& r, const Sample* il, const Sample* ir, Sample* ol, Sample* orr, uint32_t n,
            const ParameterValues& p) {
  if constexpr (sizeof(Sample) == sizeof(float))
    r.processReplacing(il, ir, ol, orr, static_cast<int32_t>(n), p, 44100.0f);
  else
    r.processDoubleReplacing(il, ir, ol, orr, static_cast<int32_t>(n), p, 44100.0f);
}

// Sends one block with its events through the plug-in, then replays it on the reference in pieces
// and compares the outputs. values is updated on the way and carries over to the next block.
template <typename Sample>
void block(FuzzInput& in, claphost::Instance& p, Reverb& reference, ParameterValues& values,
           uint32_t frames, bool inPlace) {
  claphost::Block<Sample> b(frames, inPlace);
  std::vector<Sample> inL(frames ? frames : 1), inR(frames ? frames : 1);
  std::vector<Sample> refL(inL.size()), refR(inR.size());
  // The low bit keeps the xorshift state from being zero, where it would stay for good.
  const uint32_t seed = in.take<uint32_t>() | 1;
  uint32_t x = seed;
  for (uint32_t i = 0; i < frames; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Signed 32-bit over 2^32 gives -0.5 up to just under 0.5. inL and inR keep their own copy
    // because in-place processing overwrites the block's input.
    inL[i] = b.in[0][i] = static_cast<Sample>(static_cast<int32_t>(x) / 4294967296.0);
    inR[i] = b.in[1][i] = static_cast<Sample>((x >> 3) % 5 == 0 ? 0.0 : inL[i] * 0.5);
  }
  if (frames && in.byte() % 8 == 0) inL[0] = b.in[0][0] = static_cast<Sample>(in.wildFloat());

  claphost::EventList events;
  std::vector<Event> list(in.byte() % 24);
  for (Event& e : list) {
    e = pickEvent(in, frames);
    events.add(e.time, e.id, e.value, e.type, e.space, e.size);
  }
  check(p.process(b, frames, events) == CLAP_PROCESS_CONTINUE);

  // done is the first frame the reference has not yet run. The split points matter beyond the
  // parameters, since the engine checks its state for non-finite values at the end of each call.
  uint32_t done = 0;
  for (const Event& e : list) {
    if (!e.counts()) continue;
    // With 64 frames and times 10, 5 and 100, at becomes 10, 10 and 64: the reference runs frames
    // 0 to 9, then none, then 10 to 63, and the last change is first heard in the next block.
    const uint32_t at = std::max(done, std::min(e.time, frames));
    // The stretch before the change runs with the old values, so this has to come before
    // setParameterValue.
    if (at > done) engine(reference, &inL[done], &inR[done], &refL[done], &refR[done], at - done, values);
    done = at;
    vantorelle::setParameterValue(values, static_cast<int32_t>(e.id), static_cast<float>(e.value));
  }
  if (frames > done)
    engine(reference, &inL[done], &inR[done], &refL[done], &refR[done], frames - done, values);
  for (uint32_t i = 0; i < frames; ++i) check(same(b.out[0][i], refL[i]) && same(b.out[1][i], refR[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  claphost::Host host;
  auto p = vantorelle::clap_testing::create(host, 3);
  check(p && p->activate(44100.0, 1, 2048) && p->startProcessing());
  std::srand(3);
  const vantorelle::GeneratorSeeds seeds = vantorelle::drawSeeds();
  auto reference = std::make_unique<Reverb>(seeds.left, seeds.right);
  ParameterValues values = vantorelle::kDefaultValues;

  for (int n = 0; n < 6 && !in.empty(); ++n) {
    const uint8_t mode = in.byte();
    const uint32_t frames = mode & 0x40 ? 0 : in.take<uint16_t>() % 2049;
    if (mode & 1)
      block<double>(in, *p, *reference, values, frames, mode & 2);
    else
      block<float>(in, *p, *reference, values, frames, mode & 2);
    if (mode & 4) {
      // A flush between blocks: every change counts, in order, untimed.
      claphost::EventList events;
      for (int k = in.byte() % 4; k > 0; --k) {
        const Event e = pickEvent(in, 0);
        events.add(e.time, e.id, e.value, e.type, e.space, e.size);
        if (e.counts())
          vantorelle::setParameterValue(values, static_cast<int32_t>(e.id), static_cast<float>(e.value));
      }
      p->flush(events);
    }
    for (int32_t i = 0; i < vantorelle::kNumParameters; ++i)
      check(same(p->value(static_cast<clap_id>(i)), vantorelle::parameterValue(values, i)));
  }
  return 0;
}
