// Bad audio and long sessions: non-finite input is forgotten at the end of
// its block, audio-level input never needs that reset, the tail stays
// bounded and free of subnormals, and a session neither degrades nor grows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/reverb.h"
#include "testing/hardening/host_float_control.h"
#include "testing/hardening/workloads.h"

namespace vantorelle::hardening {
namespace {

template <typename Sample>
struct Block {
  std::vector<Sample> inL, inR, outL, outR;
  Block(int32_t n, Noise& noise, float amplitude) : inL(n), inR(n), outL(n), outR(n) {
    for (int32_t i = 0; i < n; ++i)
      inL[i] = static_cast<Sample>(noise.next(amplitude)), inR[i] = static_cast<Sample>(noise.next(amplitude));
  }
  int32_t size() const { return static_cast<int32_t>(inL.size()); }
  bool allFinite() const {
    for (size_t i = 0; i < outL.size(); ++i)
      if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) return false;
    return true;
  }
};

void process(Reverb& r, Block<float>& b, const ParameterValues& p, float rate) {
  r.processReplacing(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), b.size(), p, rate);
}
void process(Reverb& r, Block<double>& b, const ParameterValues& p, float rate) {
  r.processDoubleReplacing(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), b.size(), p, rate);
}

ParameterValues sustainingCorner() {
  ParameterValues p = kDefaultValues;
  p.rt60 = 0.0f;
  p.solidWall = p.reflectWall = 1.0f;
  return p;
}

template <typename Sample>
class BadSample : public testing::Test {};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(BadSample, SampleTypes);

// Wherever a NaN or an infinity falls in a block, on either channel, the
// next block is exactly what a freshly constructed engine with the same
// generator states gives: nothing of the bad sample or of the tail before
// it survives.
TYPED_TEST(BadSample, NextBlockStartsClean) {
  const TypeParam bad[] = {TypeParam(NAN), TypeParam(INFINITY), TypeParam(-INFINITY)};
  ParameterValues wet = kDefaultValues;
  wet.dryWet = 1.0f;
  ParameterValues far = kDefaultValues;
  far.distance = 1.0f;
  for (const ParameterValues& params : {kDefaultValues, sustainingCorner(), wet, far})
    for (TypeParam value : bad)
      for (int32_t at : {0, 100, 255})
        for (int channel : {0, 1}) {
          Noise noise(at + 7 * channel);
          Reverb reverb(0x12345678u, 0x87654321u);
          Block<TypeParam> warm(4000, noise, 1.0f);
          process(reverb, warm, params, 48000.0f);
          Block<TypeParam> poisoned(256, noise, 1.0f);
          (channel ? poisoned.inR : poisoned.inL)[at] = value;
          process(reverb, poisoned, params, 48000.0f);

          Reverb fresh(reverb.state().rngL, reverb.state().rngR);
          Block<TypeParam> next(3000, noise, 1.0f);
          Block<TypeParam> expected = next;
          process(reverb, next, params, 48000.0f);
          process(fresh, expected, params, 48000.0f);
          ASSERT_TRUE(next.allFinite()) << value << " at " << at;
          ASSERT_EQ(std::memcmp(next.outL.data(), expected.outL.data(), next.outL.size() * sizeof(TypeParam)), 0);
          ASSERT_EQ(std::memcmp(next.outR.data(), expected.outR.data(), next.outR.size() * sizeof(TypeParam)), 0);
        }
}

// Above 48 kHz a bad sample may fall on a host sample that runs no internal
// step and is never used; either way the next block is finite.
TYPED_TEST(BadSample, NextBlockIsFiniteAtUndersampledRates) {
  for (float rate : {96000.0f, 176400.0f, 192000.0f})
    for (int32_t at = 0; at < 8; ++at) {
      Noise noise(at);
      Reverb reverb(0x12345678u, 0x87654321u);
      Block<TypeParam> poisoned(64, noise, 1.0f);
      poisoned.inL[at] = TypeParam(NAN);
      poisoned.inR[63 - at] = TypeParam(INFINITY);
      process(reverb, poisoned, kDefaultValues, rate);
      Block<TypeParam> next(5000, noise, 1.0f);
      process(reverb, next, kDefaultValues, rate);
      EXPECT_TRUE(next.allFinite()) << rate << " at " << at;
    }
}

// A double sample beyond the float range is finite for the host but enters
// the predelay as an infinity. Fully wet, the dry term does not carry it, so
// it surfaces only when it leaves the predelay, possibly a block later; the
// block in which it surfaces ends with the reset, and the one after is clean.
TEST(BadSample, DoubleBeyondFloatRangeIsForgottenOneBlockAfterItSurfaces) {
  ParameterValues wet = kDefaultValues;
  wet.dryWet = 1.0f;
  Noise noise(3);
  Reverb reverb(0x12345678u, 0x87654321u);
  Block<double> loud(64, noise, 1.0f);
  loud.inL[63] = 1e300;
  process(reverb, loud, wet, 48000.0f);
  int32_t blocksWithNonFinite = 0;
  for (int b = 0; b < 20; ++b) {
    Block<double> next(256, noise, 1.0f);
    process(reverb, next, wet, 48000.0f);
    blocksWithNonFinite += !next.allFinite();
  }
  EXPECT_EQ(blocksWithNonFinite, 1);
}

// Audio-level input (up to 10 in magnitude) with every parameter in 0..1
// never reaches the non-finite-state reset; the outputs stay finite and
// bounded. The long form is stability_report.
TEST(Stability, AudioLevelInputNeverResetsOnAnyCorner) {
  const std::vector<Corner> corners = stabilityCorners();
  std::vector<CornerResult> results(corners.size());
  const CornerRun run{1.0, 0.5, 10.0f};
  parallelFor(corners.size(), [&](size_t i) { results[i] = runCorner(corners[i].params, run, 77 + i); });
  for (size_t i = 0; i < corners.size(); ++i) {
    EXPECT_EQ(results[i].resets, 0) << corners[i].label;
    EXPECT_TRUE(results[i].allFinite) << corners[i].label;
    EXPECT_LT(results[i].noisePeak, 1000.0f) << corners[i].label;
  }
}

TEST(Stability, AudioLevelInputNeverResetsUnderRandomAutomation) {
  Reverb reverb(0xDEADBEEFu, 0x13579BDFu);
  Noise noise(5);
  for (int b = 0; b < 2000; ++b) {
    ParameterValues p = kDefaultValues;
    for (float* v : {&p.rt60, &p.furnish, &p.solidWall, &p.reflectWall, &p.predelay, &p.dryWet, &p.distance})
      *v = noise.unit();
    // Full-scale square bursts at +-10, the hardest audio-level input.
    Block<float> block(1 + noise.below(1024), noise, 10.0f);
    for (float& x : block.inL) x = x < 0 ? -10.0f : 10.0f;
    process(reverb, block, p, b % 2 ? 44100.0f : 192000.0f);
    ASSERT_FALSE(positionsAtConstruction(reverb.state())) << "block " << b;
    ASSERT_TRUE(block.allFinite()) << "block " << b;
  }
}

// Hours of silence after a loud burst leave no subnormal value anywhere in
// the engine state, whatever the host's flush-to-zero flags: the guard keeps
// feeding the network tiny normal values. (The cost is measured by
// denormal_report, not here.)
TEST(Denormals, SilenceAfterABurstLeavesNoSubnormalState) {
  for (bool hostFlushes : {false, true})
    for (float rate : {44100.0f, 192000.0f}) {
      const hardening::FloatControl control = hardening::readFloatControl();
      if (hostFlushes) hardening::writeFloatControl(hardening::withFlushToZero(control));
      Reverb reverb(0x2468ACE1u, 0x1357BDF1u);
      Noise noise(11);
      Block<float> burst(48000, noise, 1.0f);
      process(reverb, burst, kDefaultValues, rate);
      Block<float> silence(4096, noise, 0.0f);
      for (int b = 0; b < 300; ++b) {  // 28 s at 44.1 kHz
        process(reverb, silence, kDefaultValues, rate);
        if (b % 50 == 49) {
          EXPECT_EQ(subnormalsIn(reverb.state()), 0) << rate << " block " << b;
        }
      }
      hardening::writeFloatControl(control);
    }
}

// Two minutes of a session at 192 kHz; the hour-long form is `make soak`.
TEST(Soak, ShortSessionStaysFiniteBoundedAndFlat) {
  SoakRun run{120.0};
  const SoakResult r = runSoak(run);
  EXPECT_EQ(r.nonFinite, 0u);
  EXPECT_LT(r.peak, kSoakPeakBound);
  EXPECT_EQ(r.heapGrowthBytes, 0);
  EXPECT_LE(r.residentGrowthKb, kSoakResidentSlackKb);
  EXPECT_GT(r.doubleBlocks, 0u);
  EXPECT_GT(r.chunkRoundTrips, 0u);
}

}  // namespace
}  // namespace vantorelle::hardening
