// Properties of the network's stages, each driven on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/parameter_table.h"
#include "engine/block_settings.h"
#include "engine/state_reset.h"
#include "engine/reference/householder.h"
#include "engine/reference/lines.h"
#include "engine/reference/mix_distance.h"
#include "engine/reference/predelay_diffusers.h"
#include "engine/reference/walls.h"

namespace vantorelle::reference {
namespace {

// A fresh engine state as construction leaves it.
struct StageFixture : testing::Test {
  std::unique_ptr<ReverbState> state = std::make_unique<ReverbState>();
  // Bound to the object that the pointer above owns, so the pointer must stay declared first and
  // must not be replaced during a test.
  ReverbState& st = *state;
  Lines lines;

  // Some tests call this again by hand to get back to a fresh state halfway. The lines are derived
  // from the state, so they are taken after the reset.
  void SetUp() override {
    resetToConstruction(st);
    lines = linesOf(st);
  }

  static BlockSettings settings(float furnish, float predelay) {
    ParameterValues p = kDefaultValues;
    p.furnish = furnish;
    p.predelay = predelay;
    return computeBlockSettings(p, 48000.0f);
  }

  // Runs the predelay and diffusers with zero feedback on a unit impulse and
  // records tapL[line] per internal step. One silent step first: the
  // predelay starts at position 1, beyond a length of 0.
  std::vector<float> diffuserResponse(const BlockSettings& s, int line, int steps) {
    runDiffusers(st, lines, 0.0f, 0.0f, s);
    std::vector<float> taps;
    for (int n = 0; n < steps; ++n) {
      runDiffusers(st, lines, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, s);
      // Both channels receive the same impulse, so their taps must agree and recording the left
      // one is enough.
      EXPECT_EQ(st.tapL[line], st.tapR[line]);
      taps.push_back(st.tapL[line]);
    }
    return taps;
  }
};

TEST_F(StageFixture, PlainDiffusersDelayByTheirRingLengthLessOne) {
  const BlockSettings s = settings(0.0f, 0.0f);  // all plain, no predelay
  const int delays[4] = {92, 350, 926, 93};
  for (int line = 0; line < 4; ++line) {
    // The previous pass leaves its impulse in the rings and the positions advanced, so each line
    // starts from a reset.
    SetUp();
    const std::vector<float> taps = diffuserResponse(s, line, 1000);
    for (int n = 0; n < 1000; ++n) EXPECT_EQ(taps[n], n == delays[line] ? 1.0f : 0.0f) << line << " " << n;
  }
}

TEST_F(StageFixture, DiffusingLineIsAnAllpassAroundItsDelay) {
  const std::vector<float> taps = diffuserResponse(settings(1.0f, 0.0f), 0, 400);
  for (int n = 0; n < 400; ++n) {
    float want = 0.0f;
    if (n == 0) want = 0.5f;
    // With a coefficient of 0.5 the first echo is 1 - 0.25 = 0.75, and each later one is the
    // previous times -0.5: -0.375 at 184, 0.1875 at 276. These values are exact in float, so
    // equality can be demanded.
    if (n > 0 && n % 92 == 0) want = 0.75f * std::pow(-0.5f, n / 92 - 1);
    EXPECT_EQ(taps[n], want) << n;
  }
}

TEST_F(StageFixture, DefaultFurnishDiffusesLinesOneToThree) {
  const BlockSettings s = settings(0.75f, 0.0f);
  runDiffusers(st, lines, 0.0f, 0.0f, s);
  runDiffusers(st, lines, 1.0f, 1.0f, s);
  EXPECT_EQ(st.tapL[0], 0.5f);
  EXPECT_EQ(st.tapL[1], 0.5f);
  EXPECT_EQ(st.tapL[2], 0.5f);
  EXPECT_EQ(st.tapL[3], 0.0f);
}

TEST_F(StageFixture, PredelayDelaysByItsLength) {
  ParameterValues p = kDefaultValues;
  p.furnish = 0.0f;
  p.predelay = 0.03f;  // (1.92)^2 = 3.69: three steps
  const BlockSettings s = computeBlockSettings(p, 48000.0f);
  ASSERT_EQ(s.predelayLength, 3);
  // Line 1's tap shows the predelay output 92 steps later.
  const std::vector<float> taps = diffuserResponse(s, 0, 200);
  for (int n = 0; n < 200; ++n) EXPECT_EQ(taps[n], n == 95 ? 1.0f : 0.0f) << n;
}

TEST(Householder, MixesTheDocumentedExamples) {
  struct Case {
    float in[4], out[4];
  } cases[] = {
      {{1, 0, 0, 0}, {1, -1, -1, -1}},
      {{0.25f, 0.25f, 0.25f, 0.25f}, {-0.5f, -0.5f, -0.5f, -0.5f}},
      {{1, -1, 1, -1}, {2, -2, 2, -2}},
  };
  for (const Case& c : cases) {
    float out[4], negatedSum;
    householder(c.in, negatedSum, out);
    // Each output is twice its tap minus the sum: four taps of 0.25 give 0.5 - 1 = -0.5. The sum
    // is spelled out in a fixed order because float addition rounds differently when regrouped.
    EXPECT_EQ(negatedSum, -(((c.in[1] + c.in[0]) + c.in[2]) + c.in[3]));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << i;
  }
}

// The C library's fmaf is exact on glibc, so it serves as the oracle here.
TEST(Householder, EqualsTheFusedMultiplyAddEverywhere) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> bits;
  std::vector<std::array<float, 4>> taps = {
      {{3.0e38f, 1.0f, 0.0f, 0.0f}},           // 2t overflows float, the result need not
      {{3.0e38f, 3.0e38f, -3.0e38f, -1e38f}},
      {{-3.4e38f, 1e-30f, 2.0f, 3.0f}},
      {{1.0f, 1e-8f, 1e-20f, 1e-38f}},        // wide exponent gaps
      {{1e-45f, -1e-45f, 3e-45f, 0.0f}},      // subnormal
      {{INFINITY, 1.0f, 0.0f, 0.0f}},
  };
  for (int i = 0; i < 100000; ++i) {
    std::array<float, 4> t;
    for (float& v : t) {
      const uint32_t b = bits(rng);
      std::memcpy(&v, &b, sizeof v);
      // NaN inputs are replaced, but infinities stay and can still yield NaN through infinity
      // minus infinity, which is why the check below accepts any pair of NaNs.
      if (std::isnan(v)) v = 1.0f;
    }
    taps.push_back(t);
  }
  for (const auto& t : taps) {
    float out[4], negatedSum;
    householder(t.data(), negatedSum, out);
    for (int i = 0; i < 4; ++i) {
      // fmaf rounds once, after the exact product and sum. With a tap of 3e38, doubling in float
      // first would overflow, although the result is again about 3e38.
      const float want = std::fmaf(t[i], 2.0f, negatedSum);
      ASSERT_TRUE(std::memcmp(&out[i], &want, sizeof want) == 0 || (std::isnan(out[i]) && std::isnan(want)))
          << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << " output " << i;
    }
  }
}

TEST(Householder, DoublesTheVectorsLength) {
  std::mt19937 rng(3);
  std::normal_distribution<float> normal;
  for (int i = 0; i < 1000; ++i) {
    float t[4], out[4], negatedSum;
    double in = 0, res = 0;
    for (float& v : t) v = normal(rng), in += double(v) * v;
    householder(t, negatedSum, out);
    for (float v : out) res += double(v) * v;
    // Doubling a tap and subtracting the sum keeps the vector's shape up to reflection and scales
    // it by 2: {1, 0, 0, 0} has length 1 and becomes {1, -1, -1, -1} with length 2. The tolerance
    // is relative to the input length.
    EXPECT_NEAR(std::sqrt(res), 2.0 * std::sqrt(in), 1e-5 * std::sqrt(in));
  }
}

struct WallFixture : StageFixture {
  BlockSettings walls(float solid, float reflect) {
    ParameterValues p = kDefaultValues;
    p.solidWall = solid;
    p.reflectWall = reflect;
    return computeBlockSettings(p, 48000.0f);
  }
  // Runs the walls on a feedback vector of four equal elements x and returns element k.
  float treat(const BlockSettings& s, float x, int k) {
    // The walls overwrite the feedback vector, so it is refilled on each call and only the wall
    // memories carry over from step to step.
    for (int i = 0; i < 4; ++i) st.feedbackL[i] = st.feedbackR[i] = x;
    runWalls(st, s);
    EXPECT_EQ(st.feedbackL[k], st.feedbackR[k]);
    return st.feedbackL[k];
  }
};

TEST_F(WallFixture, CountFourLeavesEverythingUntouched) {
  const BlockSettings s = walls(1.0f, 1.0f);
  for (int n = 0; n < 10; ++n) EXPECT_EQ(treat(s, 0.3f, n % 4), 0.3f);
  // The memories start at zero, so a sum of zero shows that an untreated element does not advance
  // its memory either.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(st.solidL[k] + st.reflectL[k], 0.0f);
}

TEST_F(WallFixture, AveragingOfAConstantApproachesItByHalves) {
  const BlockSettings s = walls(1.0f, 0.0f);
  const float expected[] = {0.5f, 0.75f, 0.875f, 0.9375f};
  // The output is the mean of the input and the previous output, starting from 0: (1 + 0) / 2 =
  // 0.5, then (1 + 0.5) / 2 = 0.75.
  for (float want : expected) EXPECT_EQ(treat(s, 1.0f, 0), want);
  SetUp();
  float y = 0;
  for (int n = 0; n < 100; ++n) y = treat(s, n % 2 ? -3.0f : 3.0f, 2);
  EXPECT_NEAR(std::fabs(y), 1.0f, 1e-6);  // a/3 for an alternating a
}

TEST_F(WallFixture, SolidWallShelvesFromSixteenSeventeenthsToFortyEightFortySevenths) {
  const BlockSettings s = walls(0.0f, 1.0f);
  float y = 0;
  // A constant is the lowest frequency and the alternating sign further down the highest; 200
  // steps let the memory settle to within the tolerance in both cases.
  for (int n = 0; n < 200; ++n) y = treat(s, 1.0f, 1);
  EXPECT_NEAR(y, 16.0f / 17.0f, 1e-6);
  EXPECT_NEAR(st.solidL[1], 32.0f / 17.0f, 1e-6);
  SetUp();
  for (int n = 0; n < 200; ++n) y = treat(s, n % 2 ? -1.0f : 1.0f, 3);
  EXPECT_NEAR(std::fabs(y), 48.0f / 47.0f, 1e-6);
}

TEST_F(WallFixture, CountsSelectTheirElementsAndMemoriesResume) {
  const BlockSettings three = walls(0.75f, 0.75f);  // element 3 only
  for (int n = 0; n < 5; ++n) treat(three, 1.0f, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(st.feedbackL[k], 1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(st.reflectL[k] + st.solidL[k], 0.0f);
  const float remembered = st.reflectL[3];
  EXPECT_NE(remembered, 0.0f);
  const BlockSettings none = walls(1.0f, 1.0f);
  for (int n = 0; n < 5; ++n) treat(none, 5.0f, 3);
  // Five steps with a different input while the wall is off must leave the memory as it was,
  // neither cleared nor updated.
  EXPECT_EQ(st.reflectL[3], remembered);
  const BlockSettings all = walls(0.0f, 0.0f);
  treat(all, 1.0f, 3);
  // The expected value uses the plain 1.0 although the solid wall treats element 3 as well, so the
  // averaging must take its input ahead of the shelf.
  EXPECT_EQ(st.reflectL[3], (1.0f + remembered) * 0.5f);  // resumed from its memory
}

struct MixFixture : StageFixture {
  BlockSettings mix(float dryWet, float distance) {
    ParameterValues p = kDefaultValues;
    p.dryWet = dryWet;
    p.distance = distance;
    return computeBlockSettings(p, 48000.0f);
  }
  float step(const BlockSettings& s, float input) {
    const float out = mixAndDistance(st.tapL, input, st.mixL, st.smoothL, st.distanceL, st.distanceFill, s);
    // Raised only after the step, because the step has to see the old mark to know which cells
    // still need filling. It never goes down, so it holds the largest length used so far.
    if (st.distanceFill < s.distanceWhole) st.distanceFill = s.distanceWhole;
    return out;
  }
};

TEST_F(MixFixture, DryWetSelectsInputOrScaledWetSum) {
  const float taps[4] = {0.5f, -0.25f, 2.0f, 1.0f};
  // Writing the taps directly leaves the diffusers out, so the sum is known: 0.5 - 0.25 + 2 + 1 =
  // 3.25.
  std::memcpy(st.tapL, taps, sizeof taps);
  EXPECT_EQ(step(mix(0.0f, 0.0f), 0.3f), 0.3f);
  EXPECT_EQ(step(mix(1.0f, 0.0f), 0.3f), 3.25f * 0.0625f);
  // The dry half is computed in double and the sum is narrowed once at the end; an all-float
  // expression could round differently.
  EXPECT_EQ(step(mix(0.5f, 0.0f), 0.3f), static_cast<float>(3.25f * 0.0625f * 0.5f + 0.3 * 0.5));
  EXPECT_EQ(st.distanceFill, 0);
}

TEST_F(MixFixture, ChainFillsOnceAndReusesCellsAfterShrinking) {
  const BlockSettings half = mix(0.0f, 0.5f), threeQuarters = mix(0.0f, 0.75f);
  ASSERT_EQ(half.distanceWhole, 13);
  ASSERT_EQ(threeQuarters.distanceWhole, 29);
  const float first = step(half, 0.8f);
  const float blend = (1.0f - half.distanceFraction) * 0.8f + st.smoothL * half.distanceFraction;
  EXPECT_EQ(first, blend);  // (b + b) / 2 = b through all 13 stages
  // The first fill runs to the end of the array rather than stopping at stage 13, so the unused
  // cells hold the blend too.
  for (float cell : st.distanceL) EXPECT_EQ(cell, blend);
  EXPECT_EQ(st.distanceFill, 13);

  step(half, 0.1f);
  step(threeQuarters, -0.6f);  // refills 13..51 with the current blend
  EXPECT_EQ(st.distanceFill, 29);
  // Cells past the 29 active stages keep the plain fill value, so they must equal one another.
  for (int j = 30; j < 52; ++j) EXPECT_EQ(st.distanceL[j], st.distanceL[51]);
  // These cells were last written by the 29-stage step and lie outside the 13-stage chain that
  // runs next.
  std::vector<float> kept(st.distanceL + 13, st.distanceL + 29);
  step(half, 0.4f);  // 13 stages: cells 13..28 stay
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), st.distanceL + 13));
  const float cell40 = st.distanceL[40];
  step(threeQuarters, 0.2f);  // no refill below the largest length used
  // Cell 40 is beyond the 29 stages, so only a refill could change it, and the mark already stands
  // at 29.
  EXPECT_EQ(st.distanceL[40], cell40);
}

}  // namespace
}  // namespace vantorelle::reference
