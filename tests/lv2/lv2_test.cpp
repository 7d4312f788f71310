// The LV2 shell through its descriptor, as a host calls it: control values
// of every kind, instantiation rates, seeds, activation and odd blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/block_settings.h"
#include "formats/lv2/shell.h"
#include "testing/scenario/scenario.h"

using namespace vantorelle;
using namespace vantorelle::lv2;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Close {
  void operator()(Instance* i) const { descriptor()->cleanup(i); }
};
using Handle = std::unique_ptr<Instance, Close>;

Handle instantiate(double rate = 48000.0) {
  return Handle(static_cast<Instance*>(descriptor()->instantiate(descriptor(), rate, "/", nullptr)));
}

bool sameState(const Reverb& a, const Reverb& b) {
  return std::memcmp(&a.state(), &b.state(), sizeof(ReverbState)) == 0;
}

// Stereo buffers connected to an instance, with noise input.
struct Audio {
  std::vector<float> inL, inR, outL, outR;
  explicit Audio(uint32_t n, uint32_t seed = 1) : inL(n), inR(n), outL(n, -7.0f), outR(n, -7.0f) {
    uint32_t x = seed;
    for (uint32_t i = 0; i < n; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      inL[i] = static_cast<float>(static_cast<int32_t>(x)) / 4294967296.0f;
      inR[i] = -inL[i] * 0.5f;
    }
  }
  void connect(Instance* i) {
    const LV2_Descriptor* d = descriptor();
    d->connect_port(i, kPortInL, inL.data());
    d->connect_port(i, kPortInR, inR.data());
    d->connect_port(i, kPortOutL, outL.data());
    d->connect_port(i, kPortOutR, outR.data());
  }
};

// The working integer the engine derives for its block from the value a
// stepped control port handed it: the RT60 step behind the feedback gain,
// 4 minus the furnish threshold, the wall counts, the predelay length.
int32_t engineStep(const Instance& instance, int32_t parameter) {
  const BlockSettings s = computeBlockSettings(instance.lastParameters(), instance.sampleRate());
  switch (parameter) {
    case kParamRT60:
      for (int32_t n = 0; n <= 9; ++n)
        if (s.feedbackGain == 0.0625f - static_cast<float>(n) * 0.003125f) return n;
      return -1;
    case kParamFurnish: return static_cast<int32_t>(4 - s.furnishThreshold);
    case kParamSolidWall: return s.solidCount;
    case kParamReflectWall: return s.reflectCount;
    case kParamPredelay: return s.predelayLength;
    default: return -1;
  }
}

// Every integer of every stepped port runs as that integer, and so does
// every value that rounds to it.
TEST(Lv2Controls, EveryIntegerOfEveryStepRunsAsThatInteger) {
  Handle instance = instantiate();
  for (const ParameterInfo& p : kParameters) {
    if (!p.step) continue;
    float port = 0.0f;
    descriptor()->connect_port(instance.get(), kFirstControlPort + p.index, &port);
    for (int32_t k = 0; k <= p.maxStep; ++k) {
      for (float offset : {0.0f, -0.49f, 0.49f}) {
        port = static_cast<float>(k) + offset;
        descriptor()->run(instance.get(), 0);
        ASSERT_EQ(engineStep(*instance, p.index), k) << p.symbol << " " << port;
      }
    }
    descriptor()->connect_port(instance.get(), kFirstControlPort + p.index, nullptr);
  }
}

// Values a port does not declare: rounded to nearest (halves up) and
// clamped; NaN and an unconnected port give the default. The continuous
// ports pass every value in range unchanged, to the bit.
TEST(Lv2Controls, UndeclaredValuesHaveOneAnswer) {
  struct Case {
    int32_t parameter;
    float port;
    bool connected;
    float expected;  // the step for a stepped port, else the engine value
  };
  const Case cases[] = {
      {kParamRT60, kNaN, true, 6},          {kParamRT60, 0.0f, false, 6},
      {kParamRT60, kInf, true, 9},          {kParamRT60, -kInf, true, 0},
      {kParamRT60, 1e30f, true, 9},         {kParamRT60, -1.0f, true, 0},
      {kParamRT60, 2.5f, true, 3},          {kParamRT60, 2.4999998f, true, 2},
      {kParamRT60, -0.0f, true, 0},         {kParamRT60, 9.5f, true, 9},
      {kParamFurnish, 4.6f, true, 4},       {kParamFurnish, 0.0f, false, 3},
      {kParamSolidWall, -0.5f, true, 0},    {kParamReflectWall, 0.5f, true, 1},
      {kParamPredelay, 4096.49f, true, 4096}, {kParamPredelay, 1e-45f, true, 0},
      {kParamPredelay, kNaN, true, 1194},   {kParamPredelay, 0.0f, false, 1194},
      {kParamDryWet, 0.25f, true, 0.25f},   {kParamDryWet, 0.64999998f, true, 0.64999998f},
      {kParamDryWet, 1e-40f, true, 1e-40f}, {kParamDryWet, -0.0f, true, -0.0f},
      {kParamDryWet, 1.5f, true, 1.0f},     {kParamDryWet, -2.0f, true, 0.0f},
      {kParamDryWet, kInf, true, 1.0f},     {kParamDryWet, -kInf, true, 0.0f},
      {kParamDryWet, kNaN, true, 0.5f},     {kParamDryWet, 0.0f, false, 0.5f},
      {kParamDistance, 0.99999994f, true, 0.99999994f}, {kParamDistance, kNaN, true, 0.0f},
      {kParamDistance, 3.0f, true, 1.0f},   {kParamDistance, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    Handle instance = instantiate();
    float port = c.port;
    descriptor()->connect_port(instance.get(), kFirstControlPort + c.parameter, c.connected ? &port : nullptr);
    descriptor()->run(instance.get(), 0);
    const float got = parameterValue(instance->lastParameters(), c.parameter);
    if (kParameters[c.parameter].step) {
      EXPECT_EQ(engineStep(*instance, c.parameter), static_cast<int32_t>(c.expected))
          << kParameters[c.parameter].symbol << " " << c.port;
      EXPECT_TRUE(got >= 0.0f && got <= 1.0f);
    } else {
      uint32_t a, b;
      std::memcpy(&a, &got, 4);
      std::memcpy(&b, &c.expected, 4);
      EXPECT_EQ(a, b) << kParameters[c.parameter].symbol << " " << c.port << " gave " << got;
    }
  }
}

// A wild control value never makes the output non-finite: blocks of noise
// with every port at an extreme, NaN or infinity.
TEST(Lv2Controls, WildValuesKeepTheOutputFinite) {
  const float wild[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.5f};
  for (float value : wild) {
    Handle instance = instantiate(96000.0);
    float ports[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i) {
      ports[i] = value;
      descriptor()->connect_port(instance.get(), kFirstControlPort + i, &ports[i]);
    }
    Audio audio(4096, 3);
    audio.connect(instance.get());
    descriptor()->activate(instance.get());
    for (int block = 0; block < 8; ++block) {
      descriptor()->run(instance.get(), 4096);
      for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_TRUE(std::isfinite(audio.outL[i]) && std::isfinite(audio.outR[i])) << value;
    }
  }
}

TEST(Lv2Instantiate, RefusesRatesThatAreNotFiniteAboveZero) {
  for (double rate : {0.0, -0.0, -44100.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 1e-50})
    EXPECT_EQ(instantiate(rate), nullptr) << rate;
  for (double rate : {44100.0, 192000.0, 1.0, 48000.5}) {
    Handle instance = instantiate(rate);
    ASSERT_NE(instance, nullptr) << rate;
    EXPECT_EQ(instance->sampleRate(), static_cast<float>(rate));
  }
}

TEST(Lv2Instantiate, DrawsTheSeedsFromRandLeftThenRight) {
  std::srand(5);
  Handle a = instantiate();
  Handle b = instantiate();
  std::srand(5);
  const uint32_t left = scenario::replaySeed(), right = scenario::replaySeed();
  EXPECT_EQ(a->reverb().state().rngL, left);
  EXPECT_EQ(a->reverb().state().rngR, right);
  EXPECT_NE(b->reverb().state().rngL, left);  // the sequence runs on
  EXPECT_TRUE(sameState(a->reverb(), Reverb(left, right)));
}

// Blocks with a long predelay, diffusion and distance, so that every kind
// of memory holds something when the instance is switched off.
void play(Instance* instance, Audio& audio, int blocks) {
  static float ports[kNumParameters] = {2, 4, 0, 1, 3000, 0.8f, 0.7f};
  for (int32_t i = 0; i < kNumParameters; ++i)
    descriptor()->connect_port(instance, kFirstControlPort + i, &ports[i]);
  audio.connect(instance);
  for (int b = 0; b < blocks; ++b) descriptor()->run(instance, static_cast<uint32_t>(audio.inL.size()));
}

TEST(Lv2Activate, ReactivationPlaysExactlyLikeAFreshInstance) {
  std::srand(9);
  Handle played = instantiate(96000.0);
  std::srand(9);
  Handle fresh = instantiate(96000.0);

  Audio before(1000, 7);
  descriptor()->activate(played.get());
  play(played.get(), before, 5);
  descriptor()->deactivate(played.get());
  descriptor()->activate(played.get());
  EXPECT_TRUE(sameState(played->reverb(), fresh->reverb()));

  Audio a(777, 8), b(777, 8);
  descriptor()->activate(fresh.get());
  play(played.get(), a, 3);
  play(fresh.get(), b, 3);
  EXPECT_EQ(std::memcmp(a.outL.data(), b.outL.data(), 777 * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(a.outR.data(), b.outR.data(), 777 * sizeof(float)), 0);
  EXPECT_TRUE(sameState(played->reverb(), fresh->reverb()));
}

TEST(Lv2Activate, FirstActivationAndDeactivationChangeNothing) {
  std::srand(11);
  Handle instance = instantiate();
  std::srand(11);
  const uint32_t left = scenario::replaySeed(), right = scenario::replaySeed();
  descriptor()->activate(instance.get());
  EXPECT_TRUE(sameState(instance->reverb(), Reverb(left, right)));

  Audio audio(500, 2);
  play(instance.get(), audio, 2);
  const Reverb snapshot = instance->reverb();
  descriptor()->deactivate(instance.get());
  EXPECT_TRUE(sameState(instance->reverb(), snapshot));
}

// 0 samples, and blocks with an audio port not connected: the engine is
// untouched; in the latter, connected outputs get silence.
TEST(Lv2Run, EmptyBlocksAndMissingAudioPortsLeaveTheEngineAlone) {
  Handle instance = instantiate();
  Audio audio(64);
  audio.connect(instance.get());
  descriptor()->activate(instance.get());
  const Reverb fresh = instance->reverb();
  descriptor()->run(instance.get(), 0);
  EXPECT_EQ(audio.outL[0], -7.0f);
  for (uint32_t missing = kPortInL; missing <= kPortOutR; ++missing) {
    audio.connect(instance.get());
    descriptor()->connect_port(instance.get(), missing, nullptr);
    std::fill(audio.outL.begin(), audio.outL.end(), -7.0f);
    std::fill(audio.outR.begin(), audio.outR.end(), -7.0f);
    descriptor()->run(instance.get(), 64);
    EXPECT_EQ(audio.outL[63], missing == kPortOutL ? -7.0f : 0.0f) << missing;
    EXPECT_EQ(audio.outR[63], missing == kPortOutR ? -7.0f : 0.0f) << missing;
  }
  EXPECT_TRUE(sameState(instance->reverb(), fresh));
  // Ports beyond the last are ignored.
  float stray = 1.0f;
  descriptor()->connect_port(instance.get(), kNumPorts, &stray);
  descriptor()->connect_port(instance.get(), 0xFFFFFFFFu, &stray);
  audio.connect(instance.get());
  descriptor()->run(instance.get(), 64);
  EXPECT_FALSE(sameState(instance->reverb(), fresh));
}

TEST(Lv2Descriptor, OneDescriptorWithTheUriAndNoExtensions) {
  EXPECT_STREQ(descriptor()->URI, "urn:fenwhistle:vantorelle");
  EXPECT_EQ(descriptor()->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
}

}  // namespace
