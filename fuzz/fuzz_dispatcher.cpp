// Arbitrary host requests through the effect record: any opcode, index,
// value and opt, with a buffer or null. Every request must leave the bytes
// beyond what its contract lets it write untouched, and unknown requests
// touch nothing at all.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/state_chunk.h"
#include "fuzz/fuzz_input.h"
#include "testing/hardening/plugin_host.h"

using vantorelle::fuzzing::FuzzInput;
using vantorelle::hardening::PluginHost;

namespace {

constexpr size_t kBufferSize = 512;

// How many bytes a request may write through its pointer.
size_t writable(int32_t opcode) {
  switch (opcode) {
    case effGetProgramName: return kVstMaxProgNameLen + 1;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: return kVstMaxParamStrLen + 1;
    case effGetEffectName: return kVstMaxEffectNameLen + 1;
    case effGetVendorString:
    case effGetProductString: return kVstMaxVendorStrLen + 1;
    case effGetChunk: return sizeof(void*);
    default: return 0;
  }
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

int32_t pickOpcode(FuzzInput& in) {
  const uint8_t kind = in.byte();
  return kind < 224 ? kind % 80 : in.take<int32_t>();
}

int32_t pickIndex(FuzzInput& in) {
  const uint8_t kind = in.byte();
  return kind < 224 ? static_cast<int32_t>(kind % 12) - 2 : in.take<int32_t>();
}

void request(std::unique_ptr<PluginHost>& host, FuzzInput& in, unsigned char* buffer) {
  const int32_t opcode = pickOpcode(in);
  const int32_t index = pickIndex(in);
  const bool withBuffer = in.byte() % 4 != 0;
  intptr_t value = in.byte() < 200 ? static_cast<intptr_t>(in.take<int16_t>()) : in.take<intptr_t>();
  const float opt = in.byte() < 64 ? 44100.0f * (1 + in.byte() % 5) : in.wildFloat();

  if (opcode == effClose) {  // the host closes; it then opens a new instance
    host = std::make_unique<PluginHost>();
    return;
  }
  // Host contract: a chunk's size is at most the bytes behind the pointer.
  if (opcode == effSetChunk && withBuffer && value > static_cast<intptr_t>(kBufferSize))
    value = kBufferSize;

  size_t got = 0;
  const uint8_t* fill = in.bytes(kBufferSize, got);
  std::memset(buffer, 0x5A, kBufferSize);
  std::memcpy(buffer, fill, got);
  buffer[kBufferSize - 1] = 0;  // texts the host passes are terminated
  unsigned char before[kBufferSize];
  std::memcpy(before, buffer, kBufferSize);

  const intptr_t answer = host->dispatch(opcode, index, value, withBuffer ? buffer : nullptr, opt);

  if (opcode == effCanDo) check(answer == 1 || answer == -1);
  if (opcode == effGetChunk && withBuffer && answer > 0) {
    void* chunk;
    std::memcpy(&chunk, buffer, sizeof chunk);
    check(answer == vantorelle::kChunkSize && chunk != nullptr);
    unsigned char copy[vantorelle::kChunkSize];
    std::memcpy(copy, chunk, sizeof copy);  // must be readable
  }
  const size_t limit = withBuffer ? writable(opcode) : 0;
  check(std::memcmp(buffer + limit, before + limit, kBufferSize - limit) == 0);
}

void processSome(const PluginHost& host, FuzzInput& in) {
  const int32_t count = static_cast<int32_t>(in.byte() % 70) - 5;
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  if (in.byte() % 2) {
    std::vector<float> l(n, 0.25f), r(n, -0.25f);
    float* io[2] = {l.data(), r.data()};
    host.process(io, io, count);
  } else {
    std::vector<double> l(n, 0.25), r(n, -0.25);
    double* io[2] = {l.data(), r.data()};
    host.process(io, io, count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto host = std::make_unique<PluginHost>();
  auto buffer = std::make_unique<unsigned char[]>(kBufferSize);
  for (int step = 0; step < 200 && !in.empty(); ++step) {
    const uint8_t what = in.byte() % 8;
    if (what < 5)
      request(host, in, buffer.get());
    else if (what == 5)
      host->setParameter(pickIndex(in), in.wildFloat());
    else if (what == 6)
      (void)host->getParameter(pickIndex(in));
    else
      processSome(*host, in);
  }
  return 0;
}
