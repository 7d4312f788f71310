#pragma once
// The VST 2.4 program and bank container: how hosts keep a plug-in's
// settings in .fxp and .fxb files and in projects. Every field is a
// big-endian 32-bit word:
//
//   program  'CcnK', byte size (of what follows this field), 'FxCk' or
//            'FPCh', format version, plug-in identifier, plug-in version,
//            parameter count, name (28 bytes, zero-padded); then the
//            parameters as big-endian floats ('FxCk') or the chunk size and
//            the chunk ('FPCh')
//   bank     'CcnK', byte size, 'FxBk' or 'FBCh', format version, plug-in
//            identifier, plug-in version, program count, current program
//            (format version 2; reserved in 1), 124 reserved bytes; then the
//            programs ('FxBk') or the chunk size and the chunk ('FBCh')
//   wrapper  'VstW', byte size (8: version and bypass), version 1, bypass;
//            then a bank (how some hosts keep a VST 2.4 plug-in's state)
//
// The headers are read and written here, once. What a reader accepts is its
// own: this plug-in's state (readState, strict and allocation-free) and
// preset files of any plug-in (core/preset_file.h, with its messages).
#include <cstddef>
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle::programbank {

// Four characters as a word, the first in the most significant byte.
constexpr uint32_t tag(const char (&c)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(c[3]));
}

inline constexpr uint32_t kMagic = tag("CcnK");
inline constexpr uint32_t kProgramValues = tag("FxCk");
inline constexpr uint32_t kProgramChunk = tag("FPCh");
inline constexpr uint32_t kBankPrograms = tag("FxBk");
inline constexpr uint32_t kBankChunk = tag("FBCh");
inline constexpr uint32_t kWrapperMagic = tag("VstW");

inline constexpr size_t kNameSize = 28;            // the name field, terminator included
inline constexpr size_t kProgramHeaderSize = 56;   // 'CcnK' to the name
inline constexpr size_t kBankHeaderSize = 156;     // 'CcnK' to the reserved bytes
inline constexpr size_t kWrapperHeaderSize = 16;   // 'VstW' to the bypass

uint32_t loadWord(const unsigned char* bytes);
void storeWord(unsigned char* bytes, uint32_t word);

// The fields after 'CcnK', in their order: those both headers open with,
// then each one's own.
struct Header {
  uint32_t byteSize;
  uint32_t kind;
  uint32_t version;
  uint32_t pluginId;
  uint32_t pluginVersion;
  uint32_t count;  // parameters of a program, programs of a bank
};
struct ProgramHeader : Header {  // kind kProgramValues or kProgramChunk
  char name[kNameSize];
};
struct BankHeader : Header {  // kind kBankPrograms or kBankChunk
  uint32_t currentProgram;
};

// A header image from its 'CcnK' on (the magic is not checked here).
ProgramHeader decodeProgramHeader(const unsigned char (&image)[kProgramHeaderSize]);
BankHeader decodeBankHeader(const unsigned char (&image)[kBankHeaderSize]);
// The image, 'CcnK' first, the reserved bytes zero.
void encodeHeader(const ProgramHeader& header, unsigned char (&image)[kProgramHeaderSize]);
void encodeHeader(const BankHeader& header, unsigned char (&image)[kBankHeaderSize]);

// ---- This plug-in's state, as a host hands it over ----

// Where state bytes come from: read(to, n) stores up to n bytes and answers
// how many it stored (fewer when the data ends).
class ByteSource {
 public:
  virtual int32_t read(void* to, int32_t n) = 0;

 protected:
  ~ByteSource() = default;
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

// Reads our 28-byte chunk, or what a host hands over when it opens a project
// saved with the VST 2.4 build: the bank image around our chunk, or a bank
// of programs (the current one's values are taken). Every value is clamped
// to 0..1 as a chunk load clamps it; a state holding a NaN is refused, as are
// images of another plug-in, of an unknown form or with sizes that do not
// fit. Reads only what the data's own sizes say; never allocates.
StateForm readState(ByteSource& source, ParameterValues& values);

}  // namespace vantorelle::programbank
