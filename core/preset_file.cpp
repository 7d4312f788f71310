/*
 * Turns VST 2.4 preset file images in memory into Preset values and back, with big-endian words
 * throughout. parse narrows down in stages: magic, form, header length, size field, plug-in
 * identifier, and then either the opaque chunk through readChunk or the plain floats. The first
 * mismatch ends it with a reason. The writers run the other way: they encode a header whose size
 * field is still zero, append the payload, and call setByteSize last, since that field depends on
 * the finished length.
 */
#include "core/preset_file.h"

#include <algorithm>
#include <cstring>

namespace vantorelle::vstpreset {
namespace {

namespace pb = programbank;

// Used for writing only: parse does not compare the version field. Bank version 2 is the one whose
// header has a current program field.
constexpr uint32_t kProgramFormatVersion = 1;
constexpr uint32_t kBankFormatVersion = 2;

// A word above INT32_MAX comes out negative, which is why size fields read this way get a sign
// test before they are compared as size_t.
int32_t readInt(const uint8_t* p) { return static_cast<int32_t>(pb::loadWord(p)); }

void putWord(std::vector<uint8_t>& out, uint32_t v) {
  unsigned char b[4];
  pb::storeWord(b, v);
  out.insert(out.end(), b, b + 4);
}

std::string quoted(int32_t c) { return "'" + fourCharacters(c) + "'"; }

// The opaque chunk after its size field at `at`; it must fill the file.
bool readChunk(const uint8_t* data, size_t size, size_t at, const Expectation& expect, Preset& out,
               std::string& reason) {
  // This check also keeps size - at - 4 below from wrapping around, as both operands are unsigned.
  if (size < at + 4) {
    reason = "truncated header: " + std::to_string(size) + " bytes, no chunk size field";
    return false;
  }
  const int32_t declared = readInt(data + at);
  const size_t held = size - at - 4;
  if (declared < 0 || static_cast<size_t>(declared) != held) {
    reason = "the chunk size field says " + std::to_string(declared) + " bytes, the file holds " +
             std::to_string(held);
    return false;
  }
  // An empty chunk agrees with its size field and gets this far; the default minimum of 1 is what
  // refuses it.
  if (held < expect.minChunkSize) {
    reason = "the chunk holds " + std::to_string(held) + " bytes, fewer than the " +
             std::to_string(expect.minChunkSize) + " of the plug-in's state";
    return false;
  }
  out.chunk.assign(data + at + 4, data + size);
  return true;
}

// The image's size field, set once the image is complete.
void setByteSize(std::vector<uint8_t>& image) {
  // The field counts what follows it, so the magic and the field itself (8 bytes) are left out: an
  // 88-byte image stores 80.
  pb::storeWord(image.data() + 4, static_cast<uint32_t>(image.size() - 8));
}

}  // namespace

std::string fourCharacters(int32_t c) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // Bytes from 128 up become '?' whether char is signed (negative, so below 32) or unsigned (not
    // below 127).
    const char b = static_cast<char>((static_cast<uint32_t>(c) >> shift) & 0xFF);
    s += (b >= 32 && b < 127) ? b : '?';
  }
  return s;
}

bool parse(const uint8_t* data, size_t size, const Expectation& expect, Preset& out,
           std::string& reason) {
  // Nothing from an earlier call survives. A refusal further down can leave some fields filled, so
  // out is meaningful only when the result is true.
  out = Preset{};
  const size_t header = expect.bank ? kBankHeaderSize : kProgramHeaderSize;
  auto truncated = [&]() {
    reason = "truncated header: " + std::to_string(size) + " bytes, fewer than the " +
             std::to_string(header) + " of a " + (expect.bank ? "bank" : "program") + " header";
    return false;
  };
  // Length is tested in steps, just before each read, so the reason fits the file: 20 bytes of
  // something else are reported as a wrong magic, while 20 bytes opening with a valid magic and
  // form are reported as truncated.
  if (size < 4) return truncated();
  const uint32_t magic = pb::loadWord(data);
  if (magic != pb::kMagic) {
    reason = "not a VST preset file (magic " + quoted(static_cast<int32_t>(magic)) + ", not 'CcnK')";
    return false;
  }
  if (size < 12) return truncated();
  const uint32_t form = pb::loadWord(data + 8);
  const bool isBank = form == pb::kBankChunk || form == pb::kBankPrograms;
  const bool isProgram = form == pb::kProgramChunk || form == pb::kProgramValues;
  // A bank must be in the chunk form, whereas a program may be in either form. The branches below
  // only choose the message.
  if (expect.bank ? form != pb::kBankChunk : !isProgram) {
    const std::string kind = quoted(static_cast<int32_t>(form));
    if (isBank && !expect.bank)
      reason = "a bank (" + kind + "), not a program; a bank file is named .fxb";
    else if (isProgram && expect.bank)
      reason = "a program (" + kind + "), not a bank; a program file is named .fxp";
    else if (form == pb::kBankPrograms)
      reason = "a bank of separate programs ('FxBk'); only the chunk form 'FBCh' is read";
    else
      reason = "unknown form " + kind + " (expected " +
               (expect.bank ? std::string("'FBCh'") : std::string("'FPCh' or 'FxCk'")) + ")";
    return false;
  }
  if (size < header) return truncated();
  // The fields both headers share stand at the same places.
  const pb::ProgramHeader h =
      pb::decodeProgramHeader(*reinterpret_cast<const unsigned char(*)[kProgramHeaderSize]>(data));
  const auto byteSize = static_cast<int32_t>(h.byteSize);
  // size is at least a full header here, so size - 8 cannot wrap. Both missing and surplus bytes
  // are refused.
  if (byteSize < 0 || static_cast<size_t>(byteSize) != size - 8) {
    reason = "the size field says " + std::to_string(byteSize) + " bytes follow it, the file holds " +
             std::to_string(size - 8);
    return false;
  }
  out.pluginId = static_cast<int32_t>(h.pluginId);
  out.pluginVersion = static_cast<int32_t>(h.pluginVersion);
  out.count = static_cast<int32_t>(h.count);
  if (out.pluginId != expect.pluginId) {
    reason = "made for plug-in " + quoted(out.pluginId) + ", not " + quoted(expect.pluginId);
    return false;
  }
  if (expect.bank) {
    out.form = Form::BankChunk;
    return readChunk(data, size, kBankHeaderSize, expect, out, reason);
  }
  // A name that fills all 28 bytes has no terminator, so the search is bounded by the field.
  out.name.assign(h.name, strnlen(h.name, kNameSize));
  if (form == pb::kProgramChunk) {
    out.form = Form::ProgramChunk;
    return readChunk(data, size, kProgramHeaderSize, expect, out, reason);
  }
  out.form = Form::ProgramParams;
  if (out.count != expect.numParams) {
    reason = "holds " + std::to_string(out.count) + " parameters, the plug-in has " +
             std::to_string(expect.numParams);
    return false;
  }
  const size_t held = size - kProgramHeaderSize;
  // Plain parameters follow the header with no size word between: seven take 28 bytes, making a
  // file of 84.
  if (held != 4 * static_cast<size_t>(out.count)) {
    reason = "the parameters take " + std::to_string(held) + " bytes, " +
             std::to_string(out.count) + " parameters take " + std::to_string(4 * out.count);
    return false;
  }
  for (int32_t i = 0; i < out.count; ++i) {
    const uint32_t bits = pb::loadWord(data + kProgramHeaderSize + 4 * i);
    float v;
    // The bits are copied, not converted; values are neither clamped nor tested for NaN here.
    std::memcpy(&v, &bits, sizeof v);
    out.params.push_back(v);
  }
  return true;
}

namespace {

std::vector<uint8_t> programHeader(uint32_t form, int32_t pluginId, int32_t pluginVersion,
                                   int32_t numParams, const std::string& name) {
  // Zeroing the header supplies the name's padding and a placeholder byteSize.
  pb::ProgramHeader h{};
  h.kind = form;
  h.version = kProgramFormatVersion;
  h.pluginId = static_cast<uint32_t>(pluginId);
  h.pluginVersion = static_cast<uint32_t>(pluginVersion);
  h.count = static_cast<uint32_t>(numParams);
  // At most 27 bytes are copied, so the last byte of the field stays zero: a 30-character name
  // loses its final three.
  std::memcpy(h.name, name.data(), std::min(name.size(), kNameSize - 1));
  unsigned char image[kProgramHeaderSize];
  pb::encodeHeader(h, image);
  return std::vector<uint8_t>(image, image + sizeof image);
}

}  // namespace

std::vector<uint8_t> writeProgramChunk(int32_t pluginId, int32_t pluginVersion, int32_t numParams,
                                       const std::string& name, const std::vector<uint8_t>& chunk) {
  // numParams is recorded in the header only; the payload's length comes from the chunk. With 28
  // chunk bytes the image is 56 + 4 + 28 = 88 bytes.
  std::vector<uint8_t> out = programHeader(pb::kProgramChunk, pluginId, pluginVersion, numParams, name);
  putWord(out, static_cast<uint32_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  setByteSize(out);
  return out;
}

std::vector<uint8_t> writeProgramParams(int32_t pluginId, int32_t pluginVersion,
                                        const std::string& name, const std::vector<float>& params) {
  // The count is taken from params itself, so it agrees with the number of floats appended, as
  // parse requires.
  std::vector<uint8_t> out = programHeader(pb::kProgramValues, pluginId, pluginVersion,
                                           static_cast<int32_t>(params.size()), name);
  for (float v : params) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putWord(out, bits);
  }
  setByteSize(out);
  return out;
}

std::vector<uint8_t> writeBankChunk(int32_t pluginId, int32_t pluginVersion, int32_t numPrograms,
                                    const std::vector<uint8_t>& chunk) {
  pb::BankHeader h{};
  h.kind = pb::kBankChunk;
  h.version = kBankFormatVersion;
  h.pluginId = static_cast<uint32_t>(pluginId);
  h.pluginVersion = static_cast<uint32_t>(pluginVersion);
  h.count = static_cast<uint32_t>(numPrograms);
  h.currentProgram = 0;
  unsigned char image[kBankHeaderSize];
  // This overload clears the whole image first, so the reserved bytes are written as zeros
  // although the array starts uninitialised.
  pb::encodeHeader(h, image);
  std::vector<uint8_t> out(image, image + sizeof image);
  putWord(out, static_cast<uint32_t>(chunk.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  setByteSize(out);
  return out;
}

}  // namespace vantorelle::vstpreset
