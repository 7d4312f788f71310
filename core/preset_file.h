#pragma once
// VST 2.4 preset files of any plug-in, as hosts read and write them: a
// program (.fxp) in its opaque-chunk form ("FPCh") or its plain form
// ("FxCk", one float per parameter), and a bank (.fxb) in its opaque-chunk
// form ("FBCh"). The container's layout is core/program_bank.h; this is the
// whole-file reader, which says why it refuses a file, and the writers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/program_bank.h"

namespace vantorelle::vstpreset {

using programbank::kBankHeaderSize;
using programbank::kNameSize;
using programbank::kProgramHeaderSize;

enum class Form { ProgramChunk, ProgramParams, BankChunk };

struct Preset {
  Form form = Form::ProgramChunk;
  int32_t pluginId = 0;
  int32_t pluginVersion = 0;
  int32_t count = 0;           // parameters (program forms) or programs (bank)
  std::string name;            // program forms: up to the first zero byte
  std::vector<uint8_t> chunk;  // opaque forms
  std::vector<float> params;   // plain form
};

// What a file must match to be loaded into a plug-in.
struct Expectation {
  bool bank = false;        // a .fxb, else a .fxp
  int32_t pluginId = 0;     // the plug-in's unique identifier
  int32_t numParams = 0;    // the plain form must hold exactly this many
  size_t minChunkSize = 1;  // the opaque forms' chunk must hold at least this
};

// Reads a file image of `size` bytes; nothing is read beyond it. False and
// a short reason (no file name) for another magic or form, another plug-in,
// a truncated header, a size field that does not match the file, a chunk
// below the minimum, or a plain form with another parameter count.
bool parse(const uint8_t* data, size_t size, const Expectation& expect, Preset& out,
           std::string& reason);

// The file images. The name is cut to kNameSize - 1 bytes.
std::vector<uint8_t> writeProgramChunk(int32_t pluginId, int32_t pluginVersion, int32_t numParams,
                                       const std::string& name, const std::vector<uint8_t>& chunk);
std::vector<uint8_t> writeProgramParams(int32_t pluginId, int32_t pluginVersion,
                                        const std::string& name, const std::vector<float>& params);
std::vector<uint8_t> writeBankChunk(int32_t pluginId, int32_t pluginVersion, int32_t numPrograms,
                                    const std::vector<uint8_t>& chunk);

// "vntr" for the code 0x766E7472; '?' for bytes that are not printable.
std::string fourCharacters(int32_t code);

}  // namespace vantorelle::vstpreset
