// The plug-in object at the C++ level: what the binary-level checks of the
// test host cannot see (seeds, the engine hand-over, display step edges, the
// rate the dispatcher keeps, what switching on asks of the host).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "core/state_chunk.h"
#include "formats/vst2/vantorelle.h"

using namespace vantorelle;

namespace {

// The host's requests other than the version query, in order.
std::vector<int32_t> hostRequests;

intptr_t VSTCALLBACK host(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (effect) hostRequests.push_back(opcode);
  return opcode == audioMasterVersion ? 2400 : 0;
}

struct Closer {
  void operator()(Vantorelle* p) const {
    p->getAeffect()->dispatcher(p->getAeffect(), effClose, 0, 0, nullptr, 0.0f);
  }
};
using Plugin = std::unique_ptr<Vantorelle, Closer>;

Plugin create() { return Plugin(createEffectInstance(host)); }

std::string display(Vantorelle& p, int32_t index, float value) {
  char text[kVstMaxParamStrLen + 1];
  p.setParameter(index, value);
  p.getParameterDisplay(index, text);
  return text;
}

// A new object holds the table's defaults, as the engine reads them.
TEST(Construction, HoldsTheTableDefaults) {
  Plugin plugin = create();
  for (const ParameterInfo& p : kParameters) {
    EXPECT_EQ(plugin->getParameter(p.index), p.defaultValue) << p.name;
    EXPECT_LE(std::strlen(p.name), 7u) << p.name;
  }
  const ParameterValues stored = plugin->parameterValues();
  EXPECT_EQ(std::memcmp(&stored, &kDefaultValues, sizeof stored), 0);
}

// Step k of an integer display begins at the smallest float whose product
// with the constant, in double precision, reaches k.
TEST(ParameterDisplay, StepsBeginWhereTheDoubleProductReachesThem) {
  struct Rule {
    int32_t index;
    double factor;
    int steps;
  };
  Plugin plugin = create();
  for (const Rule& r : {Rule{kParamRT60, 9.99, 9}, Rule{kParamFurnish, 4.99, 4},
                        Rule{kParamSolidWall, 4.99, 4}, Rule{kParamReflectWall, 4.99, 4}}) {
    for (int k = 1; k <= r.steps; ++k) {
      float first = static_cast<float>(k / r.factor);
      while (static_cast<double>(first) * r.factor < k) first = std::nextafter(first, 2.0f);
      while (static_cast<double>(std::nextafter(first, 0.0f)) * r.factor >= k)
        first = std::nextafter(first, 0.0f);
      EXPECT_EQ(display(*plugin, r.index, first), std::to_string(k));
      EXPECT_EQ(display(*plugin, r.index, std::nextafter(first, 0.0f)), std::to_string(k - 1));
    }
  }
}

TEST(Seeding, EachSeedIsTheComplementOfTheNextRand) {
  for (unsigned seed : {1u, 7u, 12345u}) {
    std::srand(seed);
    const uint32_t r1 = static_cast<uint32_t>(std::rand());
    const uint32_t r2 = static_cast<uint32_t>(std::rand());
    ASSERT_NE(r1, 0u);
    ASSERT_NE(r2, 0u);
    std::srand(seed);
    Plugin first = create();
    Plugin second = create();
    EXPECT_EQ(first->reverb().state().rngL, 0u - r1);
    EXPECT_EQ(first->reverb().state().rngR, 0u - r2);
    EXPECT_NE(second->reverb().state().rngL, first->reverb().state().rngL);
    for (const Plugin* p : {&first, &second}) {
      EXPECT_GE((*p)->reverb().state().rngL, 16386u);
      EXPECT_GE((*p)->reverb().state().rngR, 16386u);
    }
  }
}

void set(ParameterValues& v, int32_t index, float value) {
  float* fields[kNumParameters] = {&v.rt60,     &v.furnish, &v.solidWall, &v.reflectWall,
                                   &v.predelay, &v.dryWet,  &v.distance};
  *fields[index] = value;
}

// The shell hands the engine exactly the stored parameters and the last
// valid sample rate, at the start of each block.
TEST(Processing, RunsTheEngineWithTheStoredParametersAndRate) {
  struct Setting {
    int32_t index;
    float value;
    float rate;  // sample-rate request before the block
  };
  // The dry signal passes from the first block on, so every rate shows.
  const std::vector<Setting> blocks = {
      {kParamPredelay, 0.0f, 96000.0f}, {kParamDryWet, 0.3f, NAN},
      {kParamRT60, 0.2f, 0.0f},         {kParamDistance, 0.5f, 22050.0f},
      {kParamFurnish, 1.0f, -1.0f},     {kParamSolidWall, 0.1f, 48000.0f},
  };
  for (bool useDouble : {false, true}) {
    Plugin plugin = create();
    Reverb engine(plugin->reverb().state().rngL, plugin->reverb().state().rngR);
    ParameterValues values = kDefaultValues;
    float rate = 44100.0f;
    AEffect* e = plugin->getAeffect();
    for (const Setting& s : blocks) {
      e->setParameter(e, s.index, s.value);
      e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, s.rate);
      set(values, s.index, s.value);
      if (std::isfinite(s.rate) && s.rate > 0) rate = s.rate;

      const int32_t n = 300;
      std::vector<double> in(n), viaPlugin(2 * n), viaEngine(2 * n);
      for (int32_t i = 0; i < n; ++i) in[i] = std::sin(0.01 * i) * 0.5;
      if (useDouble) {
        std::vector<double> l(in), r(in), ol(n), or_(n), el(n), er(n);
        double* ins[2] = {l.data(), r.data()};
        double* outs[2] = {ol.data(), or_.data()};
        e->processDoubleReplacing(e, ins, outs, n);
        engine.processDoubleReplacing(l.data(), r.data(), el.data(), er.data(), n, values, rate);
        EXPECT_EQ(std::memcmp(ol.data(), el.data(), n * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(or_.data(), er.data(), n * sizeof(double)), 0);
      } else {
        std::vector<float> l(in.begin(), in.end()), r(l), ol(n), or_(n), el(n), er(n);
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), or_.data()};
        e->processReplacing(e, ins, outs, n);
        engine.processReplacing(l.data(), r.data(), el.data(), er.data(), n, values, rate);
        EXPECT_EQ(std::memcmp(ol.data(), el.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(or_.data(), er.data(), n * sizeof(float)), 0);
      }
    }
  }
}

TEST(Chunk, BufferStaysValidUntilTheNextGetChunk) {
  Plugin plugin = create();
  void* data = nullptr;
  ASSERT_EQ(plugin->getChunk(&data, false), kChunkSize);
  std::vector<unsigned char> before(static_cast<unsigned char*>(data),
                                    static_cast<unsigned char*>(data) + kChunkSize);
  plugin->setParameter(kParamRT60, 0.125f);
  EXPECT_EQ(std::memcmp(data, before.data(), kChunkSize), 0) << "the handed-out buffer changed";
  ASSERT_EQ(plugin->getChunk(&data, true), kChunkSize);
  float first;
  std::memcpy(&first, data, sizeof first);
  EXPECT_EQ(first, 0.125f);
}

intptr_t call(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0,
              void* ptr = nullptr, float opt = 0.0f) {
  return e->dispatcher(e, opcode, index, value, ptr, opt);
}

TEST(Dispatcher, SampleRateKeepsTheLastValidRate) {
  Plugin plugin = create();
  AEffect* e = plugin->getAeffect();
  EXPECT_EQ(plugin->getSampleRate(), 44100.0f);
  struct Case {
    float request;
    float after;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float denormal = std::numeric_limits<float>::denorm_min();
  for (const Case& c : {Case{48000.0f, 48000.0f}, Case{nan, 48000.0f}, Case{0.0f, 48000.0f},
                        Case{-0.0f, 48000.0f}, Case{-44100.0f, 48000.0f}, Case{inf, 48000.0f},
                        Case{-inf, 48000.0f}, Case{22050.5f, 22050.5f}, Case{denormal, denormal}}) {
    EXPECT_EQ(call(e, effSetSampleRate, 0, 0, nullptr, c.request), 0);
    EXPECT_EQ(plugin->getSampleRate(), c.after) << "after a request for " << c.request;
  }
}

// Requests that take a buffer do nothing without one; the plug-in never asks
// for MIDI input (its canDo answers no) and asks nothing else of the host.
TEST(Dispatcher, NullBuffersAndSwitchingOnAskNothing) {
  Plugin plugin = create();
  AEffect* e = plugin->getAeffect();
  hostRequests.clear();
  for (int32_t opcode : {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
                         effGetParamName, effGetChunk, effSetChunk, effGetEffectName,
                         effGetVendorString, effGetProductString})
    EXPECT_EQ(call(e, opcode, 0, 28), 0) << "request " << opcode;
  EXPECT_EQ(call(e, effCanDo), -1);  // a null text names no capability: no, never 0
  EXPECT_EQ(call(e, effMainsChanged, 0, 1), 0);
  EXPECT_EQ(call(e, effMainsChanged, 0, 0), 0);
  EXPECT_EQ(plugin->canDo("receiveVstMidiEvent"), -1);
  EXPECT_TRUE(hostRequests.empty()) << "first request " << hostRequests[0];
}

}  // namespace
