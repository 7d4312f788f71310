/*
 * Reads and writes VST program and bank files as byte vectors in memory, with every number stored
 * big-endian. parse checks a file from the front, each length test coming before the reads that
 * need it, and either fills a Preset or returns false with a reason fit to show a user. The
 * writers work the other way: they lay down a header with a zero size field, append the chunk or
 * the parameters, and patch the size in last. Both sides share the magic numbers and header sizes,
 * so a layout change must be made in both.
 */
#include "tools/presets/vst_preset_file.h"

#include <algorithm>
#include <cstring>

namespace vstpreset {
namespace {

// Packs four characters with the first in the highest byte, so "CcnK" becomes 0x43636E4B. The
// array type admits only literals of exactly four characters plus the terminator.
constexpr int32_t code(const char (&c)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(c[3])));
}

// This word opens every file; the word at offset 8 then tells which of the four forms below it is.
constexpr int32_t kChunkMagic = code("CcnK");
constexpr int32_t kProgramChunkMagic = code("FPCh");
constexpr int32_t kProgramParamsMagic = code("FxCk");
constexpr int32_t kBankChunkMagic = code("FBCh");
constexpr int32_t kBankParamsMagic = code("FxBk");
constexpr int32_t kProgramFormatVersion = 1;
constexpr int32_t kBankFormatVersion = 2;

// Built from shifts, so the result does not depend on the machine's byte order. The caller must
// have checked that four bytes are there.
uint32_t readWord(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
int32_t readInt(const uint8_t* p) { return static_cast<int32_t>(readWord(p)); }

void putWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void putInt(std::vector<uint8_t>& out, int32_t v) { putWord(out, static_cast<uint32_t>(v)); }
// Overwrites four bytes that must already exist; unlike putInt it never grows the vector.
void patchInt(std::vector<uint8_t>& out, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * k));
}

std::string quoted(int32_t c) { return "'" + fourCharacters(c) + "'"; }

// The opaque chunk after its size field at `at`; it must fill the file.
bool readChunk(const uint8_t* data, size_t size, size_t at, const Expectation& expect, Preset& out,
               std::string& reason) {
  if (size < at + 4) {
    reason = "truncated header: " + std::to_string(size) + " bytes, no chunk size field";
    return false;
  }
  const int32_t declared = readInt(data + at);
  const size_t held = size - at - 4;
  // The sign is tested before the cast, which would turn a negative size into a huge one. The
  // match must be exact, so both missing and trailing bytes are refused.
  if (declared < 0 || static_cast<size_t>(declared) != held) {
    reason = "the chunk size field says " + std::to_string(declared) + " bytes, the file holds " +
             std::to_string(held);
    return false;
  }
  if (held < expect.minChunkSize) {
    reason = "the chunk holds " + std::to_string(held) + " bytes, fewer than the " +
             std::to_string(expect.minChunkSize) + " of the plug-in's state";
    return false;
  }
  out.chunk.assign(data + at + 4, data + size);
  return true;
}

}  // namespace

std::string fourCharacters(int32_t c) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char b = static_cast<char>((static_cast<uint32_t>(c) >> shift) & 0xFF);
    s += (b >= 32 && b < 127) ? b : '?';
  }
  return s;
}

// On failure, out may already hold the fields read so far, so only a true result makes it usable.
// On success, reason is left as it was.
bool parse(const uint8_t* data, size_t size, const Expectation& expect, Preset& out,
           std::string& reason) {
  out = Preset{};
  const size_t header = expect.bank ? kBankHeaderSize : kProgramHeaderSize;
  auto truncated = [&]() {
    reason = "truncated header: " + std::to_string(size) + " bytes, fewer than the " +
             std::to_string(header) + " of a " + (expect.bank ? "bank" : "program") + " header";
    return false;
  };
  // Four bytes are enough to judge the magic, so a short file of another kind is reported as such
  // and not as truncated.
  if (size < 4) return truncated();
  const int32_t magic = readInt(data);
  if (magic != kChunkMagic) {
    reason = "not a VST preset file (magic " + quoted(magic) + ", not 'CcnK')";
    return false;
  }
  // Twelve bytes reach the end of the form word at offset 8. The form is judged before the full
  // header length, so a program given as a bank is named as one.
  if (size < 12) return truncated();
  const int32_t form = readInt(data + 8);
  const bool isBank = form == kBankChunkMagic || form == kBankParamsMagic;
  const bool isProgram = form == kProgramChunkMagic || form == kProgramParamsMagic;
  // A program may come in either form, a bank only as a chunk. The branches below only pick the
  // message.
  if (expect.bank ? form != kBankChunkMagic : !isProgram) {
    if (isBank && !expect.bank)
      reason = "a bank (" + quoted(form) + "), not a program; a bank file is named .fxb";
    else if (isProgram && expect.bank)
      reason = "a program (" + quoted(form) + "), not a bank; a program file is named .fxp";
    else if (form == kBankParamsMagic)
      reason = "a bank of separate programs ('FxBk'); only the chunk form 'FBCh' is read";
    else
      reason = "unknown form " + quoted(form) + " (expected " +
               (expect.bank ? std::string("'FBCh'") : std::string("'FPCh' or 'FxCk'")) + ")";
    return false;
  }
  // From here on the whole header is present, which the fixed offsets below and the subtractions
  // from size rely on.
  if (size < header) return truncated();
  const int32_t byteSize = readInt(data + 4);
  // The size field counts what follows it, so the magic and the field itself, 8 bytes, are left
  // out.
  if (byteSize < 0 || static_cast<size_t>(byteSize) != size - 8) {
    reason = "the size field says " + std::to_string(byteSize) + " bytes follow it, the file holds " +
             std::to_string(size - 8);
    return false;
  }
  out.pluginId = readInt(data + 16);
  out.pluginVersion = readInt(data + 20);
  out.count = readInt(data + 24);
  if (out.pluginId != expect.pluginId) {
    reason = "made for plug-in " + quoted(out.pluginId) + ", not " + quoted(expect.pluginId);
    return false;
  }
  if (expect.bank) {
    out.form = Form::BankChunk;
    return readChunk(data, size, kBankHeaderSize, expect, out, reason);
  }
  const char* name = reinterpret_cast<const char*>(data + 28);
  // The name may fill its field with no terminating zero, so the search for one is bounded by
  // kNameSize.
  out.name.assign(name, strnlen(name, kNameSize));
  if (form == kProgramChunkMagic) {
    out.form = Form::ProgramChunk;
    return readChunk(data, size, kProgramHeaderSize, expect, out, reason);
  }
  out.form = Form::ProgramParams;
  // Comparing with the plug-in's own count first keeps a wild count from the file out of the
  // arithmetic and the loop below.
  if (out.count != expect.numParams) {
    reason = "holds " + std::to_string(out.count) + " parameters, the plug-in has " +
             std::to_string(expect.numParams);
    return false;
  }
  const size_t held = size - kProgramHeaderSize;
  if (held != 4 * static_cast<size_t>(out.count)) {
    reason = "the parameters take " + std::to_string(held) + " bytes, " +
             std::to_string(out.count) + " parameters take " + std::to_string(4 * out.count);
    return false;
  }
  for (int32_t i = 0; i < out.count; ++i) {
    // Each parameter is a float stored as its big-endian bit pattern; memcpy turns the bits back
    // into a float without breaking aliasing rules.
    const uint32_t bits = readWord(data + kProgramHeaderSize + 4 * i);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    out.params.push_back(v);
  }
  return true;
}

namespace {

// The part common to both program forms, up to where the chunk size or the first parameter goes.
// The caller must patch offset 4 once its data is appended.
std::vector<uint8_t> programHeader(int32_t form, int32_t pluginId, int32_t pluginVersion,
                                   int32_t numParams, const std::string& name) {
  std::vector<uint8_t> out;
  putInt(out, kChunkMagic);
  putInt(out, 0);  // byte size, set when the file is complete
  putInt(out, form);
  putInt(out, kProgramFormatVersion);
  putInt(out, pluginId);
  putInt(out, pluginVersion);
  putInt(out, numParams);
  // One byte is held back for a terminating zero, so a longer name is cut to kNameSize - 1 bytes.
  const size_t length = std::min(name.size(), kNameSize - 1);
  out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
  // The zero fill both ends the name and pads the header to its fixed size.
  out.resize(kProgramHeaderSize, 0);
  return out;
}

}  // namespace

std::vector<uint8_t> writeProgramChunk(int32_t pluginId, int32_t pluginVersion, int32_t numParams,
                                       const std::string& name, const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out = programHeader(kProgramChunkMagic, pluginId, pluginVersion, numParams, name);
  putInt(out, static_cast<int32_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  // Has to come last, since it takes the finished length; less 8, it is the value parse compares
  // with.
  patchInt(out, 4, static_cast<int32_t>(out.size() - 8));
  return out;
}

// The parameters follow the header directly with no size field of their own; the count in the
// header tells how many there are.
std::vector<uint8_t> writeProgramParams(int32_t pluginId, int32_t pluginVersion,
                                        const std::string& name, const std::vector<float>& params) {
  std::vector<uint8_t> out = programHeader(kProgramParamsMagic, pluginId, pluginVersion,
                                           static_cast<int32_t>(params.size()), name);
  for (float v : params) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putWord(out, bits);
  }
  patchInt(out, 4, static_cast<int32_t>(out.size() - 8));
  return out;
}

// Differs from the program form in holding a program count where that has a parameter count, and
// in having no name.
std::vector<uint8_t> writeBankChunk(int32_t pluginId, int32_t pluginVersion, int32_t numPrograms,
                                    const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  putInt(out, kChunkMagic);
  putInt(out, 0);  // byte size, set when the file is complete
  putInt(out, kBankChunkMagic);
  putInt(out, kBankFormatVersion);
  putInt(out, pluginId);
  putInt(out, pluginVersion);
  putInt(out, numPrograms);
  putInt(out, 0);  // current program
  // Zeroes the rest of the header so that the chunk size lands at kBankHeaderSize, where parse
  // looks for it.
  out.resize(kBankHeaderSize, 0);
  putInt(out, static_cast<int32_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  patchInt(out, 4, static_cast<int32_t>(out.size() - 8));
  return out;
}

}  // namespace vstpreset
