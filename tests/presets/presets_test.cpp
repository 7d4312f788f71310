// The factory presets file and its reader, and VST preset files: the bytes
// hosts expect, and every malformed file refused with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/preset_file.h"
#include "core/state_chunk.h"
#include "tools/presets/factory_presets.h"

using namespace vantorelle;
namespace fs = std::filesystem;

namespace {

const std::string kHeader =
    "name\tdescription\trt60\tfurnish\tsolidWall\treflectWall\tpredelay\tdryWet\tdistance\n";

// Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f are equal as floats but
// differ here. The memcpy reads the representation without breaking the aliasing rules.
uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::vector<uint8_t> chunkOf(const ParameterValues& values) {
  unsigned char chunk[kChunkSize];
  encodeChunk(values, chunk);
  return std::vector<uint8_t>(chunk, chunk + kChunkSize);
}

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty vector, which
// the parser then refuses as a truncated header of 0 bytes.
std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FactoryPresets, TheShippedFileReadsAndEveryStepLoadsTheSameInEveryFormat) {
  const std::vector<FactoryPreset> presets = readFactoryPresets(FACTORY_TSV);
  // Stops the test here, since the loop below would pass without checking anything on an empty
  // list.
  ASSERT_GE(presets.size(), 8u);
  for (const FactoryPreset& p : presets) {
    SCOPED_TRACE(p.name);
    // Formats with integer controls (LV2) set a stepped parameter to the
    // smallest value of its step; the file holds exactly that value, so a
    // preset loads as the same seven floats in every format.
    for (const ParameterInfo& info : kParameters) {
      const float v = parameterValue(p.values, info.index);
      // Parameters without a step function are continuous and have no smallest value to compare
      // with. For the others the value goes to its step and back, and must return with the same
      // bits.
      if (info.step) {
        EXPECT_EQ(bits(v), bits(smallestValueForStep(info.index, info.step(v)))) << info.name;
      }
    }
  }
}

TEST(FactoryPresets, ValuesRoundToFloatAndTheFileMayComeFromAnyEditor) {
  // One text gathers the variations the parser must accept: a UTF-8 byte order mark, CRLF and LF
  // line ends mixed, a non-ASCII dash in a description, a blank line between rows and a last row
  // without a newline. The substr drops the header's own LF so that CRLF can take its place.
  const std::string text = "\xEF\xBB\xBF" + kHeader.substr(0, kHeader.size() - 1) + "\r\n" +
                           "Big Room\tA room \xE2\x80\x94 big.\t0.1\t1\t0\t0.5\t0.25\t0.3\t1.0\r\n\n" +
                           "Two-Step\tSecond.\t0\t0\t0\t0\t0\t0\t0";
  const std::vector<FactoryPreset> presets = parseFactoryPresets(text, "t.tsv");
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].name, "Big Room");
  EXPECT_EQ(presets[0].description, "A room \xE2\x80\x94 big.");
  // The compiler rounds these literals to the nearest float, so the parser must reach the same
  // bits from the decimal text, for example from "0.1" and "0.3".
  const float expected[] = {0.1f, 1.0f, 0.0f, 0.5f, 0.25f, 0.3f, 1.0f};
  for (int32_t i = 0; i < kNumParameters; ++i)
    EXPECT_EQ(bits(parameterValue(presets[0].values, i)), bits(expected[i])) << i;
  EXPECT_EQ(presets[1].name, "Two-Step");
}

TEST(FactoryPresets, MalformedLinesAreRefusedWithFileLineAndReason) {
  // Starts with the tab after the name, so a case puts its name in front. Used alone, it is a row
  // with an empty name.
  const std::string good = "\tFine.\t0.5\t0.5\t0.5\t0.5\t0.5\t0.5\t0.5\n";
  const struct {
    std::string text, message;
  } cases[] = {
      {"", "t.tsv: the file is empty"},
      {"name\tdescription\trt60\n", "t.tsv:1: the header must be"},
      {kHeader + "A" + good + "B\tFine.\t0.5\t0.5\n", "t.tsv:3: expected 9 tab-separated fields, found 4"},
      {kHeader + "A\tFine.\t1.5\t0\t0\t0\t0\t0\t0\n", "rt60 of 'A' is '1.5', not a decimal number from 0 to 1"},
      {kHeader + "A\tFine.\t0\t0\t0\t0\t0\t0\t-0\n", "distance of 'A' is '-0'"},
      {kHeader + "A\tFine.\t0\t0x1p-1\t0\t0\t0\t0\t0\n", "furnish of 'A' is '0x1p-1'"},
      {kHeader + "A\tFine.\t0\t0\t0\t0\t0\t.\t0\n", "dryWet of 'A' is '.'"},
      {kHeader + "A\tFine.\t0\t0\t0\t0\t0\t0.5.1\t0\n", "dryWet of 'A' is '0.5.1'"},
      {kHeader + "A\tFine.\t0\t0\t0\t0\t\t0\t0\n", "predelay of 'A' is ''"},
      {kHeader + "Twenty-five characters xx" + good, "longer than 24 characters"},
      {kHeader + good, "t.tsv:2: the name is empty"},
      {kHeader + "Hall/Large" + good, "may hold only letters, digits, single blanks and hyphens"},
      {kHeader + "Two  Blanks" + good, "may hold only"},
      {kHeader + " Lead" + good, "may hold only"},
      {kHeader + "Trail-" + good, "may hold only"},
      {kHeader + "Caf\xC3\xA9" + good, "may hold only"},
      {kHeader + "Hall" + good + "HALL" + good, "t.tsv:3: the name 'HALL' is used twice"},
      {kHeader + "A\t\t0\t0\t0\t0\t0\t0\t0\n", "the description of 'A' is empty"},
      {kHeader + "A\tBell\x07.\t0\t0\t0\t0\t0\t0\t0\n", "holds a control character"},
  };
  for (const auto& c : cases) {
    try {
      parseFactoryPresets(c.text, "t.tsv");
      // Reached only if the parser returned without throwing, so it reports text that was wrongly
      // accepted.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(readFactoryPresets("/nonexistent/factory.tsv"), std::runtime_error);
}

// A program file of one preset, field by field as hosts lay it out.
TEST(VstPresetFile, ProgramChunkFileHasTheStandardBigEndianHeader) {
  ParameterValues v = kDefaultValues;
  v.rt60 = 0.25f;
  const std::vector<uint8_t> chunk = chunkOf(v);
  const std::vector<uint8_t> file = vstpreset::writeProgramChunk(kUniqueID, 1, kNumParameters, "Hall", chunk);
  // Offsets: magic 0, size 4, form 8, format version 12, plug-in id 16, plug-in version 20,
  // parameter count 24, name 28 to 55. The size field leaves out the magic and itself: 56 header
  // bytes + 4 for the chunk size + 28 chunk bytes - 8 = 80.
  std::vector<uint8_t> expected = {'C', 'c', 'n', 'K', 0, 0, 0, 80, 'F', 'P', 'C', 'h', 0, 0, 0, 1,
                                   'v', 'n', 't', 'r', 0, 0, 0, 1,  0,   0,   0,   7,   'H', 'a', 'l', 'l'};
  expected.resize(56, 0);  // the rest of the 28-byte name
  expected.insert(expected.end(), {0, 0, 0, 28});
  expected.insert(expected.end(), chunk.begin(), chunk.end());
  EXPECT_EQ(file, expected);

  vstpreset::Preset p;
  std::string why;
  // The braces say what the caller expects: whether the file is a bank, the plug-in id, the
  // parameter count and the chunk size in bytes.
  ASSERT_TRUE(vstpreset::parse(file.data(), file.size(), {false, kUniqueID, 7, 28}, p, why)) << why;
  EXPECT_EQ(p.form, vstpreset::Form::ProgramChunk);
  EXPECT_EQ(p.name, "Hall");
  EXPECT_EQ(p.pluginVersion, 1);
  EXPECT_EQ(p.count, 7);
  EXPECT_EQ(p.chunk, chunk);
}

TEST(VstPresetFile, PlainProgramAndBankReadBack) {
  const std::vector<float> params = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1.0f};
  // A name filling the whole field, cut to leave its terminator.
  const std::vector<uint8_t> plain =
      vstpreset::writeProgramParams(kUniqueID, 3, std::string(30, 'x'), params);
  EXPECT_EQ(plain.size(), 56u + 28u);
  EXPECT_EQ(plain[56], 0x3D);  // 0.1f = 0x3dcccccd, most significant byte first
  vstpreset::Preset p;
  std::string why;
  ASSERT_TRUE(vstpreset::parse(plain.data(), plain.size(), {false, kUniqueID, 7, 28}, p, why)) << why;
  EXPECT_EQ(p.form, vstpreset::Form::ProgramParams);
  // The field has 28 bytes and the last stays zero, so 27 of the 30 characters survive.
  EXPECT_EQ(p.name, std::string(27, 'x'));
  EXPECT_EQ(p.params, params);

  const std::vector<uint8_t> chunk = chunkOf(kDefaultValues);
  const std::vector<uint8_t> bank = vstpreset::writeBankChunk(kUniqueID, 1, 0, chunk);
  // A bank's chunk size field sits at bytes 156 to 159, so the chunk starts at 160.
  ASSERT_EQ(bank.size(), 160u + 28u);
  EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FBCh");
  EXPECT_EQ(bank[15], 2);  // format version 2: the current program in the reserved bytes
  // Reuses p from the program above, so the parser must replace its form and chunk.
  ASSERT_TRUE(vstpreset::parse(bank.data(), bank.size(), {true, kUniqueID, 7, 28}, p, why)) << why;
  EXPECT_EQ(p.form, vstpreset::Form::BankChunk);
  EXPECT_EQ(p.chunk, chunk);
}

TEST(VstPresetFile, MalformedFilesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> program =
      vstpreset::writeProgramChunk(kUniqueID, 1, kNumParameters, "P", chunkOf(kDefaultValues));
  const std::vector<uint8_t> bank = vstpreset::writeBankChunk(kUniqueID, 1, 0, chunkOf(kDefaultValues));
  const std::vector<uint8_t> plain =
      vstpreset::writeProgramParams(kUniqueID, 1, "P", std::vector<float>(7, 0.5f));
  // Takes the file by value, so the good originals stay intact for the other cases. It overwrites
  // in place and never grows the file: offset plus bytes must lie within it.
  auto edit = [](std::vector<uint8_t> f, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
    return f;
  };
  auto cut = [](std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
  };
  // Its size fields agree with its 27 bytes, so only the chunk length itself is left to refuse.
  std::vector<uint8_t> shortChunk = vstpreset::writeProgramChunk(kUniqueID, 1, 7, "P", std::vector<uint8_t>(27));
  std::vector<uint8_t> longer = program;
  longer.push_back(0);
  // Some cases correct the size field after cutting, so that the parser gets past that check to
  // the one under test. Cut to 56 bytes, the program says 48 (56 - 8) and fails for its missing
  // chunk size; the plain file cut to 80 says 72 and fails because its parameters take 80 - 56 =
  // 24 bytes.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    bool bank;
    const char* message;
  } cases[] = {
      {"another magic", edit(program, 0, {'R', 'I', 'F', 'F'}), false, "not a VST preset file (magic 'RIFF'"},
      {"a bank as a program", bank, false, "a bank ('FBCh'), not a program"},
      {"a program as a bank", program, true, "a program ('FPCh'), not a bank"},
      {"a bank of programs", edit(bank, 8, {'F', 'x', 'B', 'k'}), true, "'FxBk'"},
      {"an unknown form", edit(program, 8, {'a', 'b', 'c', 'd'}), false, "unknown form 'abcd'"},
      {"another plug-in", edit(program, 16, {'a', 'b', 'c', 'd'}), false, "made for plug-in 'abcd', not 'vntr'"},
      {"empty", {}, false, "truncated header: 0 bytes"},
      {"cut in the header", cut(program, 40), false, "truncated header: 40 bytes"},
      {"cut in the bank header", cut(bank, 100), true, "truncated header: 100 bytes"},
      {"no chunk size", edit(cut(program, 56), 4, {0, 0, 0, 48}), false, "no chunk size field"},
      {"cut in the chunk", cut(program, 80), false, "the size field says 80 bytes follow it, the file holds 72"},
      {"a byte too many", longer, false, "the size field says 80 bytes follow it, the file holds 81"},
      {"negative size", edit(program, 4, {0xFF, 0xFF, 0xFF, 0xFF}), false, "the size field says -1"},
      {"chunk size too large", edit(program, 56, {0, 0, 0, 29}), false, "the chunk size field says 29 bytes, the file holds 28"},
      {"chunk size too small", edit(bank, 156, {0, 0, 0, 27}), true, "the chunk size field says 27 bytes, the file holds 28"},
      {"a short chunk", shortChunk, false, "the chunk holds 27 bytes, fewer than the 28"},
      {"plain form, other count", edit(plain, 24, {0, 0, 0, 6}), false, "holds 6 parameters, the plug-in has 7"},
      {"plain form, cut", edit(cut(plain, 80), 4, {0, 0, 0, 72}), false, "the parameters take 24 bytes, 7 parameters take 28"},
  };
  for (const auto& c : cases) {
    vstpreset::Preset p;
    // Fresh for each case, so a reason left by an earlier one cannot satisfy the check.
    std::string why;
    EXPECT_FALSE(vstpreset::parse(c.file.data(), c.file.size(), {c.bank, kUniqueID, 7, 28}, p, why)) << c.what;
    EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
  }
  // Every prefix of a good file is refused (and, under the sanitizers, read
  // only within its size).
  for (const std::vector<uint8_t>* f : {&program, &bank, &plain})
    for (size_t n = 0; n < f->size(); ++n) {
      // A copy of exactly n bytes, because a read past n inside the full file would still hit
      // valid memory and go unnoticed by the sanitizers.
      std::vector<uint8_t> prefix(f->begin(), f->begin() + static_cast<std::ptrdiff_t>(n));
      vstpreset::Preset p;
      std::string why;
      // The pointer comparison asks for a bank only when the prefix comes from one; otherwise each
      // long enough bank prefix would be refused for its form and not for its length.
      EXPECT_FALSE(vstpreset::parse(prefix.data(), n, {f == &bank, kUniqueID, 7, 28}, p, why)) << n;
    }
}

// The .fxp files the build generates: one per preset, named as it is, loading
// as its seven values.
TEST(GeneratedPresets, EveryProgramFileHoldsItsPreset) {
  const std::vector<FactoryPreset> presets = readFactoryPresets(FACTORY_TSV);
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(FXP_DIR)) files.insert(e.path().filename().string());
  std::set<std::string> expected;
  for (const FactoryPreset& p : presets) expected.insert(p.name + ".fxp");
  // Comparing whole sets catches a missing file as well as a stale one left from a removed or
  // renamed preset, whatever order the directory lists them in.
  EXPECT_EQ(files, expected);
  for (const FactoryPreset& preset : presets) {
    const std::vector<uint8_t> file = slurp(fs::path(FXP_DIR) / (preset.name + ".fxp"));
    vstpreset::Preset p;
    std::string why;
    ASSERT_TRUE(vstpreset::parse(file.data(), file.size(), {false, kUniqueID, 7, 28}, p, why)) << why;
    // Holds without truncation because the reader limits names to 24 characters, within the 27 the
    // field can keep.
    EXPECT_EQ(p.name, preset.name);
    // Compares encoded bytes, so each value must match to the last bit.
    EXPECT_EQ(p.chunk, chunkOf(preset.values)) << preset.name;
  }
}

}  // namespace
