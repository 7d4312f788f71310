#include "tools/render/measure.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

// A constant-peak-gain bandpass biquad one octave wide (direct form I).
class Bandpass {
 public:
  Bandpass(double centreHz, double rate) {
    const double w0 = 2.0 * M_PI * centreHz / rate;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * w0 / std::sin(w0));
    const double a0 = 1.0 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2.0 * std::cos(w0) / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Two sections in series: 24 dB per octave outside the band.
struct OctaveFilter {
  OctaveFilter(double centreHz, double rate) : a(centreHz, rate), b(centreHz, rate) {}
  double operator()(double x) { return b(a(x)); }
  Bandpass a, b;
};

}  // namespace

std::vector<double> stereoEnergy(const std::vector<double>& stereo, double rate, double centreHz) {
  const size_t frames = stereo.size() / 2;
  std::vector<double> energy(frames);
  if (centreHz <= 0.0) {
    for (size_t i = 0; i < frames; ++i)
      energy[i] = stereo[2 * i] * stereo[2 * i] + stereo[2 * i + 1] * stereo[2 * i + 1];
    return energy;
  }
  OctaveFilter left(centreHz, rate), right(centreHz, rate);
  for (size_t i = 0; i < frames; ++i) {
    const double l = left(stereo[2 * i]), r = right(stereo[2 * i + 1]);
    energy[i] = l * l + r * r;
  }
  return energy;
}

namespace {

// The T30 slope in dB per second of the backward integral plus the energy
// assumed beyond the end; 0 when the level does not fall from -5 to -35 dB.
double decaySlope(const std::vector<double>& energy, double rate, double beyondEnd) {
  std::vector<double> level(energy.size());
  double sum = beyondEnd;
  for (size_t i = energy.size(); i-- > 0;) {
    sum += energy[i];
    level[i] = sum;
  }
  if (sum <= 0.0) return 0.0;
  const double total = sum;
  size_t first = level.size(), last = level.size();
  for (size_t i = 0; i < level.size(); ++i) {
    level[i] = level[i] > 0.0 ? 10.0 * std::log10(level[i] / total) : -1000.0;
    if (first == level.size() && level[i] <= -5.0) first = i;
    if (level[i] <= -35.0) {
      last = i;
      break;
    }
  }
  if (last == level.size() || last <= first) return 0.0;

  // Least-squares line through the level over time, from -5 to -35 dB.
  double st = 0, sl = 0, stt = 0, stl = 0;
  const double n = static_cast<double>(last - first + 1);
  for (size_t i = first; i <= last; ++i) {
    const double t = static_cast<double>(i - first) / rate;
    st += t;
    sl += level[i];
    stt += t * t;
    stl += t * level[i];
  }
  const double denominator = n * stt - st * st;
  if (denominator <= 0.0) return 0.0;
  return std::fmin(0.0, (n * stl - st * sl) / denominator);
}

}  // namespace

double t30(const std::vector<double>& energy, double rate, bool truncated) {
  double slope = decaySlope(energy, rate, 0.0);
  if (truncated && slope < 0.0 && !energy.empty()) {
    // The energy beyond the cut, continuing the decay from the level of the
    // last 50 ms: e·rate/k for an envelope e·exp(-k·t). A few rounds settle.
    const size_t window = std::min(energy.size(), static_cast<size_t>(0.05 * rate) + 1);
    double endLevel = 0.0;
    for (size_t i = energy.size() - window; i < energy.size(); ++i) endLevel += energy[i];
    endLevel /= static_cast<double>(window);
    for (int round = 0; round < 8 && slope < 0.0; ++round) {
      const double k = -slope * std::log(10.0) / 10.0;  // energy decay rate, 1/s
      slope = decaySlope(energy, rate, endLevel * rate / k);
    }
  }
  return slope < 0.0 ? -60.0 / slope : -1.0;
}

std::vector<double> octaveCentres(double rate) {
  std::vector<double> centres;
  for (double f = 125.0; f * std::sqrt(2.0) < rate / 2.0; f *= 2.0) centres.push_back(f);
  return centres;
}

}  // namespace render
