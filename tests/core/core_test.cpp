// The format-free plug-in core: what every format's shell reads from it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "core/state_chunk.h"
#include "engine/reverb.h"

using namespace vantorelle;

namespace {

// The buffer is one char longer than kDisplayLength, and the string ends at the first terminator,
// so the formatter has to write one within that room.
std::string display(int32_t index, float value) {
  char text[kDisplayLength + 1];
  formatParameterDisplay(index, value, text);
  return text;
}

// Formats that show integers (LV2 ports, typed texts) rely on this: every
// integer k of a stepped parameter has a smallest value in 0..1 that runs
// as k, and the float just below it runs as k - 1.
TEST(ParameterSteps, EveryIntegerHasASmallestValueThatRunsAsIt) {
  for (const ParameterInfo& p : kParameters) {
    // A parameter without a step function has no integers to check.
    if (!p.step) continue;
    EXPECT_EQ(p.step(1.0f), p.maxStep) << p.name;
    for (int32_t k = 0; k <= p.maxStep; ++k) {
      const float v = smallestValueForStep(p.index, k);
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      ASSERT_EQ(p.step(v), k) << p.name << " step " << k;
      // nextafter towards 0 gives the adjacent smaller float, so v is the exact edge of step k and
      // not just some value inside it. Step 0 has none beneath it.
      if (k > 0) {
        ASSERT_EQ(p.step(std::nextafter(v, 0.0f)), k - 1) << p.name << " step " << k;
      }
      ASSERT_EQ(display(p.index, v), std::to_string(k));
    }
    // Steps outside the range clamp to its ends.
    EXPECT_EQ(smallestValueForStep(p.index, -3), 0.0f);
    EXPECT_EQ(smallestValueForStep(p.index, p.maxStep + 1), smallestValueForStep(p.index, p.maxStep));
  }
}

TEST(ParameterText, ReadsWhatTheDisplaysWrite) {
  struct Case {
    int32_t index;
    const char* text;
    bool ok;
    float value;  // when ok
  };
  // Stepped parameters take a signed integer, blanks around it allowed, and clamp it: "12" for
  // RT60 ends at step 9, "-2" at 0, while "6.5" is refused. Continuous ones take plain decimals
  // clamped to 0..1, but no exponent, "nan" or "inf".
  const Case cases[] = {
      {kParamRT60, "6", true, smallestValueForStep(kParamRT60, 6)},
      {kParamRT60, " 9 ", true, smallestValueForStep(kParamRT60, 9)},
      {kParamRT60, "12", true, smallestValueForStep(kParamRT60, 9)},
      {kParamRT60, "-2", true, 0.0f},
      {kParamRT60, "99999999999999999999", true, smallestValueForStep(kParamRT60, 9)},
      {kParamRT60, "6.5", false, 0.0f},
      {kParamRT60, "", false, 0.0f},
      {kParamRT60, "six", false, 0.0f},
      {kParamPredelay, "1194", true, smallestValueForStep(kParamPredelay, 1194)},
      {kParamFurnish, "+3", true, smallestValueForStep(kParamFurnish, 3)},
      {kParamDryWet, "0.500000", true, 0.5f},
      {kParamDryWet, "0.649999", true, 0.64999902f},
      {kParamDryWet, ".25", true, 0.25f},
      {kParamDryWet, "1", true, 1.0f},
      {kParamDryWet, "1.5", true, 1.0f},
      {kParamDryWet, "-0.50000", true, 0.0f},
      {kParamDistance, "0.000000", true, 0.0f},
      {kParamDistance, "0.1234567890123456789", true, 0.12345679f},
      {kParamDistance, "nan", false, 0.0f},
      {kParamDistance, "inf", false, 0.0f},
      {kParamDistance, "0.5x", false, 0.0f},
      {kParamDistance, "1e-3", false, 0.0f},
      {kParamDistance, ".", false, 0.0f},
      {7, "1", false, 0.0f},
  };
  for (const Case& c : cases) {
    // No accepted text yields -7, so a refused one that still wrote to value fails the second
    // check.
    float value = -7.0f;
    EXPECT_EQ(parseParameterText(c.index, c.text, value), c.ok) << c.index << " '" << c.text << "'";
    EXPECT_EQ(value, c.ok ? c.value : -7.0f) << c.index << " '" << c.text << "'";
  }
}

// Displays are compared, not values: for a stepped parameter 0.1f shows as an integer, which
// parses to the smallest value of that step and need not be 0.1f.
TEST(ParameterText, EveryDisplayedTextReadsBackToTheSameDisplay) {
  for (const ParameterInfo& p : kParameters) {
    for (float v : {0.0f, 0.1f, 0.2004f, 0.54f, 0.65f, 0.75f, 0.999f, 1.0f}) {
      const std::string shown = display(p.index, v);
      float back = -1.0f;
      ASSERT_TRUE(parseParameterText(p.index, shown.c_str(), back)) << p.name << " " << shown;
      EXPECT_EQ(display(p.index, back), shown) << p.name;
    }
  }
}

TEST(StateChunk, EncodesBitPatternsAndDecodesClamped) {
  ParameterValues in;
  in.rt60 = 1.5f;
  in.furnish = -0.25f;
  in.distance = -0.0f;
  unsigned char chunk[kChunkSize];
  encodeChunk(in, chunk);
  uint32_t first;
  std::memcpy(&first, chunk, 4);
  // 1.5f is 0x3FC00000, stored lowest byte first as 00 00 C0 3F and without clamping. Shifts make
  // the check independent of the machine's byte order.
  EXPECT_EQ(chunk[0] | chunk[1] << 8 | chunk[2] << 16 | static_cast<uint32_t>(chunk[3]) << 24,
            0x3FC00000u);
  const ParameterValues out = decodeChunk(chunk);
  EXPECT_EQ(out.rt60, 1.0f);
  EXPECT_EQ(out.furnish, 0.0f);
  EXPECT_EQ(out.predelay, 0.54f);
  // -0.0f compares equal to 0.0f, so only the sign bit shows that decoding kept it.
  EXPECT_TRUE(std::signbit(out.distance));
}

// A reset instance plays exactly as a fresh one with the same seeds.
TEST(ReverbReset, PlaysLikeAFreshInstance) {
  const ParameterValues params;
  std::vector<float> in(2000), outA(2000), outB(2000), rightA(2000), rightB(2000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * i) * (i < 500 ? 0.5f : 0.0f);
  Reverb used(4000000000u, 3000000000u);
  // This run only dirties the state; the run after reset overwrites its output.
  used.processReplacing(in.data(), in.data(), outA.data(), rightA.data(), 2000, params, 96000.0f);
  used.reset();
  used.processReplacing(in.data(), in.data(), outA.data(), rightA.data(), 2000, params, 96000.0f);
  Reverb fresh(4000000000u, 3000000000u);
  fresh.processReplacing(in.data(), in.data(), outB.data(), rightB.data(), 2000, params, 96000.0f);
  EXPECT_EQ(std::memcmp(outA.data(), outB.data(), outA.size() * 4), 0);
  EXPECT_EQ(std::memcmp(rightA.data(), rightB.data(), rightA.size() * 4), 0);
  // Catches leftovers that have not reached the output within 2000 samples.
  EXPECT_EQ(std::memcmp(&used.state(), &fresh.state(), sizeof(ReverbState)), 0);
}

}  // namespace
