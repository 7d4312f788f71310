// The engine as a whole, driven the way the plug-in drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/parameter_table.h"
#include "engine/generator.h"
#include "engine/reverb.h"
#include "testing/hardening/host_float_control.h"

namespace vantorelle {
namespace {

// Feeds seeded noise blocks to a Reverb through its float and double entry points and checks both
// the output and the state left behind. Several tests run two instances with equal seeds side by
// side, so any difference must come from the one thing varied: buffer layout, sample type or
// floating-point mode. Others replay the random generators in local variables, one advance per
// host sample, and compare them with the engine's. With the mix fully dry the output is the input
// delayed by one step, which makes the input guard visible.
constexpr uint32_t kSeedL = 4000000000u, kSeedR = 3000000000u;

template <typename Sample>
struct Block {
  // Outputs start at 7, a value that noise of the default amplitude cannot produce, so a sample
  // the engine did not write stands out.
  std::vector<Sample> inL, inR, outL, outR;
  explicit Block(size_t n, uint32_t noiseSeed = 1, double amplitude = 0.5)
      : inL(n), inR(n), outL(n, Sample(7)), outR(n, Sample(7)) {
    std::mt19937 rng(noiseSeed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    // Draws are made in double and then narrowed, so a float block and a double block with one
    // seed hold the same noise apart from rounding.
    for (size_t i = 0; i < n; ++i) inL[i] = static_cast<Sample>(u(rng)), inR[i] = static_cast<Sample>(u(rng));
  }
};

// The count is passed apart from the buffer size so that a test can ask for zero or negative
// samples while the buffers stay valid.
void process(Reverb& r, Block<float>& b, const ParameterValues& p, float rate, int32_t count) {
  r.processReplacing(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), count, p, rate);
}
void process(Reverb& r, Block<double>& b, const ParameterValues& p, float rate, int32_t count) {
  r.processDoubleReplacing(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), count, p, rate);
}
template <typename Sample>
void process(Reverb& r, Block<Sample>& b, const ParameterValues& p, float rate) {
  process(r, b, p, rate, static_cast<int32_t>(b.inL.size()));
}

// Stricter than == on floats, as it tells 0.0 from -0.0.
bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

std::unique_ptr<Reverb> makeReverb() { return std::make_unique<Reverb>(kSeedL, kSeedR); }

template <typename Sample>
class BothPaths : public testing::Test {};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(BothPaths, SampleTypes);

TYPED_TEST(BothPaths, CountOfZeroOrLessChangesNothing) {
  auto r = makeReverb();
  Block<TypeParam> warm(300);
  process(*r, warm, kDefaultValues, 44100.0f);
  const ReverbState before = r->state();
  for (int32_t count : {0, -1, -512}) {
    Block<TypeParam> b(16);
    // The rate differs from the warm-up's on purpose: a call without samples must not take over
    // the new rate or reset anything because of it.
    process(*r, b, kDefaultValues, 96000.0f, count);
    for (TypeParam v : b.outL) EXPECT_EQ(v, TypeParam(7));
    EXPECT_TRUE(sameBits(&before, &r->state(), sizeof before)) << count;
  }
}

TYPED_TEST(BothPaths, InPlaceEqualsSeparateBuffers) {
  auto separate = makeReverb(), inPlace = makeReverb();
  ParameterValues p = kDefaultValues;
  p.distance = 0.6f;
  for (int block = 0; block < 20; ++block) {
    // At 96 kHz an internal step spans two host samples, so an odd length of 257 ends every other
    // block halfway through a step and the next block must carry on from there.
    Block<TypeParam> a(257, block), b(257, block);
    process(*separate, a, p, 96000.0f);
    // A zero count with null buffers must return without touching them, and must not disturb the
    // comparison that follows.
    inPlace->processReplacing(nullptr, nullptr, nullptr, nullptr, 0, p, 96000.0f);
    if constexpr (std::is_same_v<TypeParam, float>)
      inPlace->processReplacing(b.inL.data(), b.inR.data(), b.inL.data(), b.inR.data(), 257, p, 96000.0f);
    else
      inPlace->processDoubleReplacing(b.inL.data(), b.inR.data(), b.inL.data(), b.inR.data(), 257, p, 96000.0f);
    ASSERT_TRUE(sameBits(a.outL.data(), b.inL.data(), 257 * sizeof(TypeParam)));
    ASSERT_TRUE(sameBits(a.outR.data(), b.inR.data(), 257 * sizeof(TypeParam)));
  }
}

// Internal steps are visible as advances of the shared line position.
TYPED_TEST(BothPaths, InternalStepsFollowTheHostRate) {
  struct Case {
    float rate;
    int perStep;
  } cases[] = {{44100.0f, 1}, {48000.0f, 1}, {48001.0f, 2}, {96000.0f, 2}, {192000.0f, 4}};
  for (const Case& c : cases) {
    auto r = makeReverb();
    Block<TypeParam> b(1);
    for (int n = 1; n <= 40; ++n) {
      // Blocks of one sample let the position be read around each host sample. At 48001 Hz it
      // should move on samples 2, 4, 6 and so on.
      const int32_t before = r->state().pos5;
      process(*r, b, kDefaultValues, c.rate);
      EXPECT_EQ(r->state().pos5 != before, n % c.perStep == 0) << c.rate << " sample " << n;
      const ReverbState& st = r->state();
      // On odd samples at 96 kHz the phase stands at one half, so the output lies midway between
      // the last two internal outputs. The comparison is exact, so the order of operations
      // matters.
      const float midway = ((st.outL - st.lastOutL) * 0.5f) + st.lastOutL;
      if (c.rate == 96000.0f && n % 2 == 1 && midway != 0.0f) {  // zeros are dithered
        EXPECT_EQ(static_cast<float>(b.outL[0]), midway);
      }
    }
  }
}

TYPED_TEST(BothPaths, GeneratorsStepOncePerHostSampleWhicheverPath) {
  auto r = makeReverb();
  uint32_t left = kSeedL, right = kSeedR;
  for (int block = 0; block < 30; ++block) {
    // Lengths grow from 1 to 204 and the sample type alternates, so one continuous generator
    // sequence has to survive both changes. The generators advance per host sample even though at
    // 96 kHz the network steps only on every second one.
    const size_t n = 1 + block * 7;
    if (block % 2) {
      Block<float> b(n);
      process(*r, b, kDefaultValues, 96000.0f);
    } else {
      Block<double> b(n);
      process(*r, b, kDefaultValues, 96000.0f);
    }
    for (size_t i = 0; i < n; ++i) advanceGenerators(left, right);
    ASSERT_EQ(r->state().rngL, left);
    ASSERT_EQ(r->state().rngR, right);
  }
}

TEST(Reverb, DoublePathOutputsFloatsAndTrailsByOneStep) {
  auto r = makeReverb();
  ParameterValues p = kDefaultValues;
  p.dryWet = 0.0f;
  Block<double> b(1000);
  b.inL[500] = 1e-30;  // replaced by the unrounded guard value
  process(*r, b, p, 48000.0f);
  // The double path adds no dither, so the silent first step comes out as exact zero.
  EXPECT_EQ(b.outL[0], 0.0);
  EXPECT_EQ(b.outR[0], 0.0);
  EXPECT_GT(b.outL[501], 0.0);
  EXPECT_LT(b.outL[501], 5.07e-8);
  // The tiny input was swapped for a guard value the test cannot predict, so the observed output
  // is put in its place and the loop below can cover this sample too.
  b.inL[500] = b.outL[501];
  for (size_t i = 1; i < b.inL.size(); ++i) {
    // The round trip through float is needed because the double path delivers only float
    // precision.
    ASSERT_EQ(b.outL[i], static_cast<double>(static_cast<float>(b.inL[i - 1])));
    ASSERT_EQ(b.outR[i], static_cast<double>(static_cast<float>(b.inR[i - 1])));
  }
}

TEST(Reverb, GuardReplacesOnlyMagnitudesBelowTheThreshold) {
  auto r = makeReverb();
  ParameterValues p = kDefaultValues;
  p.dryWet = 0.0f;
  Block<double> b(4);
  // The threshold itself passes unchanged, while the next double towards zero is replaced. Because
  // of the one-step delay the last input never reaches the output.
  b.inL = {1.18e-23, std::nextafter(1.18e-23, 0.0), -0.0, 0.0};
  b.inR = {-1.18e-23, -std::nextafter(1.18e-23, 0.0), 0.0, 0.0};
  process(*r, b, p, 48000.0f);
  EXPECT_EQ(b.outL[1], static_cast<double>(static_cast<float>(1.18e-23)));
  EXPECT_EQ(b.outR[1], static_cast<double>(static_cast<float>(-1.18e-23)));
  for (int i = 2; i < 4; ++i) {
    EXPECT_GT(b.outL[i], 0.0);
    EXPECT_LT(b.outL[i], 5.07e-8);
  }
  EXPECT_NE(b.outL[2], b.outL[3]);  // consecutive replacements differ
}

TEST(Reverb, SinglePathStartsWithDitheredZeros) {
  auto r = makeReverb();
  Block<float> b(4);
  process(*r, b, kDefaultValues, 48000.0f);
  uint32_t left = kSeedL, right = kSeedR;
  // The generators move before the first sample is dithered, so the noise belongs to the second
  // state, not to the seed.
  advanceGenerators(left, right);
  EXPECT_EQ(b.outL[0], static_cast<float>(ditherNoiseAtZero(left)));
  EXPECT_EQ(b.outR[0], static_cast<float>(ditherNoiseAtZero(right)));
  EXPECT_NE(b.outL[0], 0.0f);
  EXPECT_LT(std::fabs(b.outL[0]), 3.53e-16f);
}

TEST(Reverb, BothPathsAgreeOnFullyWetFloatInput) {
  auto single = makeReverb(), twin = makeReverb();
  ParameterValues p = kDefaultValues;
  p.dryWet = 1.0f;
  for (int block = 0; block < 10; ++block) {
    Block<float> f(512, block);
    Block<double> d(512, block);
    // The double block takes over the float values exactly, since its own draws would carry extra
    // precision and make the inputs differ.
    for (size_t i = 0; i < 512; ++i) d.inL[i] = f.inL[i], d.inR[i] = f.inR[i];
    process(*single, f, p, 44100.0f);
    process(*twin, d, p, 44100.0f);
    for (size_t i = 0; i < 512; ++i) {
      // Where the interpolated sample is exactly zero only the single path dithers.
      if (d.outL[i] != 0.0) {
        ASSERT_EQ(f.outL[i], d.outL[i]);
      }
      if (d.outR[i] != 0.0) {
        ASSERT_EQ(f.outR[i], d.outR[i]);
      }
    }
  }
}

// Hosts may leave flush-to-zero, denormals-are-zero, default NaNs or another
// rounding mode on their processing thread; the output must not change, and
// the host's state must come back.
TEST(Reverb, IgnoresAndRestoresTheHostsFloatingPointState) {
  using namespace vantorelle::hardening;
  const FloatControl hostile = withHostileSettings(readFloatControl());
  for (float rate : {44100.0f, 192000.0f}) {
    auto plain = makeReverb(), hostileHost = makeReverb();
    ParameterValues p = kDefaultValues;
    p.distance = 0.7f;
    p.rt60 = 0.33f;
    for (int block = 0; block < 40; ++block) {
      // Inputs within 1e-37 include subnormal floats, which flush-to-zero or denormals-are-zero
      // would change; the later blocks are pure zeros.
      Block<float> a(333, block, block < 20 ? 1e-37 : 0.0), b = a;
      Block<double> c(333, block), d = c;
      process(*plain, a, p, rate);
      process(*plain, c, p, rate);
      const FloatControl saved = readFloatControl();
      writeFloatControl(hostile);
      process(*hostileHost, b, p, rate);
      process(*hostileHost, d, p, rate);
      const FloatControl after = readFloatControl();
      // The test's own mode returns before anything is compared, so the checks do not run under
      // the hostile settings.
      writeFloatControl(saved);
      ASSERT_EQ(after, hostile);
      ASSERT_TRUE(sameBits(a.outL.data(), b.outL.data(), 333 * sizeof(float))) << rate << " " << block;
      ASSERT_TRUE(sameBits(c.outR.data(), d.outR.data(), 333 * sizeof(double))) << rate << " " << block;
    }
    ASSERT_TRUE(sameBits(&plain->state(), &hostileHost->state(), sizeof(ReverbState)));
  }
}

TEST(Reverb, NonFiniteInputIsClearedAtTheEndOfItsBlock) {
  // 1e300 is finite as a double but overflows to infinity as a float, so it belongs with the
  // others.
  for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e300}) {
    auto r = makeReverb();
    Block<double> noise(4800);
    process(*r, noise, kDefaultValues, 48000.0f);
    Block<double> poisoned(64);
    poisoned.inL[10] = bad;
    process(*r, poisoned, kDefaultValues, 48000.0f);
    const ReverbState& st = r->state();
    EXPECT_EQ(st.pos7, 1) << bad;  // back to the construction values...
    EXPECT_EQ(st.outL, 0.0f);
    uint32_t left = kSeedL, right = kSeedR;
    // Both earlier blocks count in full: the reset neither rewinds the generators nor skips any of
    // their steps.
    for (int i = 0; i < 4800 + 64; ++i) advanceGenerators(left, right);
    EXPECT_EQ(st.rngL, left);  // ...except the generators
    EXPECT_EQ(st.rngR, right);
    // Fresh noise after the reset shows that nothing non-finite is still circulating in the lines.
    Block<double> clean(4800, 9);
    process(*r, clean, kDefaultValues, 48000.0f);
    for (size_t i = 0; i < clean.outL.size(); ++i) ASSERT_TRUE(std::isfinite(clean.outL[i]) && std::isfinite(clean.outR[i]));
  }
}

// At the longest RT60 step the loop gain is 1: the solid wall's treble lift
// must not make the tail grow where the averaging does not tame it.
TEST(Reverb, UnityLoopGainWithSolidWallAloneStaysBounded) {
  auto r = makeReverb();
  ParameterValues p = kDefaultValues;
  p.rt60 = 0.0f;
  p.solidWall = 0.0f;
  p.reflectWall = 1.0f;
  p.dryWet = 1.0f;
  // Without the mend the tail grows about 2.5 times a second; a lossless loop
  // fed with noise grows only like the square root of time.
  float peak[4] = {};
  for (int block = 0; block < 400; ++block) {
    Block<float> b(4800, block);
    process(*r, b, p, 48000.0f);
    // 400 blocks of 4800 samples are 40 seconds, split into four windows of ten seconds with one
    // peak each.
    for (float v : b.outL) peak[block / 100] = std::max(peak[block / 100], std::fabs(v));
  }
  EXPECT_TRUE(std::isfinite(peak[3]));
  // Between the end of the second window and the end of the fourth, time doubles from 20 to 40
  // seconds. Square-root growth gives a factor of about 1.41, which passes, while growth of 2.5
  // times a second would overshoot by far.
  EXPECT_LT(peak[3], 2.0f * peak[1]);
}

}  // namespace
}  // namespace vantorelle
