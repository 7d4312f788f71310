/*
 * Exercises a plug-in binary the way a host does and reports failures through expect(). check()
 * loads the library, creates an instance and passes it through one group of checks after another,
 * driving it by dispatcher requests, parameter calls and audio blocks. The groups share that
 * instance, so their order matters: the program name Hall set by checkProgramName is expected
 * again in checkRequests, and the parameter and chunk tests put the defaults back for what
 * follows. Calls the plug-in makes to the host land in hostState(), which create() resets.
 * checkFloatGuard builds two instances of its own.
 */
#include "testing/testhost/check.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testing/hardening/host_float_control.h"
#include "testing/hostkit/hostkit.h"
#include "testing/testhost/host.h"

namespace testhost {
namespace {

using hostkit::bitsOf;
using hostkit::chunkOf;
using hostkit::expect;
using hostkit::kDefaults;
using hostkit::kNames;
using hostkit::quoted;

// Nonzero, so stray terminators and zero padding show up as well as stray text.
constexpr unsigned char kCanary = 0xA5;
constexpr size_t kBufferSize = 160;

struct Canary {
  unsigned char bytes[kBufferSize];
  Canary() { std::memset(bytes, kCanary, sizeof bytes); }
  char* text() { return reinterpret_cast<char*>(bytes); }
  bool untouched() const {
    for (unsigned char b : bytes)
      if (b != kCanary) return false;
    return true;
  }
  // The text, then zeros up to the limit, a zero at the limit and the canary
  // beyond it.
  bool holds(const std::string& expected, size_t limit) const {
    // Expecting the text 6 with a limit of 8 means byte 0 is the digit, bytes 1 to 8 are zero and
    // bytes 9 to 159 are still 0xA5.
    for (size_t i = 0; i < kBufferSize; ++i) {
      const unsigned char want =
          i < expected.size() ? static_cast<unsigned char>(expected[i]) : i <= limit ? 0 : kCanary;
      if (bytes[i] != want) return false;
    }
    return true;
  }
};

void expectText(AEffect* e, int32_t opcode, int32_t index, const std::string& expected,
                size_t limit, const std::string& what) {
  Canary buffer;
  dispatch(e, opcode, index, 0, buffer.text());
  // The message is built even when the check passes, so strnlen bounds the read at limit + 1 in
  // case the text has no terminator.
  expect(buffer.holds(expected, limit),
         what + ": expected " + quoted(expected) + " within " + std::to_string(limit) +
             " characters, got " + quoted(std::string(buffer.text(), strnlen(buffer.text(), limit + 1))));
}

// The host state is set before the entry point runs, because the plug-in can call hostCallback
// from inside it and gets its version answer from there. Clearing the lists makes their first
// entry belong to this creation. The result may be null; otherwise the caller has to close it.
AEffect* create(const Library& lib, intptr_t hostVersion) {
  hostState().version = hostVersion;
  hostState().requests.clear();
  hostState().requestEffects.clear();
  return lib.vstPluginMain(hostCallback);
}

void expectValues(AEffect* e, const float (&want)[7], const std::string& what) {
  for (int32_t i = 0; i < 7; ++i) {
    const float got = e->getParameter(e, i);
    // Bits must match, so -0.0 is not accepted for 0.0. NaN is the exception, where any payload
    // will do.
    expect(bitsOf(got) == bitsOf(want[i]) || (std::isnan(got) && std::isnan(want[i])),
           what + ": parameter " + std::to_string(i) + " is " + std::to_string(got) +
               ", expected " + std::to_string(want[i]));
  }
}

void setAll(AEffect* e, const float (&values)[7]) {
  for (int32_t i = 0; i < 7; ++i) e->setParameter(e, i, values[i]);
}

void checkRecord(AEffect* e) {
  expect(e->magic == kEffectMagic, "magic is VstP");
  expect(e->numPrograms == 0, "0 programs");
  expect(e->numParams == 7, "7 parameters");
  expect(e->numInputs == 2 && e->numOutputs == 2, "2 inputs, 2 outputs");
  // An equality, so extra flags fail too: bits 4, 5 and 12 add up to 16 + 32 + 4096 = 4144.
  expect(e->flags == (effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing),
         "flags are bits 4, 5 and 12 only, got 0x" + std::to_string(e->flags));
  expect(e->resvd1 == 0 && e->resvd2 == 0, "reserved fields 0");
  expect(e->initialDelay == 0, "initial delay 0");
  expect(e->ioRatio == 1.0f, "io ratio 1.0");
  expect(e->uniqueID == fourCharCode('v', 'n', 't', 'r'), "unique id vntr");
  expect(e->version == 1, "version 1");
  expect(e->object != nullptr, "object pointer set");
  expect(e->dispatcher && e->setParameter && e->getParameter && e->processReplacing &&
             e->processDoubleReplacing,
         "entry functions set");
  bool futureZero = true;
  for (char c : e->future) futureZero = futureZero && c == 0;
  expect(futureZero, "future bytes zero");
  // The version is asked before a record exists, hence the null effect. Entry 0 dates from
  // create(), so this must run before checkRequests clears the list.
  const HostState& host = hostState();
  expect(!host.requests.empty() && host.requests[0] == audioMasterVersion &&
             host.requestEffects[0] == nullptr,
         "the first host request is the version query without a record");
}

void checkIdentity(AEffect* e) {
  expectText(e, effGetEffectName, 0, "Vantorelle", kVstMaxEffectNameLen, "effect name");
  expectText(e, effGetVendorString, 0, "fenwhistle", kVstMaxVendorStrLen, "vendor");
  expectText(e, effGetProductString, 0, "fenwhistle Vantorelle", kVstMaxProductStrLen, "product");
  char buffer[kBufferSize];
  // Asked again because expectText checks the buffer and not the answer.
  expect(dispatch(e, effGetEffectName, 0, 0, buffer) == 1, "effect name request answers 1");
  expect(dispatch(e, effGetVendorString, 0, 0, buffer) == 1, "vendor request answers 1");
  expect(dispatch(e, effGetProductString, 0, 0, buffer) == 1, "product request answers 1");
  expect(dispatch(e, effGetVendorVersion) == 1000, "vendor version 1000");
  expect(dispatch(e, effGetPlugCategory) == kPlugCategEffect, "category effect");
  expect(dispatch(e, effGetVstVersion) == 2400, "VST version 2400");
  expect(dispatch(e, effGetTailSize) == 0, "no tail size declared");
  expect(dispatch(e, effGetProgram) == 0, "current program 0");
  for (int32_t index : {0, 6, 7, -1})
    expect(dispatch(e, effCanBeAutomated, index) == 1,
           "parameter " + std::to_string(index) + " automatable");

  struct CanDo {
    const char* text;
    intptr_t answer;
  };
  // Matching has to be exact: a changed case, a trailing space, a missing last letter and an empty
  // string get -1, the same as the MIDI capability.
  const CanDo table[] = {{"plugAsChannelInsert", 1}, {"plugAsSend", 1},  {"x2in2out", 1},
                         {"X2in2out", -1},           {"plugAsSend ", -1}, {"plugAsSen", -1},
                         {"receiveVstMidiEvent", -1}, {"", -1}};
  for (const CanDo& row : table) {
    char text[64];
    std::strcpy(text, row.text);
    expect(dispatch(e, effCanDo, 0, 0, text) == row.answer,
           "canDo " + quoted(row.text) + " answers " + std::to_string(row.answer));
  }
}

void checkProgramName(AEffect* e) {
  expectText(e, effGetProgramName, 0, "Default", kVstMaxProgNameLen, "program name");
  // The letters a to x survive, which are the first 24; y, z and the digits are cut.
  char longName[] = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  expect(dispatch(e, effSetProgramName, 0, 0, longName) == 0, "set program name answers 0");
  expectText(e, effGetProgramName, 0, "abcdefghijklmnopqrstuvwx", kVstMaxProgNameLen,
             "program name cut to 24 characters");
  // A shorter name after a longer one shows whether remains of the old name leak into the padding.
  // Hall stays set, and checkRequests relies on it.
  char shortName[] = "Hall";
  dispatch(e, effSetProgramName, 0, 0, shortName);
  expectText(e, effGetProgramName, 0, "Hall", kVstMaxProgNameLen, "short program name");
}

void checkParameters(AEffect* e) {
  const char* const displays[7] = {"6", "3", "3", "3", "1194", "0.500000", "0.000000"};
  expectValues(e, kDefaults, "default");
  for (int32_t i = 0; i < 7; ++i) {
    const std::string which = "parameter " + std::to_string(i);
    expectText(e, effGetParamName, i, kNames[i], kVstMaxParamStrLen, which + " name");
    expectText(e, effGetParamLabel, i, "", kVstMaxParamStrLen, which + " label");
    expectText(e, effGetParamDisplay, i, displays[i], kVstMaxParamStrLen,
               which + " display at default");
  }

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Edge {
    int32_t index;
    float value;
    const char* display;
  };
  // Pairs such as 0.1 and 0.11 sit on both sides of a display step. Parameter 4 follows the
  // square: 0.5 squared times 4096 is 1024, and 0.02 gives about 1.6 and shows 1. Text stops at 8
  // characters, so -2147483 is the start of -2147483648. As a float, 0.65 lies just below that
  // value and shows 0.649999, because digits are cut, not rounded.
  const Edge edges[] = {
      {0, 0.1f, "0"},          {0, 0.11f, "1"},         {0, 0.5f, "4"},
      {0, 1.0f, "9"},          {0, 1.5f, "14"},         {0, nan, "0"},
      {0, 1e10f, "Huge!"},     {0, -1e10f, "-2147483"}, {0, -0.5f, "-4"},
      {1, 0.2f, "0"},          {1, 0.21f, "1"},         {1, 1.0f, "4"},
      {2, 0.2f, "0"},          {2, 0.21f, "1"},         {2, 1.0f, "4"},
      {3, 0.2f, "0"},          {3, 0.21f, "1"},         {3, 1.0f, "4"},
      {4, 0.01f, "0"},         {4, 0.02f, "1"},         {4, 0.5f, "1024"},
      {4, 1.0f, "4096"},       {4, 1e6f, "Huge!"},      {4, -inf, "Huge!"},
      {5, 0.0f, "0.000000"},   {5, 0.65f, "0.649999"},  {5, 0.7f, "0.699999"},
      {5, 1.0f, "1.000000"},   {5, -0.5f, "-0.50000"},  {5, nan, "NaN"},
      {6, inf, "Huge!"},       {6, -inf, "Huge!"},      {6, 1234567.0f, "1234567."},
      {6, 12345678.0f, "12345678"}, {6, -1.0f, "-1.00000"},
  };
  for (const Edge& edge : edges) {
    e->setParameter(e, edge.index, edge.value);
    const float back = e->getParameter(e, edge.index);
    const std::string which =
        "parameter " + std::to_string(edge.index) + " at " + std::to_string(edge.value);
    // Values above 1, below 0 and NaN must come back with the same bits. Limiting is expected when
    // a chunk is restored, as checkChunk shows, not here.
    expect(bitsOf(back) == bitsOf(edge.value), which + ": stored unchanged");
    expectText(e, effGetParamDisplay, edge.index, edge.display, kVstMaxParamStrLen,
               which + " display");
  }
  setAll(e, kDefaults);

  for (int32_t index : {7, -1, 100, std::numeric_limits<int32_t>::max(),
                        std::numeric_limits<int32_t>::min()}) {
    const std::string which = "out-of-range index " + std::to_string(index);
    for (int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
      Canary buffer;
      dispatch(e, opcode, index, 0, buffer.text());
      expect(buffer.untouched(), which + ": request " + std::to_string(opcode) +
                                     " leaves the buffer untouched");
    }
    // The check after this write compares all seven values, so a write that landed on another
    // parameter would show.
    e->setParameter(e, index, 0.3f);
    expectValues(e, kDefaults, which + " write changes nothing");
    expect(bitsOf(e->getParameter(e, index)) == bitsOf(0.0f), which + " reads 0.0");
  }
}

// Returns a copy, because the plug-in supplies a pointer to memory it manages and a later request
// could change it. size reports the raw answer even when the result is empty.
std::vector<unsigned char> getChunk(AEffect* e, int32_t preset, intptr_t& size) {
  void* data = nullptr;
  size = dispatch(e, effGetChunk, preset, 0, &data);
  if (size <= 0 || !data) return {};
  const auto* p = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(p, p + size);
}

void checkChunk(AEffect* e) {
  intptr_t size = 0;
  const std::vector<unsigned char> defaults = chunkOf(kDefaults);
  for (int32_t preset : {0, 1}) {
    const std::vector<unsigned char> first = getChunk(e, preset, size);
    expect(size == 28 && first == defaults, "chunk at defaults (preset flag " +
                                                std::to_string(preset) + ")");
    const std::vector<unsigned char> second = getChunk(e, preset, size);
    expect(size == 28 && second == first, "second chunk equals the first");
  }

  e->setParameter(e, 0, 1.5f);
  std::vector<unsigned char> saved = getChunk(e, 0, size);
  // Stays 0.0 if the chunk has the wrong size, so the next check fails instead of reading past the
  // end.
  float first = 0.0f;
  if (saved.size() == 28) std::memcpy(&first, saved.data(), 4);
  expect(first == 1.5f, "chunk saves 1.5 unchanged");
  expect(dispatch(e, effSetChunk, 0, static_cast<intptr_t>(saved.size()), saved.data()) == 0,
         "setChunk answers 0");
  // Saving keeps 1.5 but restoring limits it to 1.0, so a round trip through a chunk can change a
  // value.
  expect(e->getParameter(e, 0) == 1.0f, "restoring 1.5 stores 1.0");

  for (const hostkit::ChunkRestore& r : hostkit::kChunkRestores) {
    std::vector<unsigned char> bytes = chunkOf(r.in);
    expect(dispatch(e, effSetChunk, 1, 28, bytes.data()) == 0, std::string(r.what) + ": answers 0");
    expectValues(e, r.out, r.what);
  }

  setAll(e, kDefaults);
  std::vector<unsigned char> other = chunkOf({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
  expect(dispatch(e, effSetChunk, 0, 27, other.data()) == 0, "short chunk answers 0");
  expectValues(e, kDefaults, "short chunk changes nothing");
  expect(dispatch(e, effSetChunk, 0, 28, nullptr) == 0, "null chunk answers 0");
  expectValues(e, kDefaults, "null chunk changes nothing");
  // The 12 added bytes are 0xFF, which read as floats would be NaN, so taking values from the tail
  // would show.
  other.resize(40, 0xFF);
  dispatch(e, effSetChunk, 0, 40, other.data());
  expectValues(e, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, "longer chunk: first 28 bytes");
  setAll(e, kDefaults);
}

void checkRequests(AEffect* e) {
  // Requests the plug-in does not handle answer 0 and leave their buffer alone.
  for (int32_t opcode : {9, 11, 13, 14, 15, 19, 25, 27, 29, 33, 34, 42, 44, 50, 56, 71, 72, 77,
                         200, -1}) {
    Canary buffer;
    // Index, value and option are nonzero, so a handler that acted on them would have something to
    // work with.
    expect(dispatch(e, opcode, 1, 1, buffer.text(), 1.0f) == 0 && buffer.untouched(),
           "request " + std::to_string(opcode) + " answers 0 and touches nothing");
  }
  expectValues(e, kDefaults, "after unhandled requests");
  expectText(e, effGetProgramName, 0, "Hall", kVstMaxProgNameLen, "program name kept");

  // Unusable rates must be answered like usable ones. 44100 comes last and so is the latest rate
  // requested when checkProcessing runs on this instance.
  for (float rate : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -48000.0f,
                     std::numeric_limits<float>::infinity(), 96000.0f, 44100.0f})
    expect(dispatch(e, effSetSampleRate, 0, 0, nullptr, rate) == 0, "sample-rate request answers 0");

  // Emptied so the search below sees only what switching on triggers.
  hostState().requests.clear();
  expect(dispatch(e, effMainsChanged, 0, 1) == 0, "switching on answers 0");
  bool askedForMidi = false;
  for (int32_t r : hostState().requests) askedForMidi = askedForMidi || r == audioMasterWantMidi;
  expect(!askedForMidi, "switching on requests no MIDI input");
  expect(dispatch(e, effMainsChanged, 0, 0) == 0, "switching off answers 0");
}

template <typename Sample>
void checkProcessing(AEffect* e, const char* precision) {
  const int32_t frames = 256;
  // The outputs start at 7, well away from the input peak of 0.5, so a written sample is easy to
  // tell from an untouched one.
  std::vector<Sample> inL(frames), inR(frames), outL(frames, 7), outR(frames, 7);
  for (int32_t i = 0; i < frames; ++i) {
    inL[i] = static_cast<Sample>(std::sin(0.05 * i) * 0.5);
    inR[i] = static_cast<Sample>(std::cos(0.03 * i) * 0.5);
  }
  Sample* ins[2] = {inL.data(), inR.data()};
  Sample* outs[2] = {outL.data(), outR.data()};
  auto call = [&](int32_t n) {
    // Decided at compile time, because ins and outs have the pointer type of only one of the two
    // entry functions.
    if constexpr (sizeof(Sample) == sizeof(float))
      e->processReplacing(e, ins, outs, n);
    else
      e->processDoubleReplacing(e, ins, outs, n);
  };
  // Negative counts must act like 0; converted to unsigned, -1 would become a run far beyond the
  // 256-frame buffers.
  for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()}) {
    call(n);
    bool untouched = true;
    for (int32_t i = 0; i < frames; ++i) untouched = untouched && outL[i] == 7 && outR[i] == 7;
    expect(untouched, std::string(precision) + " block of " + std::to_string(n) +
                          " frames writes nothing");
  }
  // The same 256 frames go in eight times, 2048 in all. Each call overwrites the outputs, so the
  // test below looks at the last block.
  for (int block = 0; block < 8; ++block) call(frames);
  bool finite = true;
  for (int32_t i = 0; i < frames; ++i)
    finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
  expect(finite, std::string(precision) + " output is finite");
}

// A host that leaves flush-to-zero, rounding toward zero (and on aarch64 the
// default NaN) on its processing thread gets the same samples as one that
// leaves the defaults, and its own setting back after every call.
void checkFloatGuard(const Library& lib) {
  using namespace vantorelle::hardening;
  const FloatControl saved = readFloatControl();
  const FloatControl hostile = withHostileSettings(saved);
  AEffect* plain = nullptr;
  AEffect* guarded = nullptr;
  // Both instances get the same rate, parameters and order of calls, leaving the floating-point
  // setting as the intended difference.
  for (AEffect** e : {&plain, &guarded}) {
    std::srand(1);  // the same generator seeds for both
    *e = create(lib, 2400);
    if (!*e) return;
    dispatch(*e, effOpen);
    dispatch(*e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    (*e)->setParameter(*e, 0, 0.33f);
    (*e)->setParameter(*e, 6, 0.7f);
    dispatch(*e, effMainsChanged, 0, 1);
  }
  const int32_t frames = 333;
  bool same = true, restored = true;
  for (int block = 0; block < 24 && same && restored; ++block) {
    // Subnormal input first, where flush-to-zero would change the most.
    const double level = block < 12 ? 1e-39 : 0.25;
    std::vector<float> in(frames), out[2][2];
    std::vector<double> inD(frames), outD[2][2];
    // One rounded float feeds both precisions. The values are computed before the hostile setting
    // is written, so both instances receive identical input. 1e-39 is below the smallest normal
    // float, about 1.18e-38.
    for (int32_t i = 0; i < frames; ++i)
      inD[i] = in[i] = static_cast<float>(level * std::sin(0.7 * (block * frames + i)));
    for (int k = 0; k < 2; ++k) {
      AEffect* e = k == 0 ? plain : guarded;
      for (auto& o : out[k]) o.assign(frames, 0.0f);
      for (auto& o : outD[k]) o.assign(frames, 0.0);
      float* ins[2] = {in.data(), in.data()};
      float* outs[2] = {out[k][0].data(), out[k][1].data()};
      double* insD[2] = {inD.data(), inD.data()};
      double* outsD[2] = {outD[k][0].data(), outD[k][1].data()};
      if (k == 1) writeFloatControl(hostile);
      e->processReplacing(e, ins, outs, frames);
      // Read after each of the two calls, so a failure to restore in the float call is seen before
      // the double call runs. The plain instance passes by default, as nothing was changed for it.
      restored = restored && (k == 0 || readFloatControl() == hostile);
      e->processDoubleReplacing(e, insD, outsD, frames);
      restored = restored && (k == 0 || readFloatControl() == hostile);
      // Put back before the host's own code computes the next block's input.
      writeFloatControl(saved);
    }
    for (int c = 0; c < 2; ++c)
      same = same && std::memcmp(out[0][c].data(), out[1][c].data(), frames * sizeof(float)) == 0 &&
             std::memcmp(outD[0][c].data(), outD[1][c].data(), frames * sizeof(double)) == 0;
  }
  expect(same, "a host's flush-to-zero and rounding mode change no sample");
  expect(restored, "the host's floating-point setting is back after each call");
  dispatch(plain, effClose);
  dispatch(guarded, effClose);
}

}  // namespace

int check(const std::string& path) {
  std::string error;
  const Library lib = loadLibrary(path, error);
  if (!lib.vstPluginMain) {
    std::printf("FAIL %s\n", error.empty() ? "no VSTPluginMain export" : error.c_str());
    return 1;
  }
  expect(lib.legacyMain == lib.vstPluginMain, "main and VSTPluginMain are the same function");

  // A host that answers 0 must be turned away before anything else is asked. The expected result
  // is null, so there is nothing to close.
  AEffect* old = create(lib, 0);
  expect(old == nullptr, "a host answering 0 to the version query receives null");
  expect(hostState().requests.size() == 1 && hostState().requests[0] == audioMasterVersion,
         "the old host is asked only for its version");

  AEffect* e = create(lib, 2400);
  expect(e != nullptr, "the entry point returns an effect record");
  if (!e) return 1;
  checkRecord(e);
  dispatch(e, effOpen);
  checkIdentity(e);
  checkProgramName(e);
  checkParameters(e);
  checkChunk(e);
  checkRequests(e);
  checkProcessing<float>(e, "f32");
  checkProcessing<double>(e, "f64");
  expect(dispatch(e, effClose) == 1, "close answers 1");
  checkFloatGuard(lib);

  return hostkit::reportChecks("check: ");
}

}  // namespace testhost
