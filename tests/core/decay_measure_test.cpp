// Decay-time measurement on responses whose decay is known.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/decay_measure.h"
#include "core/parameter_table.h"
#include "engine/reverb.h"

namespace vantorelle {
namespace {

constexpr double kRate = 48000.0;

// Stereo noise whose level falls 60 dB in t60 seconds, cut after length s.
std::vector<double> decayingNoise(double t60, double length, uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0.0, 0.3);
  const size_t frames = static_cast<size_t>(length * kRate);
  std::vector<double> s(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    const double gain = std::pow(10.0, -3.0 * (i / kRate) / t60);
    s[2 * i] = gain * n(rng);
    s[2 * i + 1] = gain * n(rng);
  }
  return s;
}

TEST(Measure, T30OfAnExponentialDecay) {
  for (double t60 : {0.3, 1.0, 4.0}) {
    const std::vector<double> ir = decayingNoise(t60, 1.5 * t60);
    EXPECT_NEAR(t30(stereoEnergy(ir, kRate), kRate), t60, 0.03 * t60) << t60;
    // The octave bands of white noise decay alike.
    for (double f : {250.0, 1000.0, 8000.0})
      EXPECT_NEAR(t30(stereoEnergy(ir, kRate, f), kRate), t60, 0.06 * t60) << t60 << " s, " << f << " Hz";
  }
}

TEST(Measure, ACutOffResponseIsCompensated) {
  // Cut at 37 dB down: the plain backward integral bends and underestimates.
  const std::vector<double> ir = decayingNoise(2.0, 2.0 * 37.0 / 60.0);
  const std::vector<double> energy = stereoEnergy(ir, kRate);
  EXPECT_LT(t30(energy, kRate, false), 1.95);
  EXPECT_NEAR(t30(energy, kRate, true), 2.0, 0.04);
}

TEST(Measure, NoDecayOf35DbHasNoT30) {
  EXPECT_LT(t30(stereoEnergy(decayingNoise(10.0, 2.0), kRate), kRate, true), 0.0);
  EXPECT_LT(t30(std::vector<double>(1000, 0.0), kRate), 0.0);
}

TEST(Measure, BandsStopBelowNyquist) {
  EXPECT_EQ(octaveCentres(48000.0), (std::vector<double>{125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
  EXPECT_EQ(octaveCentres(44100.0).back(), 8000.0);
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// The engine as a source of responses.
struct EngineSource : ResponseSource {
  explicit EngineSource(double rate) : reverb(new Reverb(0x12345678u, 0x9ABCDEF0u)), rate(static_cast<float>(rate)) {}
  void process(float* const in[2], float* const out[2], int32_t frames) override {
    reverb->processReplacing(in[0], in[1], out[0], out[1], frames, kDefaultValues, rate);
  }
  void process(double* const in[2], double* const out[2], int32_t frames) override {
    reverb->processDoubleReplacing(in[0], in[1], out[0], out[1], frames, kDefaultValues, rate);
  }
  std::unique_ptr<Reverb> reverb;
  float rate;
};

TEST(Measure, TheImpulseLastsOneStepOfTheNetwork) {
  const struct {
    double rate;
    int32_t frames;
  } cases[] = {{44100, 1}, {48000, 1}, {48001, 2}, {88200, 2}, {96000, 2}, {176400, 4}, {192000, 4}};
  for (const auto& c : cases) EXPECT_EQ(impulseFramesFor(c.rate), c.frames) << c.rate;
}

TEST(Measure, AboveFortyEightKilohertzTheNetworkStillHearsTheImpulse) {
  // A single sample would fall between the network's steps: only the guard's
  // noise would come out, and no decay.
  double at48 = 0.0;
  for (double rate : {48000.0, 96000.0, 192000.0}) {
    EngineSource engine(rate);
    ImpulseSettings s;
    s.rate = rate;
    s.impulseFrames = impulseFramesFor(rate);
    ImpulseResponse response;
    ASSERT_TRUE(renderImpulseResponse(engine, s, response));
    EXPECT_FALSE(response.truncated);
    const double t = t30(stereoEnergy(response.stereo, rate), rate);
    if (rate == 48000.0) at48 = t;
    EXPECT_NEAR(t, at48, 0.03 * at48) << rate;
    EXPECT_GT(response.stereo.size() / 2, static_cast<size_t>(rate)) << rate;  // over a second of tail
  }
}

TEST(Measure, ACancelStopsBetweenBlocks) {
  EngineSource engine(48000.0);
  std::atomic<bool> cancel{true};
  ImpulseResponse response;
  EXPECT_FALSE(renderImpulseResponse(engine, ImpulseSettings{}, response, &cancel));
}

}  // namespace
}  // namespace vantorelle
