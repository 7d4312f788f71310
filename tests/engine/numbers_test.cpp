// The engine's concrete numbers: generator, per-block working values, the
// host-rate table, truncation and the dither of zeros.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/parameter_table.h"
#include "engine/block_settings.h"
#include "engine/generator.h"
#include "engine/reverb_state.h"

namespace vantorelle {
namespace {

// Pins the engine's small numeric functions to exact results, many of them down to the last bit.
// The generator tests come first, then the dither, which is checked against a slow literal form
// over chosen and random samples, then truncation to int32. The remaining tests feed parameter
// values through computeBlockSettings and check the counts, gains and phase step that a block
// would work with, including values outside the normal range. Expected numbers are written out
// rather than computed by the code under test, except where a second formula serves as the check.
TEST(Generator, RunsTheXorshiftSequenceFromOne) {
  const uint32_t expected[] = {270369u, 67634689u, 2647435461u, 307599695u};
  uint32_t x = 1;
  for (uint32_t want : expected) EXPECT_EQ(x = xorshiftStep(x), want);
}

TEST(Generator, RightSkipsWhenStatesLieWithinTwoToTheThirty) {
  // Distance is taken the shorter way round the 32-bit circle, and the limit itself does not count
  // as close. For 0xFFFFFFF0 and 0x10 the plain difference is 0xFFFFFFE0, yet the states are only
  // 0x20 apart. The pairs near the limit appear in both orders because it must not matter which
  // state is ahead.
  struct Case {
    uint32_t left, right;
    bool close;
  } cases[] = {
      {5u, 5u, true},
      {0x40000000u + 7u, 7u, false},          // exactly 2^30 apart
      {7u, 0x40000000u + 7u, false},
      {0x3FFFFFFFu + 7u, 7u, true},           // 2^30 - 1 apart
      {7u, 0x3FFFFFFFu + 7u, true},
      {0xFFFFFFF0u, 0x10u, true},             // across the wrap
      {0x80000000u, 0u, false},
  };
  for (const Case& c : cases) EXPECT_EQ(generatorsClose(c.left, c.right), c.close) << c.left << " " << c.right;

  // Equal states after the right step: the right generator takes one more.
  uint32_t l = 1u, r = 1u;
  // Both states step from 1 to 270369, which makes them equal, so the right one steps again to
  // 67634689, the second value of the sequence above.
  advanceGenerators(l, r);
  EXPECT_EQ(l, 270369u);
  EXPECT_EQ(r, 67634689u);
}

// The dither as written with frexp and pow, for comparison.
float literalDither(float x, uint32_t state) {
  int e = 0;
  std::frexp(static_cast<double>(x), &e);
  double d = static_cast<double>(state) - 2147483647.0;
  d = d * 3.553e-44;
  // The noise scales with the sample's exponent and stays far below half a float step, so the
  // final rounding gives a nonzero sample back unchanged. Zero has exponent 0 and nothing to round
  // to: at state 0xFFFFFFFF it becomes about 2^62 * 2^31 * 3.553e-44, or 3.52e-16.
  const double noise = std::pow(2.0, e + 62) * d;
  return static_cast<float>(static_cast<double>(x) + noise);
}

TEST(Dither, ChangesOnlyExactZerosAndMatchesTheFrexpPowForm) {
  const float samples[] = {0.0f, -0.0f, 1e-45f, -1e-45f, FLT_MIN, 3e-39f, 1e-20f, 0.5f, -3.0f,
                           1.0f, 1e30f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY};
  const uint32_t states[] = {1u, 2147483647u, 2147483648u, 0xFFFFFFFFu, 16386u, 0x9E3779B9u};
  for (float x : samples) {
    for (uint32_t s : states) {
      const float fast = ditherSample(x, s), literal = literalDither(x, s);
      EXPECT_EQ(std::memcmp(&fast, &literal, sizeof fast), 0) << x << " state " << s;
      if (x != 0.0f) {
        EXPECT_EQ(std::memcmp(&fast, &x, sizeof x), 0) << x;
      }
    }
  }
  EXPECT_TRUE(std::isnan(ditherSample(NAN, 12345u)));
  // This is the one state whose offset is zero, so here a zero sample stays zero.
  EXPECT_EQ(ditherSample(0.0f, 2147483647u), 0.0f);
  EXPECT_LE(std::fabs(ditherSample(0.0f, 0xFFFFFFFFu)), 3.53e-16f);
  EXPECT_LE(std::fabs(ditherSample(0.0f, 1u)), 3.53e-16f);

  uint64_t bits;
  std::memcpy(&bits, &kDitherScale, sizeof bits);
  // Compares stored bits because an error in the scale's last place could vanish when results are
  // rounded to float.
  EXPECT_EQ(bits, 0x36E95AE4E6CDEE19u);
}

TEST(Dither, FastFormAgreesOnRandomSamples) {
  uint32_t x = 0x12345678u, s = 99u;
  for (int i = 0; i < 200000; ++i) {
    x = xorshiftStep(x);
    s = xorshiftStep(s);
    float v;
    // Reinterpreting generator output as a float reaches subnormals, infinities and the whole
    // exponent range, which a uniform distribution would hardly touch. NaNs are skipped because
    // their payload bits need not agree between the two forms.
    std::memcpy(&v, &x, sizeof v);
    if (std::isnan(v)) continue;
    const float fast = ditherSample(v, s), literal = literalDither(v, s);
    ASSERT_EQ(std::memcmp(&fast, &literal, sizeof fast), 0) << v;
  }
}

TEST(Truncation, IsDefinedForEveryDouble) {
  // A plain cast is undefined in C++ for NaN and for values beyond int32, so the function must
  // settle them: NaN gives 0 and the rest saturate. -2147483648.5 is still in range, since
  // dropping its fraction gives the minimum.
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {NAN, 0},
      {1.9, 1},
      {-1.9, -1},
      {2147483647.0, 2147483647},
      {2147483648.0, 2147483647},
      {INFINITY, 2147483647},
      {-2147483648.5, std::numeric_limits<int32_t>::min()},
      {-2147483649.0, std::numeric_limits<int32_t>::min()},
      {-INFINITY, std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(truncateToInt32(c.in), c.out) << c.in;
}

ParameterValues withRt60(float rt60) {
  ParameterValues p = kDefaultValues;
  p.rt60 = rt60;
  return p;
}

TEST(BlockSettings, FeedbackGainPerRt60Step) {
  // The gain falls by 0.003125 per step from 1/16, so step 3 is 0.0625 - 0.009375 = 0.053125. The
  // last entry is in hex because it lies one float step below 0.034375f.
  const float expected[10] = {0.0625f, 0.059375f, 0.05625f, 0.053125f, 0.05f,
                              0.046875f, 0.04375f, 0.040625f, 0.0375f, 0x1.199998p-5f};
  for (int n = 0; n < 10; ++n) {
    // Step n begins at about n / 9.99.
    const float rt60 = static_cast<float>((n + 0.5) / 9.99);
    EXPECT_EQ(rt60Step(rt60), n);
    EXPECT_EQ(computeBlockSettings(withRt60(rt60), 48000.0f).feedbackGain, expected[n]) << n;
  }
  // 0.1 * 9.99 is 0.999 and still step 0, while 0.11 gives 1.0989 and step 1. Full scale gives
  // 9.99, so there is no eleventh step.
  EXPECT_EQ(rt60Step(0.1f), 0);
  EXPECT_EQ(rt60Step(0.11f), 1);
  EXPECT_EQ(rt60Step(1.0f), 9);
}

TEST(BlockSettings, WorkingValuesAtTheDefaults) {
  const BlockSettings s = computeBlockSettings(kDefaultValues, 44100.0f);
  EXPECT_EQ(s.feedbackGain, 0.04375f);
  for (float g : s.diffuserGain) EXPECT_EQ(g, 0.04375f);
  EXPECT_EQ(s.furnishThreshold, 1);
  EXPECT_EQ(s.solidCount, 3);
  EXPECT_EQ(s.reflectCount, 3);
  EXPECT_EQ(s.predelayLength, 1194);
  EXPECT_EQ(s.distanceWhole, 0);
  EXPECT_EQ(s.distanceFraction, 0.0f);
  EXPECT_EQ(s.wetGain, 0.5f);
}

// Host samples per internal step: the smallest N whose N float additions of
// the step exceed 0.9999999.
int hostSamplesPerStep(float step) {
  // The sum is kept in float, as rounding is part of what is counted. A step of 0.99997914 misses
  // the limit on the first addition and passes it on the second, which is why 48001 Hz already
  // needs two host samples.
  float phase = 0.0f;
  int n = 0;
  do {
    phase += step;
    ++n;
  } while (!(static_cast<double>(phase) > 0.9999999));
  return n;
}

TEST(BlockSettings, HostRateTable) {
  struct Case {
    float rate, step;
    int perStep;
  } cases[] = {
      {44100.0f, 1.0884354f, 1}, {48000.0f, 1.0f, 1},      {48001.0f, 0.99997914f, 2},
      {88200.0f, 0.5442177f, 2}, {96000.0f, 0.5f, 2},      {176400.0f, 0.27210885f, 4},
      {192000.0f, 0.25f, 4},
  };
  for (const Case& c : cases) {
    const float step = computeBlockSettings(kDefaultValues, c.rate).subPhaseStep;
    EXPECT_FLOAT_EQ(step, c.step) << c.rate;
    EXPECT_EQ(hostSamplesPerStep(step), c.perStep) << c.rate;
  }
  EXPECT_EQ(computeBlockSettings(kDefaultValues, 48000.0f).subPhaseStep, 1.0f);
}

TEST(BlockSettings, ValuesOutsideTheRangeGiveDefinedCounts) {
  ParameterValues p = kDefaultValues;
  p.predelay = 1.2f;                                   // 76.8 squared
  p.furnish = -INFINITY;
  p.solidWall = NAN;
  p.reflectWall = 7.0f;
  p.distance = 2.0f;
  BlockSettings s = computeBlockSettings(p, 48000.0f);
  // 76.8 squared is about 5898, so the length is expected to stop at the maximum.
  EXPECT_EQ(s.predelayLength, kPredelayMaxLength);
  EXPECT_GT(s.furnishThreshold, 4);                    // every line plain
  EXPECT_EQ(s.solidCount, 0);
  EXPECT_EQ(s.reflectCount, 34);                       // treats nothing
  EXPECT_EQ(s.distanceWhole, 211);                     // runs no stage

  p = kDefaultValues;
  p.predelay = 1.0f;
  p.distance = 1.0f;
  s = computeBlockSettings(p, 48000.0f);
  EXPECT_EQ(s.predelayLength, 4096);
  // The results fit 52.9984 times the square of the distance, split into whole part and fraction:
  // 0.5 gives 13.2496, hence 13 stages and 0.2496.
  EXPECT_EQ(s.distanceWhole, 52);
  EXPECT_NEAR(s.distanceFraction, 0.9984, 1e-4);
  p.distance = 0.5f;
  s = computeBlockSettings(p, 48000.0f);
  EXPECT_EQ(s.distanceWhole, 13);
  EXPECT_NEAR(s.distanceFraction, 0.2496, 1e-4);
}

TEST(BlockSettings, UnityLoopGainTamesOnlyElementsTheSolidWallAloneTreats) {
  // The solid wall lifts the highest frequencies by 48/47, and this gain is 0.0625 * 47/48, so the
  // product is back at the 0.0625 of RT60 step 0.
  EXPECT_EQ(kUnityLoopSolidGain, 0.061197917f);
  struct Case {
    float rt60, solid, reflect;
    bool tamed[4];
  } cases[] = {
      {0.0f, 0.0f, 1.0f, {true, true, true, true}},     // solid treats all, reflect none
      {0.0f, 0.75f, 1.0f, {false, false, false, true}},
      {0.0f, 0.0f, 0.5f, {true, true, false, false}},   // reflect treats 2, 3
      {0.0f, 0.0f, 0.0f, {false, false, false, false}},
      {0.0f, 1.0f, 1.0f, {false, false, false, false}}, // sustains by design
      {0.0f, 0.0f, -1.0f, {true, true, true, true}},    // reflect count out of range
      {0.5f, 0.0f, 1.0f, {false, false, false, false}}, // only at step 0
  };
  for (const Case& c : cases) {
    ParameterValues p = kDefaultValues;
    p.rt60 = c.rt60;
    p.solidWall = c.solid;
    p.reflectWall = c.reflect;
    const BlockSettings s = computeBlockSettings(p, 48000.0f);
    // An element is tamed only if its index has reached the solid count but not the reflect count.
    // Solid 0.75 gives count 3, so with reflect at 1.0 only element 3 qualifies.
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(s.diffuserGain[k], c.tamed[k] ? kUnityLoopSolidGain : s.feedbackGain)
          << c.rt60 << " " << c.solid << " " << c.reflect << " element " << k;
  }
}

}  // namespace
}  // namespace vantorelle
