// Pointer and size input from a host, through the effect record: each odd
// request has one defined answer and leaves the object sound.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/state_chunk.h"
#include "engine/reverb.h"
#include "testing/hardening/plugin_host.h"
#include "testing/hardening/workloads.h"

namespace vantorelle::hardening {
namespace {

std::vector<float> chunkOf(const PluginHost& host) {
  void* data = nullptr;
  const auto size = host.dispatch(effGetChunk, 0, 0, &data);
  EXPECT_EQ(size, kChunkSize);
  std::vector<float> values(kNumParameters);
  std::memcpy(values.data(), data, kChunkSize);
  return values;
}

std::string programName(const PluginHost& host) {
  char name[kVstMaxProgNameLen + 1 + 8];
  std::memset(name, 'G', sizeof name);
  host.dispatch(effGetProgramName, 0, 0, name);
  for (size_t i = kVstMaxProgNameLen + 1; i < sizeof name; ++i) EXPECT_EQ(name[i], 'G');
  return name;
}

TEST(HostInput, NullTextPointersDoNothingAndAnswerZero) {
  PluginHost host;
  host.setParameter(kParamDryWet, 0.25f);
  const std::vector<float> before = chunkOf(host);
  for (int32_t opcode : {effSetProgramName, effGetProgramName, effGetParamLabel,
                         effGetParamDisplay, effGetParamName, effGetEffectName, effGetVendorString,
                         effGetProductString, effString2Parameter, effGetProgramNameIndexed,
                         effGetInputProperties, effGetOutputProperties, effGetParameterProperties,
                         effEditGetRect, effProcessEvents, effSetSpeakerArrangement})
    for (int32_t index : {0, 3, 7, -1})
      EXPECT_EQ(host.dispatch(opcode, index, 0, nullptr), 0) << opcode << " index " << index;
  EXPECT_EQ(programName(host), "Default");
  EXPECT_EQ(chunkOf(host), before);
}

TEST(HostInput, CanDoWithNullTextAnswersNo) {
  PluginHost host;
  EXPECT_EQ(host.dispatch(effCanDo, 0, 0, nullptr), -1);
  EXPECT_EQ(host.plugin().canDo(nullptr), -1);
}

TEST(HostInput, ProgramNameWithoutTerminatorIsReadOnlyToItsLimit) {
  PluginHost host;
  // Exactly 24 bytes with no terminator: reading a 25th would overrun the
  // allocation (the address sanitizer build reports it).
  for (size_t length : {size_t(1000), size_t(kVstMaxProgNameLen)}) {
    auto text = std::make_unique<char[]>(length);
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    host.dispatch(effSetProgramName, 0, 0, text.get());
    EXPECT_EQ(programName(host), std::string(text.get(), kVstMaxProgNameLen)) << length;
  }
}

TEST(HostInput, GetChunkWithNullDestinationAnswersZero) {
  PluginHost host;
  EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, nullptr), 0);
  EXPECT_EQ(host.dispatch(effGetChunk, 1, 0, nullptr), 0);
  EXPECT_EQ(chunkOf(host)[kParamRT60], 0.65f);  // the next real request still works
}

TEST(HostInput, SetChunkWithNullOrShortDataChangesNothing) {
  PluginHost host;
  host.setParameter(kParamFurnish, 0.125f);
  const std::vector<float> before = chunkOf(host);
  const std::vector<float> ones(kNumParameters, 1.0f);
  struct Case {
    bool null;
    intptr_t size;
  };
  const Case cases[] = {{true, kChunkSize}, {true, 0},        {true, INTPTR_MAX}, {true, -1},
                        {false, kChunkSize - 1}, {false, 0}, {false, -1},        {false, INT_MIN},
                        {false, INTPTR_MIN}};
  for (const Case& c : cases) {
    // The host's block is exactly as long as it says (at most 27 bytes here),
    // so a read past the size is an overrun.
    const size_t bytes = c.null || c.size <= 0 ? 1 : static_cast<size_t>(c.size);
    auto data = std::make_unique<unsigned char[]>(bytes);
    std::memcpy(data.get(), ones.data(), std::min<size_t>(bytes, kChunkSize));
    EXPECT_EQ(host.dispatch(effSetChunk, 1, c.size, c.null ? nullptr : data.get()), 0)
        << c.null << " " << c.size;
    EXPECT_EQ(chunkOf(host), before) << c.null << " " << c.size;
  }
  // A size beyond 32 bits is taken as "long enough": the first 28 bytes count.
  EXPECT_EQ(host.dispatch(effSetChunk, 0, static_cast<intptr_t>(1) << 40, const_cast<float*>(ones.data())), 0);
  EXPECT_EQ(chunkOf(host), ones);
}

TEST(HostInput, NullChannelPointersWithNoSamplesAreNotTouched) {
  PluginHost host;
  const ReverbState before = host.plugin().reverb().state();
  float* nullFloats[2] = {nullptr, nullptr};
  double* nullDoubles[2] = {nullptr, nullptr};
  for (int32_t count : {0, -1, INT_MIN}) {
    host.process(static_cast<float**>(nullptr), static_cast<float**>(nullptr), count);
    host.process(nullFloats, nullFloats, count);
    host.process(static_cast<double**>(nullptr), static_cast<double**>(nullptr), count);
    host.process(nullDoubles, nullDoubles, count);
  }
  EXPECT_EQ(std::memcmp(&before, &host.plugin().reverb().state(), sizeof before), 0);
}

// Runs one block of noise through the plug-in and through a copy of its
// engine at the given rate; the two must agree to the bit.
void expectBlockAtRate(const PluginHost& host, float expectedRate, uint32_t seed) {
  constexpr int32_t n = 777;
  Reverb copy = host.plugin().reverb();
  std::vector<float> inL(n), inR(n), outL(n), outR(n), refL(n), refR(n);
  Noise noise(seed);
  for (int32_t i = 0; i < n; ++i) inL[i] = noise.next(0.5f), inR[i] = noise.next(0.5f);
  float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  host.process(in, out, n);
  copy.processReplacing(inL.data(), inR.data(), refL.data(), refR.data(), n,
                        host.plugin().parameterValues(), expectedRate);
  EXPECT_EQ(std::memcmp(outL.data(), refL.data(), n * sizeof(float)), 0) << expectedRate;
  EXPECT_EQ(std::memcmp(outR.data(), refR.data(), n * sizeof(float)), 0) << expectedRate;
}

TEST(HostInput, SampleRateBeforeAnyRequestIs44100) {
  PluginHost host;
  EXPECT_EQ(host.plugin().getSampleRate(), 44100.0f);
  expectBlockAtRate(host, 44100.0f, 1);
}

TEST(HostInput, SampleRateRequestsBetweenBlocksTakeEffectAtTheNextBlock) {
  PluginHost host;
  expectBlockAtRate(host, 44100.0f, 1);
  host.setSampleRate(96000.0f);
  expectBlockAtRate(host, 96000.0f, 2);
  // Rates that are not finite and above 0 are ignored; the last valid one stays.
  for (float invalid : {0.0f, -0.0f, -44100.0f, NAN, INFINITY, -INFINITY}) {
    host.setSampleRate(invalid);
    EXPECT_EQ(host.plugin().getSampleRate(), 96000.0f) << invalid;
    expectBlockAtRate(host, 96000.0f, 3);
  }
  host.setSampleRate(192000.0f);
  expectBlockAtRate(host, 192000.0f, 4);
}

// A host may send any float as a parameter value. It is stored as sent and
// processed as the Parts say: an RT60 far outside 0..1 makes the loop gain
// huge, so those blocks may overflow. Once the value is back in 0..1, at
// most the first block still carries the overflow (it ends with the reset),
// and from the second block on the output is finite (though what grew
// before the reset can take a few seconds to decay).
TEST(HostInput, WildParameterValuesAreForgottenOneBlockAfterTheyEnd) {
  const float wild[] = {NAN, INFINITY, -INFINITY, -1e30f, 1e30f, -1.0f, 2.0f, 1e-40f};
  constexpr int32_t n = 512;
  std::vector<float> inL(n), inR(n), outL(n), outR(n);
  float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  Noise noise(9);
  for (int32_t index = 0; index < kNumParameters; ++index)
    for (float value : wild) {
      PluginHost host;
      const auto blockIsFinite = [&] {
        for (int32_t i = 0; i < n; ++i) inL[i] = noise.next(1.0f), inR[i] = noise.next(1.0f);
        host.process(in, out, n);
        for (int32_t i = 0; i < n; ++i)
          if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) return false;
        return true;
      };
      const float normal = host.getParameter(index);
      EXPECT_TRUE(blockIsFinite());
      host.setParameter(index, value);
      const float stored = host.getParameter(index);
      EXPECT_EQ(std::memcmp(&stored, &value, sizeof value), 0) << index << " " << value;
      for (int b = 0; b < 8; ++b) blockIsFinite();
      host.setParameter(index, normal);
      blockIsFinite();
      for (int b = 0; b < 20; ++b)
        ASSERT_TRUE(blockIsFinite()) << "parameter " << index << " value " << value << " block " << b;
    }
}

}  // namespace
}  // namespace vantorelle::hardening
