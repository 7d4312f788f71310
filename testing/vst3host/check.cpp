/*
 * Loads a VST 3 module, plays the host to it and compares its answers with the values expected of
 * the plug-in. check() first examines the factory, then runs the component, controller, editor and
 * state checks on one shared instance, and finally opens fresh instances for the processing and
 * lifecycle checks. The order on the shared instance matters: the controller checks expect the
 * default values and put back the one they change, because the state checks start from the
 * defaults again. Results go through hostkit::expect(), and hostkit::reportChecks() supplies the
 * return value at the end.
 */
#include "testing/vst3host/check.h"
#include "testing/vst3host/editor_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testing/hostkit/hostkit.h"
#include "testing/vst3host/host_objects.h"
#include "testing/vst3host/plugin.h"

namespace vst3host {

using namespace vst3;

namespace {

using hostkit::bitsOf;
using hostkit::chunkOf;
using hostkit::expect;
using hostkit::kDefaults;
using hostkit::kNames;
using hostkit::quoted;

// An ID is also the parameter's index in the seven values, so ID 5 is at bytes 20 to 23 of a
// 28-byte chunk.
constexpr ParamID kParamIdRT60 = 0;
constexpr ParamID kParamIdDryWet = 5;

// The expected class IDs, formed here from the rule hosts apply ('V' 'S'
// 'T' or 'V' 'S' 'E', the unique ID "vntr", the name's first nine
// characters in lower case), as the 32 hex digits of their words.
std::string compatibleId(char third) {
  // Three characters, four of the unique ID and nine of the name make the 16 bytes. The name is
  // therefore cut to "vantorell", and the seventeenth byte is a terminator that the loop leaves
  // out.
  const char bytes[17] = {'V', 'S', third, 'v', 'n', 't', 'r', 'v', 'a', 'n', 't', 'o', 'r', 'e', 'l', 'l', 0};
  std::string hex;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
    hex += digits;
  }
  return hex;
}

// A step count is one less than the number of positions: 9 stands for the positions 0 to 9. Zero
// marks a continuous parameter.
const int32 kSteps[7] = {9, 4, 4, 4, 0, 0, 0};

// Writes the most significant byte first, as the VST 2.4 preset files store their numbers: 28
// becomes 00 00 00 1C.
void putBig(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}
void putTag(std::vector<unsigned char>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

// A VST 2.4 bank header: kind, version, unique ID, plug-in version, program
// count, current program, 124 reserved bytes.
void putBankHeader(std::vector<unsigned char>& out, const char* kind, uint32_t id, uint32_t programs,
                   uint32_t current) {
  // The finished header takes 4 + 5 * 4 + 124 = 148 bytes.
  putTag(out, kind);
  putBig(out, 2);
  putBig(out, id);
  putBig(out, 1000);
  putBig(out, programs);
  putBig(out, current);
  out.insert(out.end(), 124, 0);
}

// What a replacing host hands over for a project saved with the VST 2.4
// build: 'VstW' then 'CcnK' ... 'FBCh' around our chunk.
std::vector<unsigned char> vst2ChunkBank(const float (&values)[7], uint32_t id) {
  // The body is built first because its length has to be written in front of it.
  std::vector<unsigned char> body;
  putBankHeader(body, "FBCh", id, 1, 0);
  putBig(body, 28);
  const std::vector<unsigned char> chunk = chunkOf(values);
  body.insert(body.end(), chunk.begin(), chunk.end());
  std::vector<unsigned char> out;
  putTag(out, "VstW");
  // The length 8 covers the two four-byte words that follow it. The actual bank starts after them.
  putBig(out, 8);
  putBig(out, 1);
  putBig(out, 0);
  putTag(out, "CcnK");
  // The length leaves out the tag and the length field themselves: 148 bytes of header, 4 for the
  // chunk's size and 28 of chunk make 180.
  putBig(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// 'CcnK' ... 'FxBk' with two programs of values; the second is current.
std::vector<unsigned char> vst2ProgramBank(const float (&first)[7], const float (&second)[7]) {
  std::vector<unsigned char> body;
  // Programs are counted from zero, so current program 1 of 2 is the second.
  putBankHeader(body, "FxBk", 0x766E7472u, 2, 1);
  for (const float(*values)[7] : {&first, &second}) {
    putTag(body, "CcnK");
    // The length after a program's size field: five four-byte fields (20), the name (28) and seven
    // four-byte values (28), 76 in all.
    putBig(body, 20 + 28 + 28);
    putTag(body, "FxCk");
    putBig(body, 1);
    putBig(body, 0x766E7472u);
    putBig(body, 1000);
    putBig(body, 7);
    body.insert(body.end(), 28, 0);
    // Here each value is stored with its most significant byte first, as the format asks, while a
    // chunk holds the same floats with the least significant byte first. A reader that mixes up
    // the two forms gets wrong values.
    for (float v : *values) putBig(body, bitsOf(v));
  }
  std::vector<unsigned char> out;
  putTag(out, "CcnK");
  putBig(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Checks both halves of the plug-in, since the processor and the controller each keep values of
// their own. The state is compared byte for byte, which tells -0.0 from 0.0; the controller's
// values are compared as numbers.
void expectState(Plugin& p, const float (&want)[7], const std::string& what) {
  expect(p.state() == chunkOf(want), what + ": the processor's state");
  for (int32 i = 0; i < 7; ++i) {
    const double got = p.controller->getParamNormalized(static_cast<ParamID>(i));
    expect(got == static_cast<double>(want[i]),
           what + ": controller value " + std::to_string(i) + " is " + std::to_string(got) +
               ", expected " + std::to_string(want[i]));
  }
}

std::string text(IEditController* c, ParamID id, ParamValue v) {
  String128 s;
  // Filled with a marker first, so that a text the plug-in leaves without a terminator shows up as
  // trailing # signs instead of ending by luck.
  for (auto& unit : s) unit = u'#';
  // A refusal becomes a text of its own, so callers can compare it like any other answer.
  if (c->getParamStringByValue(id, v, s) != kResultOk) return "(refused)";
  return utf8(s, 128);
}

void checkFactory(const Module& module) {
  IPluginFactory* f = module.factory();
  PFactoryInfo info{};
  expect(f->getFactoryInfo(&info) == kResultOk, "getFactoryInfo");
  expect(std::string(info.vendor) == "fenwhistle", "factory vendor");
  expect(info.flags == kUnicode, "factory flags: unicode");
  expect(f->countClasses() == 2, "two classes");
  // Both IDs differ only in the third character, T for the processor and E for its controller.
  const std::string processorId = compatibleId('T'), controllerId = compatibleId('E');
  PClassInfo c{};
  expect(f->getClassInfo(0, &c) == kResultOk && uidHex(c.cid) == processorId,
         "class 0 has the VST 2.4-compatible ID " + processorId + ", got " + uidHex(c.cid));
  expect(std::string(c.category) == kVstAudioEffectClass && std::string(c.name) == "Vantorelle",
         "class 0: audio module \"Vantorelle\"");
  expect(c.cardinality == kManyInstances, "class 0 cardinality");
  expect(f->getClassInfo(1, &c) == kResultOk && uidHex(c.cid) == controllerId &&
             std::string(c.category) == kVstComponentControllerClass,
         "class 1 is the controller " + controllerId);
  // One past the last class and a negative index are both tried, as a check of the upper end alone
  // would let -1 through.
  expect(f->getClassInfo(2, &c) == kInvalidArgument && f->getClassInfo(-1, &c) == kInvalidArgument,
         "class index out of range: kInvalidArgument");

  IPluginFactory2* f2 = module.factory2();
  expect(f2 != nullptr, "IPluginFactory2");
  if (f2) {
    PClassInfo2 c2{};
    expect(f2->getClassInfo2(0, &c2) == kResultOk, "getClassInfo2");
    expect(std::string(c2.subCategories) == "Fx|Reverb", "sub-categories Fx|Reverb, got " +
                                                             quoted(c2.subCategories));
    expect(std::string(c2.vendor) == "fenwhistle" && std::string(c2.sdkVersion) == "VST 3.7.14",
           "class vendor and SDK version");
    expect(c2.classFlags == kDistributable, "class flags: distributable");
    expect(std::string(c2.version).size() > 0, "class version");
    // factory2() handed over a reference of its own, which ends here; factory3() below works the
    // same way.
    f2->release();
  }
  IPluginFactory3* f3 = module.factory3();
  expect(f3 != nullptr, "IPluginFactory3");
  if (f3) {
    PClassInfoW w{};
    expect(f3->getClassInfoUnicode(0, &w) == kResultOk && utf8(w.name, 64) == "Vantorelle" &&
               utf8(w.vendor, 64) == "fenwhistle",
           "getClassInfoUnicode");
    expect(f3->setHostContext(nullptr) == kResultOk, "setHostContext");
    f3->release();
  }
  // Starts as a non-null pointer on purpose. Only then does !obj prove that the plug-in wrote null
  // itself when it refused.
  void* obj = &info;
  const TUID unknown = {1, 2, 3};
  expect(f->createInstance(unknown, IComponent::iid.bytes, &obj) == kNoInterface && !obj,
         "createInstance of an unknown class: kNoInterface, null");
  obj = &info;
  // c was last filled from class 1, so this asks for the controller class, which exists, by an
  // interface it must not offer.
  expect(f->createInstance(c.cid, IComponent::iid.bytes, &obj) == kNoInterface && !obj,
         "createInstance of the controller as IComponent: kNoInterface, null");
  obj = &info;
  expect(f->queryInterface(IComponent::iid.bytes, &obj) == kNoInterface && !obj,
         "factory answers kNoInterface for IComponent");
}

void checkComponent(Plugin& p) {
  // The instance arrives here already initialized by Plugin::open(), so this call is the second
  // one.
  expect(p.component->initialize(&p.host) == kResultFalse, "a second initialize: kResultFalse");
  void* obj = &p;
  expect(p.component->queryInterface(IEditController::iid.bytes, &obj) == kNoInterface && !obj,
         "the processor is not its own controller");
  expect(p.component->queryInterface(IProcessContextRequirements::iid.bytes, &obj) == kResultOk,
         "IProcessContextRequirements");
  // If the plug-in wrote nothing, obj still points at p, which is no interface at all. Calling
  // through it would crash instead of reporting the failed check.
  if (obj != &p && obj) {
    auto* r = static_cast<IProcessContextRequirements*>(obj);
    expect(r->getProcessContextRequirements() == 0, "no process context needed");
    r->release();
  }
  TUID cid;
  expect(p.component->getControllerClassId(cid) == kResultOk && uidHex(cid) == compatibleId('E'),
         "getControllerClassId names the controller");

  IComponent* c = p.component;
  expect(c->getBusCount(kAudio, kInput) == 1 && c->getBusCount(kAudio, kOutput) == 1,
         "one audio bus each way");
  expect(c->getBusCount(kEvent, kInput) == 0 && c->getBusCount(kEvent, kOutput) == 0,
         "no event buses");
  for (int32 dir : {kInput, kOutput}) {
    BusInfo bus{};
    const std::string name = dir == kInput ? "Stereo In" : "Stereo Out";
    expect(c->getBusInfo(kAudio, dir, 0, bus) == kResultOk && bus.channelCount == 2 &&
               bus.busType == kMain && bus.flags == kDefaultActive && bus.direction == dir &&
               utf8(bus.name, 128) == name,
           "bus info " + name);
    // Index 1 is the first one past the single audio bus, and index 0 is already out of range for
    // events, as there are no event buses.
    expect(c->getBusInfo(kAudio, dir, 1, bus) == kInvalidArgument &&
               c->getBusInfo(kEvent, dir, 0, bus) == kInvalidArgument,
           "bus info out of range");
    expect(c->activateBus(kAudio, dir, 0, 1) == kResultTrue, "activateBus");
    expect(c->activateBus(kAudio, dir, 1, 1) == kInvalidArgument, "activateBus out of range");
    SpeakerArrangement arr = 0;
    expect(p.processor->getBusArrangement(dir, 0, arr) == kResultOk && arr == kSpeakerArrStereo,
           "getBusArrangement: stereo");
    expect(p.processor->getBusArrangement(dir, 1, arr) == kInvalidArgument,
           "getBusArrangement out of range");
  }
  // Two elements, so that one array supplies an input and an output arrangement as well as the two
  // input buses of a later case.
  SpeakerArrangement stereo[2] = {kSpeakerArrStereo, kSpeakerArrStereo};
  SpeakerArrangement mono = kSpeakerArrMono;
  expect(p.processor->setBusArrangements(stereo, 1, stereo + 1, 1) == kResultTrue,
         "stereo to stereo accepted");
  expect(p.processor->setBusArrangements(&mono, 1, &mono, 1) == kResultFalse,
         "mono to mono refused");
  expect(p.processor->setBusArrangements(stereo, 1, &mono, 1) == kResultFalse,
         "stereo to mono refused");
  expect(p.processor->setBusArrangements(stereo, 2, stereo, 1) == kResultFalse,
         "two input buses refused");
  expect(p.processor->setBusArrangements(nullptr, 0, nullptr, 0) == kResultFalse,
         "no buses refused");
  // The values for 32-bit and 64-bit samples are 0 and 1, so 2 is the first unknown size.
  expect(p.processor->canProcessSampleSize(kSample32) == kResultTrue &&
             p.processor->canProcessSampleSize(kSample64) == kResultTrue &&
             p.processor->canProcessSampleSize(2) == kResultFalse,
         "32-bit and 64-bit processing");
  expect(p.processor->getLatencySamples() == 0, "no latency");
  RoutingInfo inInfo{}, outInfo{};
  expect(c->getRoutingInfo(inInfo, outInfo) == kNotImplemented, "no routing info");
}

void checkController(Plugin& p) {
  IEditController* c = p.controller;
  expect(c->getParameterCount() == 7, "seven parameters");
  // The texts expected at each parameter's default value, in the order of the IDs.
  const char* const displays[7] = {"6", "3", "3", "3", "1194", "0.500000", "0.000000"};
  for (int32 i = 0; i < 7; ++i) {
    const std::string which = "parameter " + std::to_string(i);
    ParameterInfo info{};
    expect(c->getParameterInfo(i, info) == kResultOk, which + " info");
    expect(info.id == static_cast<ParamID>(i), which + " id");
    expect(utf8(info.title, 128) == kNames[i] && utf8(info.shortTitle, 128) == kNames[i],
           which + " title " + quoted(kNames[i]) + ", got " + quoted(utf8(info.title, 128)));
    expect(utf8(info.units, 128).empty(), which + " units empty");
    expect(info.stepCount == kSteps[i], which + " step count " + std::to_string(kSteps[i]) +
                                            ", got " + std::to_string(info.stepCount));
    // The defaults are floats and the interface uses double. Widening is exact, so equality can be
    // asked for without a tolerance.
    expect(info.defaultNormalizedValue == static_cast<double>(kDefaults[i]), which + " default");
    expect(info.flags == kCanAutomate && info.unitId == kRootUnitId, which + " flags and unit");
    expect(c->getParamNormalized(info.id) == static_cast<double>(kDefaults[i]),
           which + " value at start");
    expect(text(c, info.id, kDefaults[i]) == displays[i],
           which + " text at default " + quoted(displays[i]) + ", got " +
               quoted(text(c, info.id, kDefaults[i])));
    // Every step the host can pick shows, and runs, as that step.
    for (int32 k = 0; k <= kSteps[i] && kSteps[i] > 0; ++k)
      expect(text(c, info.id, static_cast<double>(k) / kSteps[i]) == std::to_string(k),
             which + " text of step " + std::to_string(k));
  }
  ParameterInfo info{};
  expect(c->getParameterInfo(7, info) == kInvalidArgument &&
             c->getParameterInfo(-1, info) == kInvalidArgument,
         "parameter index out of range");

  struct TextCase {
    ParamID id;
    double value;
    const char* text;
  };
  // The cases sit at edges. For parameter 0 the value 0.1 still shows 0 and 0.11 already 1, so an
  // edge belongs to the lower step. Those for parameter 4 fit 4096 times the square, cut to a
  // whole number: 0.02 gives 1.6384, shown as 1. The last two lie outside 0..1 and must be
  // clamped.
  const TextCase texts[] = {{0, 0.1, "0"},      {0, 0.11, "1"},     {0, 1.0, "9"},
                            {1, 0.2, "0"},      {1, 0.21, "1"},     {4, 0.02, "1"},
                            {4, 0.5, "1024"},   {4, 1.0, "4096"},   {5, 0.7, "0.699999"},
                            {5, 1.0, "1.000000"}, {6, 0.65, "0.649999"}, {5, 1.5, "1.000000"},
                            {5, -0.5, "0.000000"}};
  for (const TextCase& t : texts)
    expect(text(c, t.id, t.value) == t.text,
           "text of " + std::to_string(t.value) + " for parameter " + std::to_string(t.id) +
               ": " + quoted(t.text) + ", got " + quoted(text(c, t.id, t.value)));
  expect(text(c, 7, 0.5) == "(refused)" && text(c, 5, std::nan("")) == "(refused)",
         "text for an unknown id or a NaN: refused");

  // For a text that must be refused, ok is false and shows is not looked at.
  struct ParseCase {
    ParamID id;
    const char* typed;
    bool ok;
    const char* shows;
  };
  // Covers spaces around a number, a number too large for the parameter (2 is clamped to 1), text
  // that is no number, an empty text and an unknown ID.
  const ParseCase parses[] = {{0, "7", true, "7"},        {1, " 2 ", true, "2"},
                              {4, "1024", true, "1024"},  {5, "0.25", true, "0.250000"},
                              {6, "2", true, "1.000000"}, {0, "abc", false, ""},
                              {5, "", false, ""},         {9, "1", false, ""}};
  for (const ParseCase& t : parses) {
    std::u16string typed = utf16(t.typed);
    // Starts outside the valid range, so a call that claims success without writing a value does
    // not start from a plausible one.
    ParamValue v = -1.0;
    const bool ok = c->getParamValueByString(t.id, typed.data(), v) == kResultOk;
    // The parsed value is turned back into text, so typing and display are checked against each
    // other and not against a particular normalized number.
    expect(ok == t.ok && (!ok || text(c, t.id, v) == t.shows),
           "typing " + quoted(t.typed) + " for parameter " + std::to_string(t.id));
  }

  // The nine steps spread evenly over 0..1, so step 3 is 3 / 9.
  expect(c->normalizedParamToPlain(0, 1.0) == 9.0 && c->plainParamToNormalized(0, 3.0) == 3.0 / 9,
         "RT60 plain value is its step");
  // The two directions undo each other: 0.5 squared times 4096 is 1024, and the way back gives
  // 0.5.
  expect(c->normalizedParamToPlain(4, 0.5) == 1024.0 && c->plainParamToNormalized(4, 1024.0) == 0.5,
         "Predlay plain value in internal samples");
  expect(c->normalizedParamToPlain(5, 0.25) == 0.25, "Dry/Wet plain value is the value");

  expect(c->setParamNormalized(5, 1.5) == kResultOk && c->getParamNormalized(5) == 1.0,
         "setParamNormalized clamps");
  // The earlier value has to survive the refusal: it is still the 1.0 from the clamping check just
  // before.
  expect(c->setParamNormalized(5, std::nan("")) == kInvalidArgument && c->getParamNormalized(5) == 1.0,
         "setParamNormalized refuses a NaN");
  expect(c->setParamNormalized(7, 0.5) == kInvalidArgument, "setParamNormalized unknown id");
  // Puts the default back, because checkState() uses the same instance next and begins by
  // expecting the defaults.
  c->setParamNormalized(5, kDefaults[5]);
  MemoryStream empty;
  expect(c->getState(&empty) == kResultOk && empty.bytes().empty(), "controller state is empty");
  expect(c->setState(&empty) == kResultOk, "controller setState");
}

void checkState(Plugin& p) {
  expectState(p, kDefaults, "after creation");
  // One value below the range, one above it and a negative zero. As -0.0 is not less than 0,
  // clamping must keep its sign, and the byte comparison in expectState() would show a lost one.
  const float clampedIn[7] = {-0.25f, 2.0f, 0.3f, 0.3f, 0.3f, 0.3f, -0.0f};
  const float clamped[7] = {0.0f, 1.0f, 0.3f, 0.3f, 0.3f, 0.3f, -0.0f};
  expect(p.loadState(chunkOf(clampedIn)) == kResultOk, "setState of a chunk");
  expectState(p, clamped, "chunk clamped");

  // Two sets that differ in all but one value, so loading the wrong program of a bank cannot go
  // unnoticed.
  const float first[7] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
  const float second[7] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
  expect(p.loadState(vst2ChunkBank(first, 0x766E7472u)) == kResultOk,
         "a VST 2.4 chunk bank is taken");
  expectState(p, first, "VST 2.4 chunk bank");
  expect(p.loadState(vst2ProgramBank(first, second)) == kResultOk,
         "a VST 2.4 bank of programs is taken");
  expectState(p, second, "VST 2.4 bank of programs, current program");

  // Refused: the values stay as they were.
  std::vector<unsigned char> shortChunk = chunkOf(first);
  // Ten bytes end in the middle of the third value.
  shortChunk.resize(10);
  std::vector<unsigned char> withNan = chunkOf(first);
  // Bytes 20 to 23 are parameter 5, lowest byte first, so this writes 0x7FC00000, a quiet NaN. One
  // bad value must make the plug-in refuse the whole chunk.
  withNan[23] = 0x7F, withNan[22] = 0xC0, withNan[21] = 0, withNan[20] = 0;
  std::vector<unsigned char> truncatedBank = vst2ChunkBank(first, 0x766E7472u);
  // With its last byte gone, the bank announces more than it holds.
  truncatedBank.resize(truncatedBank.size() - 1);
  // In order: no bytes at all, a short chunk, a chunk with a NaN, a bank with another plug-in's
  // unique ID, and a bank that is cut off.
  const std::vector<unsigned char> refused[] = {
      {}, shortChunk, withNan, vst2ChunkBank(first, 0x41424344u), truncatedBank};
  for (const auto& bytes : refused)
    expect(p.loadState(bytes) == kResultFalse, "refused state of " + std::to_string(bytes.size()) +
                                                   " bytes");
  // None of the refused states may have changed anything, not even the values that came before the
  // bad part.
  expectState(p, second, "after refused states");
  expect(p.component->setState(nullptr) == kInvalidArgument, "setState(null)");
  MemoryStream failing;
  failing.failWrites = true;
  expect(p.component->getState(&failing) == kResultFalse, "getState into a full stream");
  p.loadState(chunkOf(kDefaults));
}

// Two instances created with the same seeds.
struct Pair {
  Plugin a, b;
  bool open(const Module& module, unsigned seed) {
    std::string error;
    // Creating an instance may draw from rand(), so the seed is set again before the second one.
    // Otherwise the two would start differently and none of the comparisons between them would
    // hold.
    std::srand(seed);
    if (!a.open(module, error)) return false;
    std::srand(seed);
    if (!b.open(module, error)) return false;
    // Both get the same rate and block size; 256 is also the block length that checkProcessing()
    // uses.
    for (Plugin* p : {&a, &b}) {
      p->setup(48000.0, kSample32, 256);
      p->switchOn(true);
    }
    return true;
  }
};

// Repeatable test noise from a xorshift generator, at least -0.5 and below 0.5: the 32 bits are
// read as a signed number and divided by 2 to the power 32. The seed must not be zero, because
// zero would stay zero forever.
template <typename Sample>
std::vector<Sample> noise(size_t n, uint32_t seed) {
  std::vector<Sample> v(n);
  for (Sample& s : v) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    s = static_cast<Sample>(static_cast<int32_t>(seed) / 4294967296.0);
  }
  return v;
}

// Stricter than comparing values: 0.0 and -0.0 count as different, and NaNs with the same bits
// count as equal. That is why checkProcessing() asks for finite output separately.
template <typename Sample>
bool sameBits(const std::vector<Sample>& x, const std::vector<Sample>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(Sample)) == 0;
}

template <typename Sample>
bool allFinite(const std::vector<Sample>& x) {
  for (Sample s : x)
    if (!std::isfinite(s)) return false;
  return true;
}

// Runs the same checks for float and double samples. Instances a and b must receive equivalent
// calls for as long as they are compared, since each block changes the state the next one starts
// from.
template <typename Sample>
void checkProcessing(const Module& module, const char* precision) {
  const std::string tag = std::string(precision) + ": ";
  const int32 n = 256;
  Pair pair;
  if (!pair.open(module, 9)) {
    expect(false, tag + "two instances");
    return;
  }
  // Out of place, then in place: the same output, inputs left alone.
  std::vector<Sample> l = noise<Sample>(n, 1), r = noise<Sample>(n, 2);
  // Copies of the input, to prove that a separate input buffer is left alone and to give b the
  // same samples.
  const std::vector<Sample> l0 = l, r0 = r;
  std::vector<Sample> ol(n), orr(n);
  Sample* in[2] = {l.data(), r.data()};
  Sample* out[2] = {ol.data(), orr.data()};
  expect(pair.a.process<Sample>(in, out, n, nullptr) == kResultOk, tag + "process");
  expect(l == l0 && r == r0, tag + "separate inputs are not written");
  std::vector<Sample> il = l0, ir = r0;
  // Passed as input and output alike, so b overwrites its input while a writes to separate
  // buffers.
  Sample* io[2] = {il.data(), ir.data()};
  expect(pair.b.process<Sample>(io, io, n, nullptr) == kResultOk, tag + "process in place");
  expect(sameBits(il, ol) && sameBits(ir, orr), tag + "in place equals out of place");
  expect(allFinite(ol) && allFinite(orr), tag + "finite output");

  // A point at offset 100 gives what two blocks split there give.
  ParameterChanges atOffset, atStart;
  // Two parameters change at the same offset, so the block has to be split once for both.
  atOffset.add(kParamIdDryWet, 100, 1.0);
  atOffset.add(kParamIdRT60, 100, 0.1);
  atStart.add(kParamIdDryWet, 0, 1.0);
  atStart.add(kParamIdRT60, 0, 0.1);
  expect(pair.a.process<Sample>(in, out, n, &atOffset) == kResultOk, tag + "process with points");
  // The buffers hold b's last output by now and need the original input again.
  il = l0, ir = r0;
  Sample* first[2] = {il.data(), ir.data()};
  Sample* second[2] = {il.data() + 100, ir.data() + 100};
  pair.b.process<Sample>(first, first, 100, nullptr);
  // The remaining 256 - 100 = 156 frames, with the points at offset 0 of this second call.
  pair.b.process<Sample>(second, second, n - 100, &atStart);
  expect(sameBits(il, ol) && sameBits(ir, orr),
         tag + "a point at an offset equals a block split there");
  expect(pair.a.state() == pair.b.state(), tag + "the points' values are kept");

  // Silence flags the host left set are cleared: a tail is not silence.
  AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = 2;
  // One bit per channel, so 3 claims that both outputs are silent. Only a plug-in that clears the
  // flags itself can pass. From here on a runs alone and is no longer compared with b.
  outBus.silenceFlags = 3;
  setChannels(inBus, in);
  setChannels(outBus, out);
  ProcessData data{};
  data.symbolicSampleSize = sampleSizeOf<Sample>();
  data.numSamples = n;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  expect(pair.a.processor->process(data) == kResultOk && outBus.silenceFlags == 0,
         tag + "output silence flags cleared");
  // No input bus: the tail plays on into the outputs.
  data.numInputs = 0;
  data.inputs = nullptr;
  // Filled with a marker value, so that an output the plug-in leaves untouched is noticed.
  std::fill(ol.begin(), ol.end(), Sample(7));
  expect(pair.a.processor->process(data) == kResultOk && allFinite(ol) && ol[0] != Sample(7),
         tag + "no input bus: the reverb runs on silence");
  // One output channel, or null channel pointers: refused.
  outBus.numChannels = 1;
  expect(pair.a.processor->process(data) == kInvalidArgument, tag + "one output channel refused");
  // The channel count is put back, so that the next call is refused for its null pointers and not
  // for the count.
  outBus.numChannels = 2;
  Sample* nulls[2] = {nullptr, nullptr};
  setChannels(outBus, nulls);
  expect(pair.a.processor->process(data) == kInvalidArgument, tag + "null output channels refused");
  data.numSamples = -1;
  expect(pair.a.processor->process(data) == kInvalidArgument, tag + "negative sample count refused");
  data.numSamples = n;
  data.symbolicSampleSize = 5;
  expect(pair.a.processor->process(data) == kInvalidArgument, tag + "unknown sample size refused");
}

void checkLifecycle(const Module& module) {
  // An instance of its own, because the checks below switch it off and terminate it.
  Plugin p;
  std::string error;
  if (!p.open(module, error)) {
    expect(false, "open: " + error);
    return;
  }
  IAudioProcessor* a = p.processor;
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  expect(a->setupProcessing(setup) == kResultOk, "setupProcessing at 48000 Hz");
  // Zero, a negative rate, NaN and infinity, then two rates that are finite and positive but far
  // outside any use. A test for "greater than zero" alone would let those two through.
  for (double bad : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300,
                     1e300}) {
    setup.sampleRate = bad;
    expect(a->setupProcessing(setup) == kResultFalse,
           "setupProcessing refuses the rate " + std::to_string(bad));
  }
  // Activation comes before setProcessing(), and switching off below goes the other way round.
  expect(p.component->setActive(1) == kResultOk, "setActive(true)");
  expect(p.component->setActive(1) == kResultFalse, "a second setActive(true): kResultFalse");
  expect(a->setProcessing(1) == kResultOk, "setProcessing(true)");

  // The three shapes of a call that only delivers parameters.
  ParameterChanges changes;
  changes.add(kParamIdRT60, 0, 0.25);
  ProcessData data{};
  data.inputParameterChanges = &changes;
  expect(a->process(data) == kResultOk, "flush: no samples, no buses");
  // One bus each way, but with zero channels and null buffers. The plug-in must not take a bus
  // count of one as proof that there are channels to read.
  AudioBusBuffers none[1] = {};
  data.numInputs = data.numOutputs = 1;
  data.inputs = data.outputs = none;
  expect(a->process(data) == kResultOk, "flush: buses without channels");
  ParameterChanges nothing;
  data.inputParameterChanges = &nothing;
  data.numInputs = data.numOutputs = 0;
  data.inputs = data.outputs = nullptr;
  expect(a->process(data) == kResultOk, "flush: no change list entries");
  float values[7];
  std::memcpy(values, kDefaults, sizeof values);
  // 0.25 has an exact float form, so the double delivered by the point gives the same bytes as
  // this value.
  values[0] = 0.25f;
  // (The controller learns such a value from the host, not from here.)
  expect(p.state() == chunkOf(values), "a flushed point reaches the processor's state");

  expect(a->getTailSamples() > 0, "a tail is reported");
  expect(a->setProcessing(0) == kResultOk && p.component->setActive(0) == kResultOk,
         "switching off");
  expect(p.component->setActive(0) == kResultFalse, "a second setActive(false): kResultFalse");
  expect(p.component->terminate() == kResultOk, "terminate");
  expect(p.component->terminate() == kResultFalse, "a second terminate: kResultFalse");
  expect(p.component->initialize(&p.host) == kResultOk, "initialize after terminate");
  // Counted just before terminate(), so that exactly one reference has to be given back, whatever
  // else holds the handler.
  const uint32 held = p.handler.references;
  expect(p.controller->terminate() == kResultOk && p.handler.references == held - 1,
         "the controller lets go of the component handler on terminate");
  // The component was initialized again above. With this call both parts are initialized when p
  // goes out of scope.
  p.controller->initialize(&p.host);
}

}  // namespace

int check(const std::string& path, bool editor) {
  // Declared before any instance, so it is destroyed last and the plug-in's code stays loaded
  // while instances still need it.
  Module module;
  std::string error;
  if (!module.load(path, error)) {
    std::printf("FAIL load: %s\n", error.c_str());
    return 1;
  }
  checkFactory(module);
  {
    // The inner block ends this instance before the processing and lifecycle checks create theirs.
    Plugin p;
    if (!p.open(module, error)) {
      std::printf("FAIL open: %s\n", error.c_str());
      return 1;
    }
    checkComponent(p);
    checkController(p);
    if (editor) {
      checkEditorWithoutWindow(p);
    } else {
      IEditController* c = p.controller;
      // A build without an editor must answer null for the editor's name as well as for a null
      // name.
      expect(!c->createView("editor") && !c->createView(nullptr), "no editor: createView answers null");
    }
    checkState(p);
  }
  // Each precision gets a new pair of instances, so nothing the 32-bit run leaves behind reaches
  // the 64-bit one.
  checkProcessing<float>(module, "32-bit");
  checkProcessing<double>(module, "64-bit");
  checkLifecycle(module);
  return hostkit::reportChecks("");
}

}  // namespace vst3host
