// A CLAP state load from arbitrary bytes, handed out a few at a time (and
// possibly ending in a read error), with the plug-in inactive or running:
// exactly 28 bytes and a clean end load, clamped as the VST build's chunk;
// anything else is refused and changes nothing. Then what a host does next:
// save (the bytes of the values now in effect) and process a block.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/state_chunk.h"
#include "fuzz/fuzz_input.h"
#include "tests/clap/in_process.h"

using vantorelle::fuzzing::FuzzInput;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.byte();
  const size_t step = 1 + in.byte() % 40;
  const int64_t errorAt = mode & 1 ? static_cast<int64_t>(in.byte()) : -1;
  const bool active = mode & 2;
  size_t got = 0;
  const uint8_t* rest = in.bytes(1 << 16, got);
  const std::vector<unsigned char> bytes(rest, rest + got);

  claphost::Host host;
  auto p = vantorelle::clap_testing::create(host);
  check(p && p->state && p->params);
  claphost::Block<float> block(64);
  if (active) {
    check(p->activate(48000.0, 1, 64) && p->startProcessing());
    p->process(block, 64, claphost::EventList());
  }
  double before[7];
  for (clap_id i = 0; i < 7; ++i) before[i] = p->value(i);

  claphost::InStream stream(bytes, step, errorAt);
  const bool loaded = p->state->load(p->get(), stream.get());
  const bool expected = bytes.size() == 28 && (errorAt < 0 || errorAt > 28);
  check(loaded == expected);
  for (clap_id i = 0; i < 7; ++i) {
    double want = before[i];
    if (expected) {
      float v;
      std::memcpy(&v, bytes.data() + 4 * i, 4);
      want = vantorelle::clampToUnit(v);
    }
    check(sameBits(p->value(i), want));
  }
  std::vector<unsigned char> saved;
  check(p->save(saved, step) && saved.size() == 28);
  for (clap_id i = 0; i < 7; ++i) {
    float v;
    std::memcpy(&v, saved.data() + 4 * i, 4);
    check(sameBits(v, p->value(i)));
  }
  if (active) p->process(block, 64, claphost::EventList());
  return 0;
}
