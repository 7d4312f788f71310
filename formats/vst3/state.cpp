#include "formats/vst3/state.h"

#include <cmath>
#include <cstring>

#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/state_chunk.h"

namespace vantorelle::vst3shell {
namespace {

bool isTag(const unsigned char* b, const char* tag) { return std::memcmp(b, tag, 4) == 0; }

uint32_t bigEndian(const unsigned char* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

// Reads exactly n bytes, counting them against a budget (the bytes the
// enclosing image declares); false when either runs out.
class Reader {
 public:
  explicit Reader(ByteSource& source) : source_(source) {}

  bool bytes(void* to, int32_t n) {
    if (n < 0 || n > budget_) return false;
    budget_ -= n;
    return source_.read(to, n) == n;
  }
  bool word(uint32_t& value) {
    unsigned char b[4];
    if (!bytes(b, 4)) return false;
    value = bigEndian(b);
    return true;
  }
  bool signedWord(int32_t& value) {
    uint32_t w;
    if (!word(w)) return false;
    value = static_cast<int32_t>(w);
    return true;
  }
  bool tag(const char* expected) {
    unsigned char b[4];
    return bytes(b, 4) && isTag(b, expected);
  }
  bool skip(int64_t n) {
    unsigned char scratch[256];
    while (n > 0) {
      const int32_t step = n < static_cast<int64_t>(sizeof scratch) ? static_cast<int32_t>(n)
                                                                    : static_cast<int32_t>(sizeof scratch);
      if (!bytes(scratch, step)) return false;
      n -= step;
    }
    return true;
  }
  // Limits what may be read from here on to n bytes (within any outer limit).
  int64_t limit(int64_t n) {
    const int64_t outer = budget_;
    budget_ = n < budget_ ? n : budget_;
    return outer - budget_;  // what the outer limit keeps beyond this one
  }
  void restore(int64_t kept) { budget_ += kept; }
  int64_t left() const { return budget_; }

 private:
  ByteSource& source_;
  int64_t budget_ = INT64_MAX;
};

// Our chunk's values, clamped; false if one is a NaN.
bool decodeValues(const unsigned char (&chunk)[kChunkSize], ParameterValues& values) {
  const ParameterValues decoded = decodeChunk(chunk);
  for (int32_t i = 0; i < kNumParameters; ++i)
    if (std::isnan(parameterValue(decoded, i))) return false;
  values = decoded;
  return true;
}

// A chunk of `size` bytes (at least ours), read for its first 28 as the
// VST 2.4 build's setChunk reads it.
bool readChunk(Reader& in, int32_t size, ParameterValues& values) {
  unsigned char chunk[kChunkSize];
  if (size < kChunkSize || !in.bytes(chunk, kChunkSize) || !in.skip(size - kChunkSize)) return false;
  return decodeValues(chunk, values);
}

// One program image inside a bank: 'CcnK', its size, 'FxCk' (values) or
// 'FPCh' (chunk), version, unique ID, plug-in version, parameter count, a
// 28-byte name, then the values or the chunk. `keep` says whether its
// values are the settings.
bool readProgram(Reader& in, bool keep, ParameterValues& values) {
  uint32_t size;
  unsigned char kind[4];
  if (!in.tag("CcnK") || !in.word(size) || size > in.left()) return false;
  const int64_t kept = in.limit(size);
  uint32_t version, id, pluginVersion, count;
  unsigned char name[28];
  if (!in.bytes(kind, 4) || !in.word(version) || !in.word(id) || !in.word(pluginVersion) ||
      !in.word(count) || !in.bytes(name, sizeof name) ||
      id != static_cast<uint32_t>(kUniqueID))
    return false;
  ParameterValues read{};
  if (isTag(kind, "FxCk")) {
    if (count != static_cast<uint32_t>(kNumParameters)) return false;
    unsigned char chunk[kChunkSize];
    for (int32_t i = 0; i < kNumParameters; ++i) {
      uint32_t bits;
      if (!in.word(bits)) return false;
      for (int k = 0; k < 4; ++k) chunk[4 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    if (!decodeValues(chunk, read)) return false;
  } else if (isTag(kind, "FPCh")) {
    int32_t chunkSize;
    if (!in.signedWord(chunkSize) || !readChunk(in, chunkSize, read)) return false;
  } else {
    return false;
  }
  // A declared size beyond the contents is skipped, up to the next program.
  if (!in.skip(in.left())) return false;
  in.restore(kept);
  if (keep) values = read;
  return true;
}

// A bank image from its size field on: 'FBCh' or 'FxBk', version 1 or 2,
// unique ID, plug-in version, program count, current program (version 2),
// 124 reserved bytes, then the chunk or the programs.
bool readBank(Reader& in, ParameterValues& values, StateForm& form) {
  uint32_t size;
  if (!in.word(size) || size > INT32_MAX) return false;
  in.limit(size);
  unsigned char kind[4], reserved[124];
  uint32_t version, id, pluginVersion, programs, current;
  if (!in.bytes(kind, 4) || !in.word(version) || !in.word(id) || !in.word(pluginVersion) ||
      !in.word(programs) || !in.word(current) || !in.bytes(reserved, sizeof reserved))
    return false;
  if ((version != 1 && version != 2) || id != static_cast<uint32_t>(kUniqueID)) return false;
  ParameterValues read{};
  if (isTag(kind, "FBCh")) {
    int32_t chunkSize;
    if (!in.signedWord(chunkSize) || !readChunk(in, chunkSize, read)) return false;
    form = StateForm::Vst2ChunkBank;
  } else if (isTag(kind, "FxBk")) {
    // Version 1 has no current program (the field is reserved): program 0.
    if (version == 1) current = 0;
    if (programs == 0 || programs > INT32_MAX || current >= programs) return false;
    for (uint32_t p = 0; p < programs; ++p)
      if (!readProgram(in, p == current, read)) return false;
    form = StateForm::Vst2ProgramBank;
  } else {
    return false;
  }
  values = read;
  return true;
}

}  // namespace

int32_t StreamSource::read(void* to, int32_t n) {
  if (!stream_ || n <= 0) return 0;
  int32_t got = 0;
  if (stream_->read(to, n, &got) != vst3::kResultOk) return 0;
  return got < 0 ? 0 : got > n ? n : got;
}

int32_t MemorySource::read(void* to, int32_t n) {
  if (n <= 0 || at_ >= size_) return 0;
  const size_t count = static_cast<size_t>(n) < size_ - at_ ? static_cast<size_t>(n) : size_ - at_;
  std::memcpy(to, data_ + at_, count);
  at_ += count;
  return static_cast<int32_t>(count);
}

StateForm readState(ByteSource& source, ParameterValues& values) {
  Reader in(source);
  unsigned char head[kChunkSize];
  if (!in.bytes(head, 4)) return StateForm::Refused;
  ParameterValues read{};
  StateForm form = StateForm::Refused;
  if (isTag(head, "VstW")) {
    // 'VstW', size of the rest (8: version and bypass), version 1, bypass.
    // The bypass has no parameter here: hosts keep their own.
    uint32_t size, version, bypass;
    if (!in.word(size) || size < 8 || size > INT32_MAX || !in.word(version) || version != 1 ||
        !in.word(bypass) || !in.skip(size - 8) || !in.tag("CcnK") || !readBank(in, read, form))
      return StateForm::Refused;
  } else if (isTag(head, "CcnK")) {
    if (!readBank(in, read, form)) return StateForm::Refused;
  } else {
    if (!in.bytes(head + 4, kChunkSize - 4) || !decodeValues(head, read)) return StateForm::Refused;
    form = StateForm::Chunk;
  }
  values = read;
  return form;
}

bool writeState(vst3::IBStream* stream, const ParameterValues& values) {
  if (!stream) return false;
  unsigned char chunk[kChunkSize];
  encodeChunk(values, chunk);
  int32_t written = 0;
  return stream->write(chunk, kChunkSize, &written) == vst3::kResultOk && written == kChunkSize;
}

}  // namespace vantorelle::vst3shell
