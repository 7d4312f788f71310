// setChunk with arbitrary bytes and sizes (the block exactly as long as the
// input, so any read past it is an overrun), then what a host does next:
// read the values, their displays and the chunk back, and process a block.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/state_chunk.h"
#include "fuzz/fuzz_input.h"
#include "testing/hardening/plugin_host.h"

using vantorelle::fuzzing::FuzzInput;
using vantorelle::hardening::PluginHost;
using vantorelle::kChunkSize;
using vantorelle::kNumParameters;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.byte();
  const bool null = mode % 8 == 0;
  const int32_t declaredRaw = in.take<int32_t>();
  size_t got = 0;
  const uint8_t* rest = in.bytes(1 << 16, got);
  auto block = std::make_unique<uint8_t[]>(got ? got : 1);
  if (got) std::memcpy(block.get(), rest, got);
  // A host never claims more bytes than it passes; it may claim fewer, or
  // any size at all with a null pointer.
  intptr_t declared = mode & 0x10 ? static_cast<intptr_t>(got) : declaredRaw;
  if (!null && declared > static_cast<intptr_t>(got)) declared = static_cast<intptr_t>(got);

  PluginHost host;
  float before[kNumParameters];
  for (int32_t i = 0; i < kNumParameters; ++i) before[i] = host.getParameter(i);
  check(host.dispatch(effSetChunk, mode & 1, declared, null ? nullptr : block.get()) == 0);

  const bool restores = !null && declared >= kChunkSize;
  for (int32_t i = 0; i < kNumParameters; ++i) {
    float expected = before[i];
    if (restores) {
      std::memcpy(&expected, block.get() + 4 * i, 4);
      if (expected < 0.0f) expected = 0.0f;
      else if (expected > 1.0f) expected = 1.0f;
    }
    check(sameBits(host.getParameter(i), expected));
    char text[kVstMaxParamStrLen + 1 + 8];
    std::memset(text, 'G', sizeof text);
    host.dispatch(effGetParamDisplay, i, 0, text);
    check(std::memchr(text, 0, kVstMaxParamStrLen + 1) != nullptr);
    for (size_t k = kVstMaxParamStrLen + 1; k < sizeof text; ++k) check(text[k] == 'G');
  }
  void* chunk = nullptr;
  check(host.dispatch(effGetChunk, 0, 0, &chunk) == kChunkSize);
  for (int32_t i = 0; i < kNumParameters; ++i) {
    float saved;
    std::memcpy(&saved, static_cast<const uint8_t*>(chunk) + 4 * i, 4);
    check(sameBits(saved, host.getParameter(i)));
  }
  std::vector<float> l(64, 0.5f), r(64, -0.5f);
  float* io[2] = {l.data(), r.data()};
  host.process(io, io, 64);
  return 0;
}
