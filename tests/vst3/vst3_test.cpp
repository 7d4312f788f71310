// The VST 3 shell: our interface declarations against the published byte
// values, the state formats a host may hand over, the parameter mapping, and
// parameter points inside a block against the engine run in smaller blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/program_bank.h"
#include "core/seeds.h"
#include "core/state_chunk.h"
#include "core/tail_length.h"
#include "engine/reverb.h"
#include "formats/vst3/factory.h"
#include "formats/vst3/identity.h"
#include "formats/vst3/parameters.h"
#include "formats/vst3/processor.h"
#include "testing/vst3host/host_objects.h"
#include "tools/vst3preset/vst3_preset.h"

using namespace vantorelle;
using namespace vantorelle::vst3shell;
using vantorelle::programbank::MemorySource;
using vantorelle::programbank::readState;
using vantorelle::programbank::StateForm;
using vst3host::MemoryStream;
using vst3host::ParameterChanges;

namespace {

// Reads exactly 16 bytes and needs no terminator, so zero bytes inside an ID are kept. Without the
// cast to unsigned char, a byte such as 0xC0 could be sign-extended and print as more than two
// digits.
std::string hex(const char* bytes) {
  std::string out;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
    out += digits;
  }
  return out;
}

// The words of an ID in the Linux byte order are its bytes in reading order.
void wordsOf(const vst3::Uid& bigEndian, uint32_t (&w)[4]) {
  for (int k = 0; k < 4; ++k) {
    // Each step shifts the earlier bytes up, so the first byte ends on top: 22 88 8D DB becomes
    // 0x22888DDB.
    w[k] = 0;
    for (int i = 0; i < 4; ++i)
      w[k] = w[k] << 8 | static_cast<unsigned char>(bigEndian.bytes[4 * k + i]);
  }
}

std::string idText(const ClassIdWords& w) {
  // Always uses the big-endian form, so the text shows the words in reading order whatever the
  // platform's own byte order is.
  return hex(vst3::makeUidBigEndian(w.l1, w.l2, w.l3, w.l4).bytes);
}

// The byte values hosts expect, per platform.
TEST(Vst3Abi, InterfaceIdsInTheByteOrderOfEachPlatform) {
  struct Row {
    const vst3::Uid& iid;
    const char* linux;
    const char* windows;
  };
  // The Windows order reverses the first four bytes and each of the next two pairs, and leaves the
  // last eight alone: 22888DDB 156E 45AE becomes DB8D8822 6E15 AE45. The FUnknown row reads the
  // same both ways, so it cannot tell the two orders apart; the other rows can.
  const Row rows[] = {
      {vst3::FUnknown::iid, "0000000000000000C000000000000046", "0000000000000000C000000000000046"},
      {vst3::IPluginBase::iid, "22888DDB156E45AE8358B34808190625", "DB8D88226E15AE458358B34808190625"},
      {vst3::IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F", "1C814D7A11521F4AAED9D2EE0B43BF9F"},
      {vst3::IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB", "50B607004BF20B4CA464EDB9F00B2ABB"},
      {vst3::IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931", "ABA2554523C1574E9B12291036878931"},
      {vst3::IComponent::iid, "E831FF31F2D54301928EBBEE25697802", "31FF31E8D5F20143928EBBEE25697802"},
      {vst3::IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D", "993F0442DAB73C45A569E79D9AAEC33D"},
      {vst3::IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0",
       "0343652A76EF3D4E95B5FE83730EF6D0"},
      {vst3::IEditController::iid, "DCD7BBE37742448DA874AACC979C759E", "E3BBD7DC42778D44A874AACC979C759E"},
      {vst3::IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B", "A26EBFC3993052479B6BF9901EE33E9B"},
      {vst3::IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D", "639677A4B60B564AB44384A8466FEB9D"},
      {vst3::IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA", "183A260107ED6F4F98C9D3564686F9BA"},
      {vst3::IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6", "A3BEA093D00BDB458E890B0CC1E46AC6"},
      {vst3::IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5", "CC95E5582DDB69498B6AAF8C36A664E5"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(hex(row.iid.bytes), row.linux);
    uint32_t w[4];
    // The ID exists in one byte order in this build, so the Windows form is made again from its
    // four words. This checks makeUidComOrder as well as the table.
    wordsOf(row.iid, w);
    EXPECT_EQ(hex(vst3::makeUidComOrder(w[0], w[1], w[2], w[3]).bytes), row.windows) << row.linux;
  }
}

// The processor's ID is the one hosts form for the VST 2.4 build ("vntr",
// "Vantorelle"), so they load this build in its place.
TEST(Vst3Abi, ClassIdsFollowTheVst2ReplacementRule) {
  // The 16 bytes are a three-letter tag, the four-character plug-in ID and the first nine letters
  // of the name in lower case, so the last "e" of "Vantorelle" falls away. The controller differs
  // from the processor only in the third letter, E for T.
  EXPECT_EQ(idText(kProcessorWords), hex("VSTvntrvantorell"));
  EXPECT_EQ(idText(kControllerWords), hex("VSEvntrvantorell"));
  EXPECT_EQ(hex(kProcessorUid.bytes), hex("VSTvntrvantorell"));  // this build is Linux
  // A shorter name is zero-padded.
  EXPECT_EQ(idText(vst2CompatibleWords('T', kUniqueID, "Ab")), hex("VSTvntrab\0\0\0\0\0\0\0"));
}


// ---- State ----------------------------------------------------------------

struct Bytes {
  // Holds an image under construction. The methods append at the end and return the object, so a
  // chain of calls reads in the order of the bytes.
  std::vector<unsigned char> b;
  Bytes& tag(const char* t) {
    // Takes exactly four characters and leaves out the terminator, so the tag must not be shorter.
    b.insert(b.end(), t, t + 4);
    return *this;
  }
  Bytes& big(uint32_t v) {
    // The high byte goes first: 7 is written as 00 00 00 07.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
    return *this;
  }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Bytes& add(const Bytes& other) {
    // The other object must not be this one, since a vector cannot insert a range of its own
    // elements.
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
  Bytes& chunk(const ParameterValues& v) {
    unsigned char c[kChunkSize];
    encodeChunk(v, c);
    b.insert(b.end(), c, c + kChunkSize);
    return *this;
  }
  Bytes& bigFloats(const ParameterValues& v) {
    // The seven values go in as the bit patterns of their floats, high byte first, as a value
    // program stores them. Copying the bits with memcpy avoids a conversion to an integer value.
    for (int32_t i = 0; i < kNumParameters; ++i) {
      const float f = parameterValue(v, i);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      big(bits);
    }
    return *this;
  }
  size_t size() const { return b.size(); }
};

// The bank and program images below carry this ID. A bank with another one must be refused.
constexpr uint32_t kVntr = 0x766E7472u;

ParameterValues valuesOf(float base) {
  ParameterValues v = kDefaultValues;
  // Neighbouring parameters differ by 0.05, so values read in the wrong order show up. With base
  // 0.6 they run from 0.6 to 0.9.
  for (int32_t i = 0; i < kNumParameters; ++i) setParameterValue(v, i, base + 0.05f * i);
  return v;
}

// 'CcnK', size, then the body.
Bytes image(const Bytes& body) { return Bytes().tag("CcnK").big(static_cast<uint32_t>(body.size())).add(body); }

Bytes bankHeader(const char* kind, uint32_t version, uint32_t id, uint32_t programs, uint32_t current) {
  // The header takes 148 bytes: the tag, five words of four bytes and 124 zeros. The test that
  // damages a program's size counts on this length.
  return Bytes().tag(kind).big(version).big(id).big(1000).big(programs).big(current).zeros(124);
}

Bytes chunkBank(const ParameterValues& v, uint32_t version = 2, uint32_t id = kVntr) {
  // After the header come the chunk's length and its 28 bytes. Version and ID can be changed to
  // make banks that must be refused.
  return image(bankHeader("FBCh", version, id, 1, 0).big(kChunkSize).chunk(v));
}

Bytes valueProgram(const ParameterValues& v, uint32_t count = 7) {
  Bytes body = Bytes().tag("FxCk").big(1).big(kVntr).big(1000).big(count).zeros(28);
  // Any count gets as many zero words as it announces, so the sizes stay consistent and a count of
  // 6 is wrong only as a parameter count.
  for (uint32_t i = 0; i < count; ++i) body.big(0);
  if (count == 7) {
    // With the right count, the 28 zero bytes just written are dropped again and the real values
    // take their place.
    body.b.resize(body.size() - 28);
    body.bigFloats(v);
  }
  return image(body);
}

Bytes chunkProgram(const ParameterValues& v) {
  // Carries the values as a chunk with its length instead of as single floats. A program bank may
  // hold either kind.
  return image(Bytes().tag("FPCh").big(1).big(kVntr).big(1000).big(7).zeros(28).big(kChunkSize).chunk(v));
}

Bytes programBank(uint32_t version, uint32_t current, std::vector<Bytes> programs) {
  // The count is taken from the list, while current is written as given and may point past the
  // last program, which one refused case needs. Each program is a complete image with its own tag
  // and size.
  Bytes body = bankHeader("FxBk", version, kVntr, static_cast<uint32_t>(programs.size()), current);
  for (const Bytes& p : programs) body.add(p);
  return image(body);
}

// These 16 bytes go in front of a whole bank image.
Bytes wrapper(uint32_t version = 1) { return Bytes().tag("VstW").big(8).big(version).big(0); }

// The values are passed in as the caller set them, so a test can tell a state that was loaded from
// one that left them alone.
StateForm load(const Bytes& bytes, ParameterValues& values) {
  MemorySource source(bytes.b.data(), bytes.b.size());
  return readState(source, values);
}

// Compares the encoded bytes instead of the floats, because == would take 0.0 and -0.0 for the
// same and a NaN for different from itself.
bool sameValues(const ParameterValues& a, const ParameterValues& b) {
  unsigned char x[kChunkSize], y[kChunkSize];
  encodeChunk(a, x);
  encodeChunk(b, y);
  return std::memcmp(x, y, kChunkSize) == 0;
}

TEST(Vst3State, TheFormsAHostMayHandOver) {
  // The two sets lie 0.5 apart, so taking the wrong program of a bank cannot go unnoticed.
  const ParameterValues a = valuesOf(0.1f), b = valuesOf(0.6f);
  ParameterValues clampedIn = a, clamped = a;
  // Values out of range are moved to the nearest end: -0.25 becomes 0 and 2 becomes 1. Negative
  // zero is in range and keeps its sign.
  clampedIn.rt60 = -0.25f, clamped.rt60 = 0.0f;
  clampedIn.furnish = 2.0f, clamped.furnish = 1.0f;
  clampedIn.distance = -0.0f, clamped.distance = -0.0f;
  struct Case {
    const char* what;
    Bytes bytes;
    StateForm form;
    ParameterValues expected = kDefaultValues;
  };
  // The stored current program counts only from bank version 2 on: with current 1, version 2 loads
  // the second program and version 1 the first. Bytes after a complete chunk are ignored, whether
  // they follow a bare chunk or lie inside a longer bank chunk.
  const Case cases[] = {
      {"our chunk", Bytes().chunk(a), StateForm::Chunk, a},
      {"a chunk with more after it", Bytes().chunk(a).zeros(9), StateForm::Chunk, a},
      {"a chunk out of range, clamped", Bytes().chunk(clampedIn), StateForm::Chunk, clamped},
      {"VST 2.4 chunk bank", chunkBank(a), StateForm::Vst2ChunkBank, a},
      {"VST 2.4 chunk bank, version 1", chunkBank(a, 1), StateForm::Vst2ChunkBank, a},
      {"VstW, then a chunk bank", wrapper().add(chunkBank(a)), StateForm::Vst2ChunkBank, a},
      {"a bank chunk longer than ours: its first 28 bytes",
       image(bankHeader("FBCh", 2, kVntr, 1, 0).big(kChunkSize + 4).chunk(a).zeros(4)),
       StateForm::Vst2ChunkBank, a},
      {"program bank, current program 1", programBank(2, 1, {valueProgram(a), valueProgram(b)}),
       StateForm::Vst2ProgramBank, b},
      {"program bank version 1: program 0", programBank(1, 1, {valueProgram(a), valueProgram(b)}),
       StateForm::Vst2ProgramBank, a},
      {"program bank of chunk programs", programBank(2, 0, {chunkProgram(b), chunkProgram(a)}),
       StateForm::Vst2ProgramBank, b},
      {"VstW, then a program bank", wrapper().add(programBank(2, 0, {valueProgram(b)})),
       StateForm::Vst2ProgramBank, b},
  };
  for (const Case& c : cases) {
    // Starts from values that no case expects, so a load that reports success without writing
    // anything fails the comparison.
    ParameterValues got = valuesOf(0.9f);
    EXPECT_EQ(load(c.bytes, got), c.form) << c.what;
    EXPECT_TRUE(sameValues(got, c.expected)) << c.what;
  }
}

TEST(Vst3State, AnythingElseIsRefusedAndChangesNothing) {
  const ParameterValues a = valuesOf(0.1f);
  ParameterValues nan = a;
  // One NaN is enough to refuse the whole state, unlike a value out of range, which is clamped.
  nan.dryWet = NAN;
  Bytes longProgramSize = programBank(2, 0, {valueProgram(a)});
  // The index passes the bank's tag and size (8 bytes), its header (148) and the program's tag,
  // and ends on the low byte of the program's big-endian size. That size is 76, so adding one
  // gives 77 without a carry.
  longProgramSize.b[8 + 148 + 7] += 1;  // the program claims one byte more than the bank holds
  const Bytes refused[] = {
      Bytes(),
      Bytes().zeros(kChunkSize - 1),
      Bytes().chunk(nan),
      chunkBank(nan),
      chunkBank(a, 3),                                     // unknown bank version
      chunkBank(a, 2, 0x41424344u),                        // another plug-in
      image(bankHeader("FBCh", 2, kVntr, 1, 0).big(27).chunk(a)),  // a chunk shorter than ours
      image(bankHeader("FxCh", 2, kVntr, 1, 0)),           // unknown kind
      wrapper(2).add(chunkBank(a)),                        // unknown wrapper version
      wrapper().add(Bytes().chunk(a)),                     // a wrapper around no bank
      programBank(2, 2, {valueProgram(a), valueProgram(a)}),  // current program missing
      programBank(2, 0, {}),                               // no programs
      programBank(2, 0, {valueProgram(a, 6)}),             // another parameter count
      programBank(2, 0, {valueProgram(nan)}),
      longProgramSize,
  };
  for (const Bytes& bytes : refused) {
    ParameterValues got = valuesOf(0.9f);
    EXPECT_EQ(load(bytes, got), StateForm::Refused) << bytes.size() << " bytes";
    // A refusal must leave all the caller's values as they were, including those that a partial
    // read could already have replaced.
    EXPECT_TRUE(sameValues(got, valuesOf(0.9f)));
  }
  // Every image cut short anywhere is refused (nothing is read past the end).
  for (const Bytes& whole : {wrapper().add(chunkBank(a)), programBank(2, 1, {chunkProgram(a), valueProgram(a)})})
    for (size_t n = 0; n < whole.size(); ++n) {
      // Prefixes of 28 bytes and more are long enough for a bare chunk, yet must not be taken for
      // one. In the program bank the current program is the last, so even a cut of one byte
      // touches the data to be loaded.
      Bytes cut = whole;
      cut.b.resize(n);
      ParameterValues got = valuesOf(0.9f);
      ASSERT_EQ(load(cut, got), StateForm::Refused) << n;
    }
}

TEST(Vst3State, ProcessorAndControllerReadTheSameBytes) {
  vst3::IPluginFactory3* factory = pluginFactory();
  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(kProcessorUid.bytes, vst3::IComponent::iid.bytes, &obj), vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  ASSERT_EQ(factory->createInstance(kControllerUid.bytes, vst3::IEditController::iid.bytes, &obj), vst3::kResultOk);
  auto* controller = static_cast<vst3::IEditController*>(obj);
  const ParameterValues b = valuesOf(0.6f);
  // Reading moves a stream's position, so the controller gets a second stream that starts at the
  // first byte of the same image.
  MemoryStream bank(programBank(2, 0, {valueProgram(b)}).b), bank2(bank.bytes());
  EXPECT_EQ(component->setState(&bank), vst3::kResultOk);
  EXPECT_EQ(controller->setComponentState(&bank2), vst3::kResultOk);
  MemoryStream saved;
  EXPECT_EQ(component->getState(&saved), vst3::kResultOk);
  // Saving writes the plain 28-byte chunk, whatever form the state was loaded from.
  EXPECT_EQ(saved.bytes(), Bytes().chunk(b).b);
  for (int32_t i = 0; i < kNumParameters; ++i)
    EXPECT_EQ(controller->getParamNormalized(i), static_cast<double>(parameterValue(b, i)));
  // The stream is read from where the host left it, and only our bytes.
  MemoryStream shared(Bytes().zeros(5).chunk(valuesOf(0.2f)).zeros(3).b);
  // The chunk starts at byte 5 and ends at 33, with three more bytes behind it. The processor must
  // neither go back to the start nor read on to the end of the stream.
  shared.seek(5, vst3::kIBSeekSet, nullptr);
  EXPECT_EQ(component->setState(&shared), vst3::kResultOk);
  EXPECT_EQ(shared.position(), 5u + kChunkSize);
  component->release();
  controller->release();
}

// The tail a host reads follows the values and the rate the engine runs.
TEST(Vst3Processing, TheTailIsTheCoreLengthForTheCurrentSettings) {
  void* obj = nullptr;
  ASSERT_EQ(pluginFactory()->createInstance(kProcessorUid.bytes, vst3::IComponent::iid.bytes, &obj), vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  ASSERT_EQ(component->queryInterface(vst3::IAudioProcessor::iid.bytes, &obj), vst3::kResultOk);
  auto* processor = static_cast<vst3::IAudioProcessor*>(obj);
  // Before any set-up call the processor already answers, with the default values and a rate of
  // 44100.
  EXPECT_EQ(processor->getTailSamples(), tailLengthSamples(kDefaultValues, 44100.0));
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, 96000.0};
  processor->setupProcessing(setup);
  ParameterValues values = valuesOf(0.3f);
  MemoryStream state(Bytes().chunk(values).b);
  component->setState(&state);
  // Both changes must show at once, although no block has been processed since the set-up and the
  // state calls.
  EXPECT_EQ(processor->getTailSamples(), tailLengthSamples(values, 96000.0));
  EXPECT_LT(processor->getTailSamples(), vst3::kInfiniteTail);
  values.rt60 = 0.0f;  // the step that sustains the tail
  MemoryStream sustaining(Bytes().chunk(values).b);
  component->setState(&sustaining);
  EXPECT_EQ(processor->getTailSamples(), vst3::kInfiniteTail);
  // createInstance gave one reference and queryInterface another, so both pointers have to be
  // released.
  processor->release();
  component->release();
}

// A .vstpreset file as hosts read it back, and files that are not one.
TEST(Vst3PresetFile, WrittenAndReadBack) {
  vst3preset::Contents made;
  made.classId = hex(kProcessorUid.bytes);
  made.component = Bytes().chunk(valuesOf(0.2f)).b;
  const std::vector<unsigned char> file = vst3preset::write(made);
  // A 48-byte header, the 28 bytes of state, 8 bytes at the head of the list and two entries of 20
  // bytes make 124. The entries come last, so the first begins at size - 40, which is 84; the
  // damaged copies below depend on that.
  ASSERT_EQ(file.size(), 48u + 28u + 8u + 2u * 20u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VST3");
  vst3preset::Contents read;
  std::string error;
  ASSERT_TRUE(vst3preset::read(file, read, error)) << error;
  EXPECT_EQ(read.classId, made.classId);
  EXPECT_EQ(read.component, made.component);
  EXPECT_TRUE(read.controller.empty());
  // The component state is the state the plug-in loads.
  ParameterValues values = kDefaultValues;
  MemorySource source(read.component.data(), read.component.size());
  EXPECT_EQ(readState(source, values), StateForm::Chunk);
  EXPECT_TRUE(sameValues(values, valuesOf(0.2f)));

  // Each copy gets one changed byte. The list offset and the sizes are stored low byte first: the
  // offset 76 becomes 240 in a file of 124 bytes, and the "Comp" size 28, which lies 12 bytes into
  // its entry, becomes 255. The fifth bad file stops one byte short of the full header.
  std::vector<unsigned char> badMagic = file, listOutside = file, chunkOutside = file, noComp = file;
  badMagic[0] = 'X';
  listOutside[40] = 0xF0;                // the list offset past the end
  chunkOutside[file.size() - 40 + 12] = 0xFF;  // "Comp" size beyond the file
  noComp[file.size() - 40] = 'X';        // no "Comp" entry
  for (const auto& bad : {badMagic, listOutside, chunkOutside, noComp,
                          std::vector<unsigned char>(file.begin(), file.begin() + 47)})
    EXPECT_FALSE(vst3preset::read(bad, read, error));
}

// ---- Parameters -------------------------------------------------------------

TEST(Vst3Parameters, StepsAreDeclaredOnlyWhereEachStepRunsAsItself) {
  // Zero marks a parameter declared as continuous: the predelay, the dry/wet mix and the distance.
  const int32_t expected[kNumParameters] = {9, 4, 4, 4, 0, 0, 0};
  for (int32_t i = 0; i < kNumParameters; ++i) {
    EXPECT_EQ(declaredStepCount(i), expected[i]) << i;
    const int32_t steps = declaredStepCount(i);
    // A host sends step k as k / steps, so step 3 of 9 arrives as 0.333... and must run as step 3,
    // and converting 3 back must give exactly the same double. Without the check for steps above
    // 0, a continuous parameter would divide 0 by 0 and fail on the NaN.
    for (int32_t k = 0; k <= steps && steps > 0; ++k) {
      float v;
      ASSERT_TRUE(toParameterValue(static_cast<double>(k) / steps, v));
      EXPECT_EQ(kParameters[i].step(v), k);
      EXPECT_EQ(normalizedToPlain(i, static_cast<double>(k) / steps), k);
      EXPECT_EQ(plainToNormalized(i, k), static_cast<double>(k) / steps);
    }
  }
  // The predelay's host steps k / 4096 would run as k * k / 4096.
  EXPECT_NE(kParameters[kParamPredelay].step(1.0f / 4096), 1);
}

TEST(Vst3Parameters, HostValuesAreClampedAndNaNIsNoValue) {
  // Starts outside the valid range, so the first check passes only if the function has written its
  // result.
  float v = -1.0f;
  EXPECT_TRUE(toParameterValue(1.5, v) && v == 1.0f);
  EXPECT_TRUE(toParameterValue(-0.5, v) && v == 0.0f);
  EXPECT_TRUE(toParameterValue(-INFINITY, v) && v == 0.0f);
  EXPECT_TRUE(toParameterValue(0.65, v) && v == 0.65f);
  v = 0.3f;
  EXPECT_FALSE(toParameterValue(NAN, v));
  // The earlier value stays when a NaN is turned down, so a caller may pass in a variable it still
  // needs.
  EXPECT_EQ(v, 0.3f);
  // Plain values are clamped as well: 99 lies far above the last step, 9, and gives the upper end.
  EXPECT_EQ(plainToNormalized(kParamRT60, 99.0), 1.0);
  EXPECT_EQ(plainToNormalized(kParamPredelay, -3.0), 0.0);
  EXPECT_EQ(plainToNormalized(kParamPredelay, 4096.0), 1.0);
}

// ---- Points inside a block --------------------------------------------------

struct Point {
  uint32_t id;
  // May be negative or lie past the end of the block.
  int32_t offset;
  double value;
};

// The rule, one sample at a time: at each sample every due point of every
// queue (the first queue of a known id; points in queue order, a point due
// when its offset is at or before the sample) takes effect, and the engine
// block breaks there. Points due after the block take effect after it.
struct Queue {
  uint32_t id;
  std::vector<Point> points;
};

void referenceBlock(Reverb& reverb, ParameterValues& values, const std::vector<Queue>& queues,
                    const float* inL, const float* inR, float* outL, float* outR, int32_t n, float rate) {
  // Holds the first point of each queue not yet taken, and only moves forward. A queue with
  // offsets 50 and then 10 therefore applies both at 50, since the second waits behind the first.
  std::vector<size_t> next(queues.size(), 0);
  std::vector<bool> used(queues.size());
  for (size_t q = 0; q < queues.size(); ++q) {
    // The known ids are 0 to 6. A later queue is dropped if any earlier one has its id, even when
    // that earlier queue holds no points.
    used[q] = queues[q].id < 7;
    for (size_t e = 0; e < q; ++e) used[q] = used[q] && queues[q].id != queues[e].id;
  }
  // Looks only at the next point of each queue and changes nothing; apply is what moves the
  // positions on.
  auto due = [&](int32_t t) {
    for (size_t q = 0; q < queues.size(); ++q)
      if (used[q] && next[q] < queues[q].points.size() && queues[q].points[next[q]].offset <= t) return true;
    return false;
  };
  auto apply = [&](int32_t t) {
    for (size_t q = 0; q < queues.size(); ++q)
      while (used[q] && next[q] < queues[q].points.size() && queues[q].points[next[q]].offset <= t) {
        // The point is used up even if its value is NaN. It then changes no parameter, but the
        // engine block has still been broken at its offset. The order of the queues does not
        // matter, as no two used queues share an id.
        const Point& p = queues[q].points[next[q]++];
        float v;
        if (toParameterValue(p.value, v)) setParameterValue(values, p.id, v);
      }
  };
  // Takes the points at offset 0 and at negative offsets before the first sample runs.
  apply(0);
  int32_t start = 0;
  // Each round at a break runs the samples since the last one. With n = 100 and points at 30 and
  // 60, the engine gets runs of 30, 30 and 40 samples. With n = 0 the engine is not called at all
  // and only the points take effect.
  for (int32_t t = 1; t <= n; ++t)
    if (t == n || due(t)) {
      reverb.processReplacing(inL + start, inR + start, outL + start, outR + start, t - start, values, rate);
      start = t;
      // Must come after the engine call, so that the samples before t still use the old values.
      apply(t);
    }
  // Uses up the points past the end, so their values hold from the start of the next block.
  apply(INT32_MAX);
}

TEST(Vst3Processing, PointsTakeEffectAtTheirOffsetsWhateverTheHostSends) {
  // The fixed seed makes the sequence of cases repeatable, so the run and block printed on a
  // failure lead back to the same input.
  std::mt19937 random(7);
  for (int run = 0; run < 40; ++run) {
    // The processor draws its generator seeds from rand when it is created. Setting the same seed
    // again before drawSeeds gives the reference engine the same pair; without that the outputs
    // could not match bit for bit.
    std::srand(100 + run);
    void* obj = nullptr;
    ASSERT_EQ(pluginFactory()->createInstance(kProcessorUid.bytes, vst3::IAudioProcessor::iid.bytes, &obj),
              vst3::kResultOk);
    auto* processor = static_cast<vst3::IAudioProcessor*>(obj);
    std::srand(100 + run);
    const GeneratorSeeds seeds = drawSeeds();
    Reverb reference(seeds.left, seeds.right);
    ParameterValues values = kDefaultValues;
    const float rate = run % 3 == 0 ? 96000.0f : 48000.0f;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, rate};
    processor->setupProcessing(setup);
    // The six blocks run on one processor and one reference, so reverb state and parameter values
    // carry over and a late point of one block is tested by the next.
    for (int block = 0; block < 6; ++block) {
      // Lengths run from 0 to 299, so empty blocks occur too.
      const int32_t n = static_cast<int32_t>(random() % 300);
      // Queues with points sorted or not, past the end, outside 0..1, NaN,
      // for unknown ids, and a second queue for one id.
      std::vector<Queue> queues;
      ParameterChanges changes;
      const int count = static_cast<int>(random() % 5);
      for (int q = 0; q < count; ++q) {
        // Of the small ids, 7 is unknown as well, just past the last parameter. Repeated ids come
        // up by chance.
        const uint32_t id = random() % 9 == 8 ? 0xFFFFFFFFu : static_cast<uint32_t>(random() % 8);
        std::vector<Point> points;
        vst3host::ParamValueQueue& queue = changes.newQueue(id);
        const int pointCount = static_cast<int>(random() % 4);
        for (int k = 0; k < pointCount; ++k) {
          // Offsets run from -5 to n + 14; for n = 100 that is -5 to 114. They are not sorted.
          const int32_t offset = static_cast<int32_t>(random() % (n + 20)) - 5;
          const double pick[] = {std::uniform_real_distribution<double>(0, 1)(random), 1.5, -0.2, NAN};
          // Four draws in seven take the value between 0 and 1; the rest are spread over 1.5, -0.2
          // and NaN.
          const double value = pick[random() % 7 < 4 ? 0 : 1 + random() % 3];
          int32_t index;
          queue.addPoint(offset, value, index);
          points.push_back({id, offset, value});
        }
        // Queues without points are recorded too, because they also block a later queue with the
        // same id.
        queues.push_back({id, points});
      }
      // The extra element keeps the vectors from being empty when n is 0, so data() still gives a
      // valid pointer.
      std::vector<float> inL(n + 1), inR(n + 1), outL(n + 1), outR(n + 1), refL(n + 1), refR(n + 1);
      for (int32_t i = 0; i < n; ++i)
        inL[i] = std::uniform_real_distribution<float>(-1, 1)(random), inR[i] = -inL[i] * 0.5f;
      float* ins[2] = {inL.data(), inR.data()};
      float* outs[2] = {outL.data(), outR.data()};
      vst3::AudioBusBuffers in{2, 0, {ins}}, out{2, 0, {outs}};
      vst3::ProcessData data{};
      data.symbolicSampleSize = vst3::kSample32;
      data.numSamples = n;
      data.numInputs = data.numOutputs = 1;
      data.inputs = &in;
      data.outputs = &out;
      data.inputParameterChanges = &changes;
      ASSERT_EQ(processor->process(data), vst3::kResultOk);
      // The reference gets the same input and writes to buffers of its own. It must run for every
      // block, even an empty one, to keep its values and reverb state level with the processor's.
      referenceBlock(reference, values, queues, inL.data(), inR.data(), refL.data(), refR.data(), n, rate);
      // The samples must agree bit for bit. The test stops at the first difference, as the two
      // reverb states would no longer be comparable after it.
      ASSERT_EQ(std::memcmp(outL.data(), refL.data(), n * sizeof(float)), 0) << run << " " << block;
      ASSERT_EQ(std::memcmp(outR.data(), refR.data(), n * sizeof(float)), 0) << run << " " << block;
      // Checks the values after the block, including those set by points past its end, which this
      // block's output cannot show.
      ASSERT_TRUE(sameValues(static_cast<Processor*>(static_cast<vst3::IAudioProcessor*>(processor))
                                 ->parameterValues(),
                             values))
          << run << " " << block;
    }
    processor->release();
  }
}

}  // namespace
