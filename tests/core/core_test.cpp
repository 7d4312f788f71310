// The format-free plug-in core: what every format's shell reads from it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/display_text.h"
#include "core/parameter_table.h"
#include "core/state_chunk.h"
#include "engine/reverb.h"

using namespace vantorelle;

namespace {

// The buffer has one byte more than kDisplayLength because the formatters write a terminating zero
// at index kDisplayLength when the text fills the limit.
std::string display(int32_t index, float value) {
  char text[kDisplayLength + 1];
  formatParameterDisplay(index, value, text);
  return text;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A buffer filled with a canary byte, to see exactly which bytes were written.
struct Buffer {
  // Must stay larger than the highest limit used plus one, so that canary bytes remain to check:
  // the limit of 24 below touches indexes 0 to 24 and leaves 25 to 31.
  char bytes[32];
  Buffer() { std::memset(bytes, '#', sizeof bytes); }
  // The text, zeros up to and including the limit, the canary after it.
  bool holds(const std::string& text, int limit) const {
    for (int i = 0; i < static_cast<int>(sizeof bytes); ++i) {
      // For "abc" with limit 8, indexes 0 to 2 hold the text, 3 to 8 must be zero and 9 to 31 must
      // still be '#'. A write that stops at the first zero fails here just as one that runs too
      // far does.
      const char want = i < static_cast<int>(text.size()) ? text[i] : i <= limit ? 0 : '#';
      if (bytes[i] != want) return false;
    }
    return true;
  }
};

TEST(BoundedCopy, WritesLimitPlusOneBytes) {
  struct Case {
    const char* src;
    int limit;
    const char* expected;
  };
  // A source of exactly 8 characters still gets its zero at index 8, a longer one is cut to 8, and
  // limit 0 writes a single zero and no text.
  for (const Case& c : {Case{"abc", 8, "abc"}, Case{"", 8, ""}, Case{"abcdefgh", 8, "abcdefgh"},
                        Case{"abcdefghijkl", 8, "abcdefgh"}, Case{"Default", 24, "Default"},
                        Case{"abc", 0, ""}}) {
    Buffer b;
    boundedCopy(b.bytes, c.src, c.limit);
    EXPECT_TRUE(b.holds(c.expected, c.limit)) << c.src << " limit " << c.limit;
  }
}

TEST(DisplayText, IntegerFormat) {
  struct Case {
    int32_t value;
    int limit;
    const char* text;
  };
  // "Huge!" depends on the value, from 100000000 up, and not on the limit: 123456 with limit 4 is
  // simply cut to "1234". Negative numbers are cut as well, the sign taking one place, so
  // -12345678 loses its last digit.
  for (const Case& c : {Case{0, 8, "0"}, Case{6, 8, "6"}, Case{-4, 8, "-4"}, Case{1194, 8, "1194"},
                        Case{99999999, 8, "99999999"}, Case{100000000, 8, "Huge!"},
                        Case{std::numeric_limits<int32_t>::max(), 8, "Huge!"},
                        Case{-1234567, 8, "-1234567"}, Case{-12345678, 8, "-1234567"},
                        Case{std::numeric_limits<int32_t>::min(), 8, "-2147483"},
                        Case{123456, 4, "1234"}}) {
    Buffer b;
    formatInteger(c.value, b.bytes, c.limit);
    EXPECT_TRUE(b.holds(c.text, c.limit)) << c.value << " gave " << b.bytes;
  }
}

TEST(DisplayText, DecimalFormatCutsAndDoesNotRound) {
  struct Case {
    float value;
    const char* text;
  };
  // Cutting shows which side of the decimal a float lies on: 0.65f is about 0.64999998 and gives
  // "0.649999", while 0.1f is slightly above 0.1 and gives "0.100000". The point counts towards
  // the 8 characters, so 1234567 keeps it as the last one and 12345678 has no room for it.
  for (const Case& c : {
           Case{0.0f, "0.000000"},   Case{0.5f, "0.500000"},   Case{0.65f, "0.649999"},
           Case{0.7f, "0.699999"},   Case{1.0f, "1.000000"},   Case{-0.5f, "-0.50000"},
           Case{0.1f, "0.100000"},   Case{1e-9f, "0.000000"},  Case{-0.0f, "0.000000"},
           Case{9.75f, "9.750000"},  Case{12.5f, "12.50000"},  Case{-3.25f, "-3.25000"},
           Case{1234567.0f, "1234567."}, Case{12345678.0f, "12345678"},
           Case{-9999999.0f, "-9999999"}, Case{-10000000.0f, "Huge!"},
           Case{1e8f, "Huge!"},      Case{kInf, "Huge!"},      Case{-kInf, "Huge!"},
           Case{kNaN, "NaN"},        Case{-kNaN, "NaN"},
       }) {
    Buffer b;
    formatDecimal(c.value, b.bytes, kDisplayLength);
    EXPECT_TRUE(b.holds(c.text, kDisplayLength)) << c.value << " gave " << b.bytes;
  }
}

// Formats that show integers (LV2 ports, typed texts) rely on this: every
// integer k of a stepped parameter has a smallest value in 0..1 that runs
// as k, and the float just below it runs as k - 1.
TEST(ParameterSteps, EveryIntegerHasASmallestValueThatRunsAsIt) {
  for (const ParameterInfo& p : kParameters) {
    // Parameters without a step function have no integers to check.
    if (!p.step) continue;
    EXPECT_EQ(p.step(1.0f), p.maxStep) << p.name;
    for (int32_t k = 0; k <= p.maxStep; ++k) {
      const float v = smallestValueForStep(p.index, k);
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      ASSERT_EQ(p.step(v), k) << p.name << " step " << k;
      if (k > 0) {
        // The neighbouring float towards zero must already fall in the previous step, which pins v
        // to the exact boundary. Step 0 is left out because nothing in 0..1 lies below its value.
        ASSERT_EQ(p.step(std::nextafter(v, 0.0f)), k - 1) << p.name << " step " << k;
      }
      ASSERT_EQ(display(p.index, v), std::to_string(k));
    }
    // Steps outside the range are clamped to the nearest end.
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
  // Numbers out of range are accepted and clamped, even with more digits than a 64-bit integer
  // holds: "12" for kParamRT60 gives step 9. Malformed text, exponents, "nan", "inf" and an
  // unknown index are refused.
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
    // A marker outside 0..1, which shows that a refused text leaves the caller's value untouched.
    float value = -7.0f;
    EXPECT_EQ(parseParameterText(c.index, c.text, value), c.ok) << c.index << " '" << c.text << "'";
    EXPECT_EQ(value, c.ok ? c.value : -7.0f) << c.index << " '" << c.text << "'";
  }
}

TEST(ParameterText, EveryDisplayedTextReadsBackToTheSameDisplay) {
  for (const ParameterInfo& p : kParameters) {
    for (float v : {0.0f, 0.1f, 0.2004f, 0.54f, 0.65f, 0.75f, 0.999f, 1.0f}) {
      const std::string shown = display(p.index, v);
      float back = -1.0f;
      ASSERT_TRUE(parseParameterText(p.index, shown.c_str(), back)) << p.name << " " << shown;
      // The texts are compared, not the floats, since cutting loses digits: 0.65f shows
      // "0.649999", which reads back as the slightly smaller 0.64999902f and shows the same text
      // again.
      EXPECT_EQ(display(p.index, back), shown) << p.name;
    }
  }
}

TEST(StateChunk, EncodesBitPatternsAndDecodesClamped) {
  ParameterValues in = kDefaultValues;
  // Two values outside 0..1 and a negative zero: encoding must keep their bits, and only decoding
  // clamps.
  in.rt60 = 1.5f;
  in.furnish = -0.25f;
  in.distance = -0.0f;
  unsigned char chunk[kChunkSize];
  encodeChunk(in, chunk);
  uint32_t first;
  std::memcpy(&first, chunk, 4);
  // Assembling the bytes by shifts checks the little-endian layout whatever the machine's own
  // order: 1.5f is stored as 00 00 C0 3F. The top byte is cast first so that its shift stays
  // unsigned.
  EXPECT_EQ(chunk[0] | chunk[1] << 8 | chunk[2] << 16 | static_cast<uint32_t>(chunk[3]) << 24,
            0x3FC00000u);
  const ParameterValues out = decodeChunk(chunk);
  EXPECT_EQ(out.rt60, 1.0f);
  EXPECT_EQ(out.furnish, 0.0f);
  EXPECT_EQ(out.predelay, 0.54f);
  // Negative zero compares equal to zero, so only the sign bit shows that clamping left it alone.
  EXPECT_TRUE(std::signbit(out.distance));
}

// A reset instance plays exactly as a fresh one with the same seeds.
TEST(ReverbReset, PlaysLikeAFreshInstance) {
  const ParameterValues params = kDefaultValues;
  std::vector<float> in(2000), outA(2000), outB(2000), rightA(2000), rightB(2000);
  // 500 frames of sine, then 1500 of silence, so the comparison also covers what the reverb plays
  // after its input ends.
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * i) * (i < 500 ? 0.5f : 0.0f);
  Reverb used(4000000000u, 3000000000u);
  // This run only dirties the state; its output is overwritten by the run after the reset.
  used.processReplacing(in.data(), in.data(), outA.data(), rightA.data(), 2000, params, 96000.0f);
  used.reset();
  used.processReplacing(in.data(), in.data(), outA.data(), rightA.data(), 2000, params, 96000.0f);
  Reverb fresh(4000000000u, 3000000000u);
  fresh.processReplacing(in.data(), in.data(), outB.data(), rightB.data(), 2000, params, 96000.0f);
  EXPECT_EQ(std::memcmp(outA.data(), outB.data(), outA.size() * 4), 0);
  EXPECT_EQ(std::memcmp(rightA.data(), rightB.data(), rightA.size() * 4), 0);
  // Compares the whole state byte by byte, so a field that reset() misses is caught even if it has
  // not affected the output within these 2000 frames.
  EXPECT_EQ(std::memcmp(&used.state(), &fresh.state(), sizeof(ReverbState)), 0);
}

}  // namespace
