#pragma once
// The component state: the 28-byte chunk that every format saves (seven
// little-endian floats). Loading also takes what a host hands over when it
// opens a project saved with the VST 2.4 build in this build's place: the
// VST 2.4 bank image around our chunk, or a bank of parameter programs.
// [main-thread]; reads only what the data's own sizes say, never allocates.
#include <cstdint>

#include "engine/parameters.h"
#include "formats/vst3/abi.h"

namespace vantorelle::vst3shell {

// Where state bytes come from: read(to, n) stores up to n bytes and answers
// how many it stored (fewer when the data ends).
class ByteSource {
 public:
  virtual int32_t read(void* to, int32_t n) = 0;

 protected:
  ~ByteSource() = default;
};

// Reads from a host stream, from its current position on.
class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(vst3::IBStream* stream) : stream_(stream) {}
  int32_t read(void* to, int32_t n) override;

 private:
  vst3::IBStream* stream_;
};

// Reads from a block in memory.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  int32_t read(void* to, int32_t n) override;

 private:
  const unsigned char* data_;
  size_t size_;
  size_t at_ = 0;
};

// What a state held.
enum class StateForm {
  Refused,         // anything else; the values were left alone
  Chunk,           // our 28 bytes
  Vst2ChunkBank,   // 'CcnK' ... 'FBCh' around our chunk (after an optional 'VstW')
  Vst2ProgramBank  // 'CcnK' ... 'FxBk' with programs of values or chunks
};

// Reads a state into values. Every value is clamped to 0..1 as a chunk load
// clamps it; a state holding a NaN is refused, as are VST 2.4 images of
// another plug-in, of an unknown form or with sizes that do not fit.
StateForm readState(ByteSource& source, ParameterValues& values);

// Writes our 28 bytes; false if the stream took fewer.
bool writeState(vst3::IBStream* stream, const ParameterValues& values);

}  // namespace vantorelle::vst3shell
