// The optimised engine against the straightforward one: long random runs of
// blocks (random sizes, rates, precisions, parameters in and out of range,
// inputs from silence over subnormals and the guard threshold to huge and
// non-finite values), every output sample and the whole state after every
// block bit for bit (any NaN matching any NaN). Each kernel path runs forced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "engine/generator.h"
#include "engine/kernel.h"
#include "engine/reverb.h"
#include "tests/engine/kernel_paths.h"

namespace {

using vantorelle::kDefaultValues;
using vantorelle::KernelPath;
using vantorelle::ParameterValues;
using vantorelle::ReverbState;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool sameFloatBits(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

template <typename Sample>
bool sameSample(Sample a, Sample b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Word by word; a word that is NaN as a float in both states matches.
// The integer members are compared exactly as well.
std::string stateDifference(const ReverbState& a, const ReverbState& b) {
  // The loop below reads four bytes per step, so a size that is not a multiple of 4 would make its
  // last read run past the end of the state.
  static_assert(sizeof(ReverbState) % 4 == 0);
  const auto* wa = reinterpret_cast<const unsigned char*>(&a);
  const auto* wb = reinterpret_cast<const unsigned char*>(&b);
  // This covers the whole object, padding included if there is any, and stops at the first word
  // that differs. An empty result means the states are equal.
  for (size_t off = 0; off < sizeof(ReverbState); off += 4) {
    float x, y;
    std::memcpy(&x, wa + off, 4);
    std::memcpy(&y, wb + off, 4);
    if (!sameFloatBits(x, y)) return "word at byte " + std::to_string(off);
  }
  // The word loop alone could miss these: the integers 0x7FC00000 and 0x7FC00001 both read as NaN
  // when taken as floats, and so would match there.
  if (a.rngL != b.rngL || a.rngR != b.rngR) return "generators";
  if (a.distanceFill != b.distanceFill || a.predelayPos != b.predelayPos) return "fill/predelay";
  return {};
}

// The parameters are the kernel path to force and the seed of the random run.
class Differential : public testing::TestWithParam<std::tuple<KernelPath, uint32_t>> {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the path is forced. The test body is then not run, but
    // TearDown still is.
    if (!vantorelle::kernelPathAvailable(std::get<0>(GetParam())))
      GTEST_SKIP() << "CPU lacks this kernel path";
    vantorelle::forceKernelPath(std::get<0>(GetParam()));
  }
  void TearDown() override { vantorelle::forceKernelPath(vantorelle::preferredKernelPath()); }
};

// All random choices of a run come from this one generator, so adding, dropping or reordering a
// draw changes everything after it. The standard leaves the distributions' algorithms to the
// library, so a seed need not give the same run on another toolchain.
struct RandomRun {
  std::mt19937 rng;
  explicit RandomRun(uint32_t seed) : rng(seed) {}

  // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap for 0.
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

  // One draw in ten comes from the odd table. A quarter of the others are multiples of 0.2 from 0
  // to 1, ends included, and the rest are spread evenly over that range.
  float parameter() {
    static const float odd[] = {-0.5f, 1.5f, 2.0f, -1e9f, 1e9f, kNaN, kInf, -kInf, 0.0f, 1.0f,
                                0.2004f, 0.8016f, 1.0f / 64, 0.9009f, 0.1001f};
    if (below(10) == 0) return odd[below(sizeof odd / sizeof odd[0])];
    if (below(4) == 0) return static_cast<float>(below(6)) / 5.0f;  // corners and steps
    return static_cast<float>(uniform(0.0, 1.0));
  }

  float rate() {
    static const float rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 48001, 47999,
                                  22050, 8000,  384000, 1e7f, 1e-30f, 3e38f, 100000};
    return rates[below(sizeof rates / sizeof rates[0])];
  }

  // One block in ten has a size from -4 to 0, one has 0 to 3 and one has 1000 to 3999 frames. The
  // other seven have 1 to 700.
  int32_t blockSize() {
    switch (below(10)) {
      case 0: return -static_cast<int32_t>(below(5));
      case 1: return static_cast<int32_t>(below(4));
      case 2: return static_cast<int32_t>(1000 + below(3000));
      default: return static_cast<int32_t>(1 + below(700));
    }
  }

  // One block's input generator: the kind is chosen per block.
  double input(int kind, double amplitude) {
    switch (kind) {
      case 0: return 0.0;
      case 1: return amplitude * uniform(-1.0, 1.0);
      case 2: {  // around the guard threshold, both sides
        const double t = 1.18e-23 * (1.0 + uniform(-1e-6, 1e-6));
        return below(2) ? t : -t;
      }
      // The magnitude lies between 2^-150 and 2^-130. As a float this is below the smallest normal
      // number, 2^-126, and the very lowest values can round to zero. As a double it is still a
      // normal number.
      case 3: return (below(2) ? 1.0 : -1.0) * std::ldexp(uniform(0.5, 1.0), -130 - int(below(20)));
      case 4: {  // huge, now and then non-finite
        // The 1e300 entries stay finite on the double path but are beyond float's range, so under
        // IEEE conversion they reach the float path as infinities.
        static const double huge[] = {1e30, -3e38, 3.4028234e38, 1e300, -1e300, 1.7e38};
        if (below(200) == 0) return below(2) ? std::numeric_limits<double>::infinity()
                                             : std::numeric_limits<double>::quiet_NaN();
        return huge[below(6)] * uniform(0.5, 1.0);
      }
      case 5: return amplitude * (below(2) ? 1.0 : -1.0) * 1e-20;
      // Kinds 6 and 7 both land here: plain noise in which about one sample in fifty is 10000
      // times larger.
      default: return amplitude * uniform(-1.0, 1.0) * (below(50) == 0 ? 1e4 : 1.0);
    }
  }
};

TEST_P(Differential, MatchesReferenceBitForBit) {
  RandomRun r(std::get<1>(GetParam()));
  // The largest sum is 16386 + 0x7ffffffe, which fits in 32 bits, so neither seed can wrap round
  // to 0.
  const uint32_t seedL = 16386 + r.below(0x7fffffff);
  const uint32_t seedR = 16386 + r.below(0x7fffffff);
  auto fast = std::make_unique<vantorelle::Reverb>(seedL, seedR);
  auto ref = std::make_unique<vantorelle::Reverb>(seedL, seedR);
  // The fixture's forced path is meant for `fast` alone. Without the pin both engines could run
  // the same kernel and the comparison would prove nothing.
  ref->pinKernelPath(KernelPath::Reference);
  ParameterValues params = kDefaultValues;
  float rate = 44100.0f;
  int64_t frames = 0;

  // Both engines live through all the blocks, and rate and parameters keep their values until
  // drawn again, so a small divergence in state is carried forward.
  for (int block = 0; block < 700; ++block) {
    if (r.below(3) == 0) rate = r.rate();
    if (r.below(3) == 0) {
      float* const p[] = {&params.rt60,     &params.furnish, &params.solidWall, &params.reflectWall,
                          &params.predelay, &params.dryWet,  &params.distance};
      const uint32_t changes = 1 + r.below(3);
      // Fields are drawn with repetition, so three changes may touch fewer than three fields. The
      // 7 must equal the number of pointers in p.
      for (uint32_t c = 0; c < changes; ++c) *p[r.below(7)] = r.parameter();
    }
    if (r.below(40) == 0) params = kDefaultValues;
    const int32_t n = r.blockSize();
    // A negative n gives empty buffers, yet n itself goes to both engines unchanged. No sample is
    // compared then, but the state still is.
    const size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    const int kind = r.below(60) == 0 ? 4 : static_cast<int>(r.below(8));
    const double amplitude = r.below(4) == 0 ? 10.0 : 1.0;
    const bool inPlace = r.below(4) == 0;
    const bool doublePath = r.below(3) == 0;
    std::vector<double> inL(len), inR(len);
    for (size_t i = 0; i < len; ++i) {
      inL[i] = r.input(kind, amplitude);
      inR[i] = r.input(kind, amplitude);
    }
    // The argument only selects the sample type; its value is not used.
    auto run = [&](auto sample) {
      using S = decltype(sample);
      // Each engine gets its own copy of the input, because an in-place run overwrites it.
      std::vector<S> aL(inL.begin(), inL.end()), aR(inR.begin(), inR.end());
      std::vector<S> bL = aL, bR = aR;
      // The outputs start at 7 so that a frame written by only one engine shows up as a
      // difference.
      std::vector<S> oaL(len, S(7)), oaR(len, S(7)), obL(len, S(7)), obR(len, S(7));
      S* outFastL = inPlace ? aL.data() : oaL.data();
      S* outFastR = inPlace ? aR.data() : oaR.data();
      S* outRefL = inPlace ? bL.data() : obL.data();
      S* outRefR = inPlace ? bR.data() : obR.data();
      if constexpr (sizeof(S) == 4) {
        fast->processReplacing(aL.data(), aR.data(), outFastL, outFastR, n, params, rate);
        ref->processReplacing(bL.data(), bR.data(), outRefL, outRefR, n, params, rate);
      } else {
        fast->processDoubleReplacing(aL.data(), aR.data(), outFastL, outFastR, n, params, rate);
        ref->processDoubleReplacing(bL.data(), bR.data(), outRefL, outRefR, n, params, rate);
      }
      for (size_t i = 0; i < len; ++i) {
        ASSERT_TRUE(sameSample(outFastL[i], outRefL[i]) && sameSample(outFastR[i], outRefR[i]))
            << "block " << block << " frame " << i << " (" << frames + int64_t(i) << " overall), "
            << (sizeof(S) == 4 ? "f32" : "f64") << " rate " << rate << ": " << outFastL[i] << "/"
            << outRefL[i] << " " << outFastR[i] << "/" << outRefR[i];
      }
    };
    if (doublePath) run(0.0); else run(0.0f);
    // A failed ASSERT inside the lambda returns only from the lambda, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    const std::string diff = stateDifference(fast->state(), ref->state());
    ASSERT_TRUE(diff.empty()) << "state after block " << block << ": " << diff;
    frames += static_cast<int64_t>(len);
  }
}

// The inverse of one xorshift step (13, 17, 5), to place the generators at
// a chosen distance.
uint32_t undoShiftLeftXor(uint32_t y, int s) {
  // Starting from y, the lowest s bits are already right, and each pass makes s more right. With s
  // = 13 and x = 1, y is 0x2001; the passes give 0x4000001, then 1, then 1 again. s must be
  // positive or the loop never ends.
  uint32_t x = y;
  for (int i = 0; i < 32; i += s) x = y ^ (x << s);
  return x;
}
// The same from the other end: the top s bits are right at the start, so s = 17 needs one pass,
// and the loop makes two.
uint32_t undoShiftRightXor(uint32_t y, int s) {
  uint32_t x = y;
  for (int i = 0; i < 32; i += s) x = y ^ (x >> s);
  return x;
}
uint32_t undoXorshift(uint32_t y) {
  // The shifts are undone last first: 5, then 17, then 13.
  return undoShiftLeftXor(undoShiftRightXor(undoShiftLeftXor(y, 5), 17), 13);
}

// Seeds whose first steps land at each edge of the closeness test (l - r
// within 2^30 either way), through each path and each rate's host-rate
// handling: the generator states match the one-sample-at-a-time form. The
// seeds are placed after `lead` host samples, so that at each rate above
// 48 kHz the first step lands both before and on an internal step.
TEST(DifferentialGenerators, ClosenessEdgesOnEveryPath) {
  const int64_t distances[] = {0, 1, -1, (1 << 30) - 1, 1 << 30, (1 << 30) + 1,
                               -((1 << 30) - 1), -(1 << 30), -((1 << 30) + 1),
                               int64_t{1} << 31};
  // The seeds below rely on the inverse, so it is checked on one value before any path is forced.
  ASSERT_EQ(undoXorshift(vantorelle::xorshiftStep(0x12345678u)), 0x12345678u);
  for (KernelPath path : vantorelle::kKernelPaths) {
    if (!vantorelle::kernelPathAvailable(path)) continue;
    vantorelle::forceKernelPath(path);
    for (float rate : {48000.0f, 96000.0f, 144000.0f, 192000.0f, 384000.0f})
      for (int32_t lead : {0, 1, 2, 3, 7})
        for (int32_t count : {1, 8, 48, 500})
          for (int64_t d : distances) {
            const uint32_t rightSeed = 0x9E3779B9u;
            // Working backwards from the wanted state: after one step the right generator holds
            // xorshiftStep(rightSeed) and the left one holds that plus d, modulo 2^32. A distance
            // of -1 therefore adds 0xFFFFFFFF.
            const uint32_t leftAfter =
                vantorelle::xorshiftStep(rightSeed) + static_cast<uint32_t>(d);
            const uint32_t leftSeed = undoXorshift(leftAfter);
            vantorelle::Reverb fast(1u, 2u);
            std::vector<float> in(count + lead, 0.0f), outL(count + lead), outR(count + lead);
            // The lead run comes before the seeds are set: it moves the engine on by `lead`
            // samples, and the generator states it leaves are then overwritten.
            fast.processReplacing(in.data(), in.data(), outL.data(), outR.data(), lead,
                                  kDefaultValues, rate);
            fast.mutableState().rngL = leftSeed;
            fast.mutableState().rngR = rightSeed;
            fast.processReplacing(in.data(), in.data(), outL.data(), outR.data(), count,
                                  kDefaultValues, rate);
            uint32_t l = leftSeed, r = rightSeed;
            // The expected states take one advance per host sample, whatever the rate or lead.
            for (int32_t i = 0; i < count; ++i) vantorelle::advanceGenerators(l, r);
            const auto where = [&] {
              return "distance " + std::to_string(d) + " rate " + std::to_string(rate) +
                     " lead " + std::to_string(lead) + " count " + std::to_string(count);
            };
            EXPECT_EQ(fast.state().rngL, l) << where();
            EXPECT_EQ(fast.state().rngR, r) << where();
          }
  }
  vantorelle::forceKernelPath(vantorelle::preferredKernelPath());
}

INSTANTIATE_TEST_SUITE_P(Paths, Differential,
                         testing::Combine(testing::ValuesIn(vantorelle::availableKernelPaths()),
                                          testing::Values(1u, 2u, 3u, 4u, 5u, 6u)),
                         [](const auto& info) {
                           // The suffix keeps the names of the six runs on one path distinct, as
                           // GoogleTest requires.
                           return std::string(vantorelle::kernelPathName(std::get<0>(info.param))) + "_run" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
