// The reported tail length against the engine itself: whatever full-scale
// input the host played, the output after the reported length is below
// -96 dBFS, and the length is not wildly longer than the real decay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "core/tail_length.h"
#include "engine/reverb.h"

using namespace vantorelle;

namespace {

constexpr double kLevel = kTailDecayedLevel;
// The bound may exceed the measured worst-case decay by at most this factor,
// except where some paths pass only the solid-wall filter (their treble
// decays slowest, which the bound assumes for the whole loop).
constexpr double kMostOverMeasured = 3.5;

// Sanitizer builds run the engine several times slower, emulated ones (the
// aarch64 tree under qemu) about sixty times: there a few renders of short
// decays stand for the grid, which the normal build runs whole. The bound's
// values themselves are the same in every build (KnownValues).
#if defined(__SANITIZE_ADDRESS__) || defined(VANTORELLE_TESTS_EMULATED)
constexpr bool kQuick = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kQuick = true;
#else
constexpr bool kQuick = false;
#endif
#else
constexpr bool kQuick = false;
#endif

ParameterValues settings(int32_t rt60Step, float furnish, int32_t solid, int32_t reflect,
                         float predelay = 0.0f, float dryWet = 1.0f, float distance = 0.0f) {
  ParameterValues p = kDefaultValues;
  p.rt60 = smallestValueForStep(kParamRT60, rt60Step);
  p.furnish = furnish;
  p.solidWall = smallestValueForStep(kParamSolidWall, solid);
  p.reflectWall = smallestValueForStep(kParamReflectWall, reflect);
  p.predelay = predelay;
  p.dryWet = dryWet;
  p.distance = distance;
  return p;
}

std::string describe(const ParameterValues& p, float rate) {
  char text[256];
  std::snprintf(text, sizeof text,
                "rt60 %g furnish %g solid %g reflect %g predelay %g dryWet %g distance %g at %g Hz",
                p.rt60, p.furnish, p.solidWall, p.reflectWall, p.predelay, p.dryWet, p.distance,
                rate);
  return text;
}

struct Decay {
  uint32_t reported;
  double worstBeyond;    // largest output the worst full-scale input gives after `reported`
  int64_t worstNeeds;    // samples the worst input really needs (measured)
  double playedBeyond;   // largest |output| after `reported` of noise and an impulse
};

// One render through the engine (single precision, the dithered path). Left:
// a probe impulse large enough that the guard's floor vanishes below it, so
// its response r is the reverb's impulse response; the worst input ending
// at host sample 0 gives sup |y(t)| = sum over j >= 0 of |r(t - t0 + j N)|
// (inputs only count on the N-th host samples, t0 the last of them).
// Right: full-scale noise filling the network, then an impulse of 1 on the
// last input sample, then silence, as a host plays it.
Decay measure(const ParameterValues& p, float rate) {
  Decay d{tailLengthSamples(p, rate), 0.0, 0, 0.0};
  EXPECT_NE(d.reported, kInfiniteTail) << describe(p, rate);
  if (d.reported == kInfiniteTail) return d;

  int32_t perStep = 1;
  for (float phase = 0.0f, step = static_cast<float>(1.0 / (rate * 2.0833333333333333e-05));
       !(static_cast<double>(phase += step) > 0.9999999);)
    ++perStep;

  constexpr double kProbe = 1e15;
  const int64_t fill = 16384 * static_cast<int64_t>(perStep);
  const int64_t last = fill - 1;  // runs a step: steps fall on host samples N - 1, 2N - 1, ...
  const int64_t after = d.reported + d.reported / 4 + 8192 * static_cast<int64_t>(perStep);
  const int64_t total = last + 1 + after;

  Reverb reverb(0x9E3779B9u, 0x7F4A7C15u);
  std::vector<float> response(static_cast<size_t>(after + 1));
  uint32_t noise = 12345;
  constexpr int32_t kBlock = 4096;
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  for (int64_t start = 0; start < total; start += kBlock) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(kBlock, total - start));
    for (int32_t i = 0; i < count; ++i) {
      const int64_t t = start + i;
      noise = noise * 1664525u + 1013904223u;
      inL[i] = t == last ? static_cast<float>(kProbe) : 0.0f;
      inR[i] = t < last ? static_cast<float>(noise >> 8) / 8388608.0f - 1.0f : t == last ? 1.0f : 0.0f;
    }
    reverb.processReplacing(inL.data(), inR.data(), outL.data(), outR.data(), count, p, rate);
    for (int32_t i = 0; i < count; ++i) {
      const int64_t t = start + i - last;
      if (t < 0) continue;
      response[t] = outL[i];
      if (t > d.reported) d.playedBeyond = std::max(d.playedBeyond, std::fabs(double(outR[i])));
    }
  }
  // Worst-case sums from the end backwards, one per phase of the steps.
  std::vector<double> worst(response.size() + perStep, 0.0);
  for (int64_t u = static_cast<int64_t>(response.size()) - 1; u >= 0; --u) {
    worst[u] = std::fabs(response[u] / kProbe) + worst[u + perStep];
    if (u > d.reported) d.worstBeyond = std::max(d.worstBeyond, worst[u]);
    if (d.worstNeeds == 0 && worst[u] >= kLevel) d.worstNeeds = u;
  }
  return d;
}

void expectCovered(const ParameterValues& p, float rate, double mostOver = kMostOverMeasured) {
  const Decay d = measure(p, rate);
  if (d.reported == kInfiniteTail) return;
  EXPECT_LT(d.worstBeyond, kLevel) << describe(p, rate) << ": reported " << d.reported;
  EXPECT_LT(d.playedBeyond, kLevel) << describe(p, rate) << ": reported " << d.reported;
  EXPECT_LE(d.reported, mostOver * d.worstNeeds + 8)
      << describe(p, rate) << ": reported " << d.reported << ", needed " << d.worstNeeds;
}

bool bothWallsTreatAll(int32_t solid, int32_t reflect) { return solid == 0 && reflect == 0; }

}  // namespace

// The loop: every RT60 step, with the walls where each of their forms
// (untreated, averaged, filtered, both) decides the longest path, both ends of
// Furnish. The wall grid is complete where the tail is short (steps 5 and 9).
TEST(TailLength, CoversTheWorstInputForEveryLoopSetting) {
  const int32_t someWalls[][2] = {{4, 4}, {3, 3}, {0, 0}, {0, 4}, {4, 0}, {2, 1}};
  for (float furnish : {0.0f, 1.0f}) {
    for (int32_t step = kQuick ? 9 : 0; step <= 9; ++step) {
      const bool allWalls = !kQuick && (step == 5 || step == 9);
      for (int32_t solid = 0; solid <= 4; ++solid) {
        for (int32_t reflect = 0; reflect <= 4; ++reflect) {
          bool chosen = allWalls;
          for (const auto& w : someWalls) chosen |= w[0] == solid && w[1] == reflect;
          if (!chosen || (step == 0 && !bothWallsTreatAll(solid, reflect))) continue;
          expectCovered(settings(step, furnish, solid, reflect), 48000.0f);
        }
      }
    }
  }
}

// Paths that only the solid-wall filter treats keep the most treble, so the
// bound takes their slow treble decay for the whole loop; the distance chain,
// which removes that treble, widens the gap most.
TEST(TailLength, StaysWithinReachWhereOnlyTheSolidWallTreatsSomePaths) {
  if (kQuick) GTEST_SKIP() << "long decays: normal build only";
  expectCovered(settings(1, 0.0f, 0, 1), 48000.0f, 6.5);
  expectCovered(settings(1, 1.0f, 0, 3, 0.0f, 1.0f, 1.0f), 48000.0f, 11.0);
}

// What lies outside the loop: predelay, mix and distance at their ends, the
// default setting, and the host rates whose steps span several samples.
TEST(TailLength, CoversPredelayMixDistanceAndRates) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    if (kQuick && (rate == 44100.0f || rate == 96000.0f)) continue;
    if (!kQuick) expectCovered(kDefaultValues, rate);
    for (float predelay : {0.0f, 1.0f})
      for (float distance : {0.0f, 1.0f})
        for (float dryWet : {0.0f, 0.5f, 1.0f})
          if (!kQuick || (predelay == 1.0f && dryWet != 1.0f))
            expectCovered(settings(9, 0.75f, 3, 3, predelay, dryWet, distance), rate);
  }
  if (!kQuick) expectCovered(settings(5, 0.5f, 1, 2, 1.0f, 0.3f, 0.6f), 88200.0f);
}

// Infinite exactly where the loop bound reaches 1: for settings in 0..1, RT60
// step 0 unless both walls treat all four paths. A path left untreated, or
// only averaged, keeps unit gain at zero frequency: a constant input stays
// (rendered below). Paths only the solid-wall filter treats keep unit gain at
// the treble edge; with ReflcWl 1 to 3 they do decay in the end, but no bound
// follows from the gains.
TEST(TailLength, InfiniteExactlyWhereTheLoopKeepsUnitGain) {
  for (int32_t step = 0; step <= 9; ++step)
    for (int32_t solid = 0; solid <= 4; ++solid)
      for (int32_t reflect = 0; reflect <= 4; ++reflect)
        for (float furnish : {0.0f, 0.75f, 1.0f}) {
          const ParameterValues p = settings(step, furnish, solid, reflect, 0.54f, 0.5f);
          EXPECT_EQ(tailLengthSamples(p, 48000.0) == kInfiniteTail,
                    step == 0 && !bothWallsTreatAll(solid, reflect))
              << describe(p, 48000.0f);
        }

  // A path untreated, or only averaged: the zero-frequency loop gain is 1,
  // so a constant input builds up and stays.
  for (const auto& walls : {std::make_pair(3, 3), std::make_pair(4, 4), std::make_pair(1, 0)}) {
    if (kQuick && walls.first != 3) continue;
    const ParameterValues p = settings(0, 0.75f, walls.first, walls.second);
    Reverb reverb(1u << 20, 1u << 21);
    std::vector<float> in(4800, 0.25f), out(4800), right(4800);
    for (int i = 0; i < 40; ++i)
      reverb.processReplacing(in.data(), in.data(), out.data(), right.data(), 4800, p, 48000.0f);
    std::fill(in.begin(), in.end(), 0.0f);
    double late = 0.0;
    for (int i = 0; i < 200; ++i) {  // 20 s of silence
      reverb.processReplacing(in.data(), in.data(), out.data(), right.data(), 4800, p, 48000.0f);
      if (i == 199) for (float v : out) late = std::max(late, std::fabs(double(v)));
    }
    EXPECT_GT(late, 0.01) << describe(p, 48000.0f);
  }
}

// Answers for inputs the host should not send, and the shortest tails.
TEST(TailLength, OddInputs) {
  const ParameterValues defaults = kDefaultValues;
  const uint32_t at44k = tailLengthSamples(defaults, 44100.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double rate : {0.0, -48000.0, nan, inf, 1e300})
    EXPECT_EQ(tailLengthSamples(defaults, rate), at44k) << rate;
  EXPECT_EQ(tailLengthSamples(defaults, 88200.0), tailLengthSamples(defaults, 96000.0));
  EXPECT_EQ(tailLengthSamples(defaults, 1e12), kInfiniteTail);

  struct Case {
    ParameterIndex index;
    float value;
    bool infinite;
  };
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  const float finf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {kParamDryWet, fnan, true},     {kParamDryWet, finf, true},
      {kParamDryWet, 20.0f, true},    {kParamDryWet, 3.0f, false},
      {kParamDryWet, -1.0f, false},   {kParamDistance, fnan, true},
      {kParamDistance, finf, true},   {kParamDistance, -1.0f, false},
      {kParamDistance, 2.0f, false},  {kParamRT60, fnan, true},  // runs as step 0
      {kParamRT60, -0.2f, true},      {kParamRT60, 2.0f, false},
      {kParamRT60, 5.0f, true},       {kParamPredelay, 7.0f, false},
      {kParamFurnish, -3.0f, false},  {kParamFurnish, 9.0f, false},
      {kParamSolidWall, -1.0f, false}, {kParamReflectWall, 2.0f, false},
  };
  for (const Case& c : cases) {
    ParameterValues p = kDefaultValues;
    setParameterValue(p, c.index, c.value);
    const uint32_t tail = tailLengthSamples(p, 48000.0);
    EXPECT_EQ(tail == kInfiniteTail, c.infinite) << describe(p, 48000.0f);
    if (tail != kInfiniteTail && !kQuick) expectCovered(p, 48000.0f);
  }

  // Dry only, no smoothing: the output trails its input by one step.
  ParameterValues dry = settings(0, 0.75f, 3, 3, 0.54f, 0.0f, 0.0f);
  EXPECT_EQ(tailLengthSamples(dry, 48000.0), 1u);
  EXPECT_EQ(tailLengthSamples(dry, 96000.0), 3u);
  EXPECT_EQ(tailLengthSamples(dry, 192000.0), 7u);
}

// The same bits in every build: these values are checked wherever the tests
// run, and the format shells report them.
TEST(TailLength, KnownValues) {
  EXPECT_EQ(tailLengthSamples(kDefaultValues, 48000.0), 287057u);
  EXPECT_EQ(tailLengthSamples(settings(1, 0.75f, 3, 3, 0.54f, 0.5f), 44100.0), 2255391u);
  EXPECT_EQ(tailLengthSamples(settings(9, 0.0f, 4, 4), 192000.0), 417243u);
  EXPECT_EQ(tailLengthSamples(settings(0, 1.0f, 0, 0, 1.0f, 0.5f, 1.0f), 96000.0), 3782477u);
  EXPECT_EQ(tailLengthSamples(settings(4, 0.5f, 2, 1, 0.3f, 0.0f, 1.0f), 48000.0), 113u);
}
