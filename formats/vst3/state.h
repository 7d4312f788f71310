#pragma once
// The component state: the 28-byte chunk that every format saves (seven
// little-endian floats). Loading also takes what a host hands over when it
// opens a project saved with the VST 2.4 build in this build's place, read
// by the core (programbank::readState). [main-thread], no allocation.
#include <cstdint>

#include "core/program_bank.h"
#include "engine/parameters.h"
#include "formats/vst3/abi.h"

namespace vantorelle::vst3shell {

// Reads from a host stream, from its current position on.
class StreamSource final : public programbank::ByteSource {
 public:
  explicit StreamSource(vst3::IBStream* stream) : stream_(stream) {}
  int32_t read(void* to, int32_t n) override;

 private:
  vst3::IBStream* stream_;
};

// Writes our 28 bytes; false if the stream took fewer.
bool writeState(vst3::IBStream* stream, const ParameterValues& values);

}  // namespace vantorelle::vst3shell
