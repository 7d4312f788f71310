// Decay-time measurement on responses whose decay is known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/decay_measure.h"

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
