// The VST preset file reader with arbitrary bytes (exactly as long as the
// input, so any read past it is an overrun), as a program or as a bank. A
// file it accepts must be what it says: the right form and plug-in, the
// chunk filling the file, and written back to the same size.
#include <cstring>
#include <memory>
#include <string>

#include "core/identity.h"
#include "core/preset_file.h"

namespace {

namespace vstpreset = vantorelle::vstpreset;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const size_t n = size - 1;
  auto file = std::make_unique<uint8_t[]>(n ? n : 1);
  if (n) std::memcpy(file.get(), data + 1, n);

  vstpreset::Expectation expect;
  expect.bank = mode & 1;
  expect.pluginId = vantorelle::kUniqueID;
  expect.numParams = 7;
  expect.minChunkSize = mode & 2 ? 1 : 28;
  vstpreset::Preset p;
  std::string why;
  if (!vstpreset::parse(file.get(), n, expect, p, why)) {
    check(!why.empty());
    return 0;
  }
  check(p.pluginId == expect.pluginId);
  if (p.form == vstpreset::Form::ProgramParams) {
    check(!expect.bank && p.params.size() == 7 && n == vstpreset::kProgramHeaderSize + 28);
    check(vstpreset::writeProgramParams(p.pluginId, p.pluginVersion, p.name, p.params).size() == n);
    return 0;
  }
  check(expect.bank == (p.form == vstpreset::Form::BankChunk));
  check(p.chunk.size() >= expect.minChunkSize);
  check(std::memcmp(p.chunk.data(), file.get() + n - p.chunk.size(), p.chunk.size()) == 0);
  check(p.name.size() <= vstpreset::kNameSize);  // a name may fill its field unterminated
  const size_t rewritten =
      expect.bank ? vstpreset::writeBankChunk(p.pluginId, p.pluginVersion, p.count, p.chunk).size()
                  : vstpreset::writeProgramChunk(p.pluginId, p.pluginVersion, p.count, p.name, p.chunk).size();
  check(rewritten == n);
  return 0;
}
