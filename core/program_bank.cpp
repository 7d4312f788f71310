#include "core/program_bank.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/state_chunk.h"

namespace vantorelle::programbank {

uint32_t loadWord(const unsigned char* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

void storeWord(unsigned char* b, uint32_t word) {
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(word >> (24 - 8 * k));
}

namespace {

// The shared fields stand at the same places in both headers, from byte 4
// on; each header's own begin at byte 28.
constexpr size_t kOwnFields = 28;

void decodeShared(const unsigned char* image, Header& h) {
  uint32_t* fields[] = {&h.byteSize, &h.kind, &h.version, &h.pluginId, &h.pluginVersion, &h.count};
  for (size_t i = 0; i < 6; ++i) *fields[i] = loadWord(image + 4 + 4 * i);
}

void encodeShared(const Header& h, unsigned char* image) {
  const uint32_t fields[] = {kMagic,      h.byteSize,      h.kind, h.version,
                             h.pluginId, h.pluginVersion, h.count};
  for (size_t i = 0; i < 7; ++i) storeWord(image + 4 * i, fields[i]);
}

}  // namespace

ProgramHeader decodeProgramHeader(const unsigned char (&image)[kProgramHeaderSize]) {
  ProgramHeader h;
  decodeShared(image, h);
  std::memcpy(h.name, image + kOwnFields, kNameSize);
  return h;
}

BankHeader decodeBankHeader(const unsigned char (&image)[kBankHeaderSize]) {
  BankHeader h;
  decodeShared(image, h);
  h.currentProgram = loadWord(image + kOwnFields);
  return h;
}

void encodeHeader(const ProgramHeader& h, unsigned char (&image)[kProgramHeaderSize]) {
  encodeShared(h, image);
  std::memcpy(image + kOwnFields, h.name, kNameSize);
}

void encodeHeader(const BankHeader& h, unsigned char (&image)[kBankHeaderSize]) {
  std::memset(image, 0, sizeof image);
  encodeShared(h, image);
  storeWord(image + kOwnFields, h.currentProgram);
}

int32_t MemorySource::read(void* to, int32_t n) {
  if (n <= 0 || at_ >= size_) return 0;
  const size_t count = static_cast<size_t>(n) < size_ - at_ ? static_cast<size_t>(n) : size_ - at_;
  std::memcpy(to, data_ + at_, count);
  at_ += count;
  return static_cast<int32_t>(count);
}

namespace {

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
    value = loadWord(b);
    return true;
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

// A chunk of `size` bytes (at least ours) after its size field, read for its
// first 28 as the VST 2.4 build's setChunk reads it.
bool readChunk(Reader& in, ParameterValues& values) {
  uint32_t word;
  if (!in.word(word)) return false;
  const auto size = static_cast<int32_t>(word);
  unsigned char chunk[kChunkSize];
  if (size < kChunkSize || !in.bytes(chunk, kChunkSize) || !in.skip(size - kChunkSize)) return false;
  return decodeValues(chunk, values);
}

// One program image inside a bank, its values or its chunk. `keep` says
// whether its values are the settings.
bool readProgram(Reader& in, bool keep, ParameterValues& values) {
  unsigned char image[kProgramHeaderSize];
  if (!in.bytes(image, 8) || loadWord(image) != kMagic || loadWord(image + 4) > in.left())
    return false;
  const int64_t kept = in.limit(loadWord(image + 4));
  if (!in.bytes(image + 8, kProgramHeaderSize - 8)) return false;
  const ProgramHeader h = decodeProgramHeader(image);
  if (h.pluginId != static_cast<uint32_t>(kUniqueID)) return false;
  ParameterValues read{};
  if (h.kind == kProgramValues) {
    if (h.count != static_cast<uint32_t>(kNumParameters)) return false;
    unsigned char chunk[kChunkSize];
    for (int32_t i = 0; i < kNumParameters; ++i) {
      uint32_t bits;
      if (!in.word(bits)) return false;
      for (int k = 0; k < 4; ++k) chunk[4 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    if (!decodeValues(chunk, read)) return false;
  } else if (h.kind == kProgramChunk) {
    if (!readChunk(in, read)) return false;
  } else {
    return false;
  }
  // A declared size beyond the contents is skipped, up to the next program.
  if (!in.skip(in.left())) return false;
  in.restore(kept);
  if (keep) values = read;
  return true;
}

// A bank image from its size field on: version 1 or 2 of this plug-in, then
// the chunk or the programs.
bool readBank(Reader& in, ParameterValues& values, StateForm& form) {
  unsigned char image[kBankHeaderSize];
  storeWord(image, kMagic);
  if (!in.bytes(image + 4, 4) || loadWord(image + 4) > INT32_MAX) return false;
  in.limit(loadWord(image + 4));
  if (!in.bytes(image + 8, kBankHeaderSize - 8)) return false;
  BankHeader h = decodeBankHeader(image);
  if ((h.version != 1 && h.version != 2) || h.pluginId != static_cast<uint32_t>(kUniqueID))
    return false;
  ParameterValues read{};
  if (h.kind == kBankChunk) {
    if (!readChunk(in, read)) return false;
    form = StateForm::Vst2ChunkBank;
  } else if (h.kind == kBankPrograms) {
    // Version 1 has no current program (the field is reserved): program 0.
    if (h.version == 1) h.currentProgram = 0;
    if (h.count == 0 || h.count > INT32_MAX || h.currentProgram >= h.count) return false;
    for (uint32_t p = 0; p < h.count; ++p)
      if (!readProgram(in, p == h.currentProgram, read)) return false;
    form = StateForm::Vst2ProgramBank;
  } else {
    return false;
  }
  values = read;
  return true;
}

}  // namespace

StateForm readState(ByteSource& source, ParameterValues& values) {
  Reader in(source);
  unsigned char head[kChunkSize];
  if (!in.bytes(head, 4)) return StateForm::Refused;
  ParameterValues read{};
  StateForm form = StateForm::Refused;
  const uint32_t magic = loadWord(head);
  if (magic == kWrapperMagic) {
    // The bypass has no parameter here: hosts keep their own.
    uint32_t size, version, bypass, bank;
    if (!in.word(size) || size < 8 || size > INT32_MAX || !in.word(version) || version != 1 ||
        !in.word(bypass) || !in.skip(size - 8) || !in.word(bank) || bank != kMagic ||
        !readBank(in, read, form))
      return StateForm::Refused;
  } else if (magic == kMagic) {
    if (!readBank(in, read, form)) return StateForm::Refused;
  } else {
    if (!in.bytes(head + 4, kChunkSize - 4) || !decodeValues(head, read)) return StateForm::Refused;
    form = StateForm::Chunk;
  }
  values = read;
  return form;
}

}  // namespace vantorelle::programbank
