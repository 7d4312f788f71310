#include "core/decay_measure.h"

#include <algorithm>

#include "core/exact_math.h"
#include "core/parameter_table.h"
#include "core/tail_length.h"
#include "engine/block_settings.h"

namespace vantorelle {

TailEnd::TailEnd(double rate, double fixedSeconds, double capSeconds)
    : hold_(static_cast<int64_t>(std::ceil(kQuietSeconds * rate))),
      fixed_(fixedSeconds >= 0 ? std::llround(fixedSeconds * rate) : -1),
      cap_(std::llround(capSeconds * rate)) {}

int64_t TailEnd::length(int64_t inputFrames) const {
  if (fixed_ >= 0) return inputFrames + fixed_;
  return std::min(std::max(inputFrames, lastLoudEnd_ + hold_), inputFrames + cap_);
}

bool TailEnd::capped(int64_t inputFrames) const {
  return fixed_ < 0 && lastLoudEnd_ + hold_ > inputFrames + cap_;
}

namespace {

template <typename Sample>
bool renderImpulse(ResponseSource& source, const ImpulseSettings& s, ImpulseResponse& response,
                   const std::atomic<bool>* cancel) {
  const int32_t block = s.block;
  std::vector<Sample> inL(block), inR(block), outL(block), outR(block);
  Sample* const in[2] = {inL.data(), inR.data()};
  Sample* const out[2] = {outL.data(), outR.data()};
  const int64_t impulse = std::max(1, s.impulseFrames);
  TailEnd end(s.rate, s.tailSeconds);
  response.stereo.clear();
  response.rate = s.rate;
  for (int64_t pos = 0;; pos += block) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    for (int32_t i = 0; i < block; ++i) inL[i] = inR[i] = Sample(pos + i < impulse ? 1 : 0);
    source.process(in, out, block);
    for (int32_t i = 0; i < block; ++i) end.observe(pos + i, outL[i], outR[i]);
    // The length is known once the tail rule is met inside this block.
    const int64_t length = end.length(impulse);
    const int64_t keep = std::min<int64_t>(block, length - pos);
    for (int64_t i = 0; i < keep; ++i) {
      response.stereo.push_back(outL[i]);
      response.stereo.push_back(outR[i]);
    }
    if (pos + block >= length) break;
  }

  // Ringing within the last 100 ms: cut off, not rung out.
  const size_t hold = static_cast<size_t>(std::ceil(kQuietSeconds * s.rate));
  const std::vector<double>& v = response.stereo;
  response.truncated = false;
  for (size_t i = v.size() > 2 * hold ? v.size() - 2 * hold : 0; i < v.size(); ++i)
    response.truncated = response.truncated || std::fabs(v[i]) >= kQuietLevel;
  return true;
}

// A constant-peak-gain bandpass biquad one octave wide (direct form I).
class Bandpass {
 public:
  Bandpass(double centreHz, double rate) {
    constexpr double kHalfLn2 = 0.34657359027997264;
    const double w0 = 2.0 * exact::kPi * centreHz / rate;
    const double sinW0 = exact::sin(w0);
    const double y = kHalfLn2 * w0 / sinW0;
    const double alpha = sinW0 * (0.5 * (exact::exp(y) - exact::exp(-y)));
    const double a0 = 1.0 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2.0 * exact::cos(w0) / a0;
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

// The energy from each frame to the end, plus beyondEnd.
void backwardIntegral(const std::vector<double>& energy, double beyondEnd, std::vector<double>& sums) {
  sums.resize(energy.size());
  double sum = beyondEnd;
  for (size_t i = energy.size(); i-- > 0;) {
    sum += energy[i];
    sums[i] = sum;
  }
}

double levelDb(double remaining, double total) {
  return remaining > 0.0 ? 10.0 * exact::log10(remaining / total) : -1000.0;
}

// The T30 slope in dB per second of a backward integral; 0 when the level
// does not fall from -5 to -35 dB. The least-squares line through the level
// over time, from the first frame at -5 dB or below to the first at -35 dB
// or below.
double decaySlope(const std::vector<double>& sums, double rate) {
  if (sums.empty() || !(sums[0] > 0.0)) return 0.0;
  const double total = sums[0];
  size_t first = sums.size(), last = sums.size();
  double st = 0, sl = 0, stt = 0, stl = 0;
  for (size_t i = 0; i < sums.size(); ++i) {
    const double level = levelDb(sums[i], total);
    if (first == sums.size() && level <= -5.0) first = i;
    if (first != sums.size()) {
      const double t = static_cast<double>(i - first) / rate;
      st += t;
      sl += level;
      stt += t * t;
      stl += t * level;
    }
    if (level <= -35.0) {
      last = i;
      break;
    }
  }
  if (last == sums.size() || last <= first) return 0.0;
  const double n = static_cast<double>(last - first + 1);
  const double denominator = n * stt - st * st;
  if (denominator <= 0.0) return 0.0;
  return std::fmin(0.0, (n * stl - st * sl) / denominator);
}

struct Fit {
  double slope = 0.0;      // dB per second, below 0 when there is a fit
  double beyondEnd = 0.0;  // the energy assumed beyond the end
};

Fit fitDecay(const std::vector<double>& energy, double rate, bool truncated, std::vector<double>& sums) {
  Fit fit;
  backwardIntegral(energy, 0.0, sums);
  fit.slope = decaySlope(sums, rate);
  if (truncated && fit.slope < 0.0 && !energy.empty()) {
    // The energy beyond the cut, continuing the decay from the level of the
    // last 50 ms: e·rate/k for an envelope e·exp(-k·t). A few rounds settle.
    const size_t window = std::min(energy.size(), static_cast<size_t>(0.05 * rate) + 1);
    double endLevel = 0.0;
    for (size_t i = energy.size() - window; i < energy.size(); ++i) endLevel += energy[i];
    endLevel /= static_cast<double>(window);
    for (int round = 0; round < 8 && fit.slope < 0.0; ++round) {
      const double k = -fit.slope * 2.302585092994045684 / 10.0;  // energy decay rate, 1/s
      fit.beyondEnd = endLevel * rate / k;
      backwardIntegral(energy, fit.beyondEnd, sums);
      fit.slope = decaySlope(sums, rate);
    }
  }
  return fit;
}

double secondsFor60Db(double slope) { return slope < 0.0 ? -60.0 / slope : -1.0; }

}  // namespace

int32_t impulseFramesFor(double rate) {
  const float r = static_cast<float>(rate);
  const int32_t n = hostSamplesPerStep(computeBlockSettings(kDefaultValues, r).subPhaseStep);
  return n > 0 ? n : 1;
}

bool renderImpulseResponse(ResponseSource& source, const ImpulseSettings& settings,
                           ImpulseResponse& response, const std::atomic<bool>* cancel) {
  return settings.doublePrecision ? renderImpulse<double>(source, settings, response, cancel)
                                  : renderImpulse<float>(source, settings, response, cancel);
}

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

double t30(const std::vector<double>& energy, double rate, bool truncated) {
  std::vector<double> sums;
  return secondsFor60Db(fitDecay(energy, rate, truncated, sums).slope);
}

DecayCurve decayCurve(const ImpulseResponse& response, double centreHz, int64_t step) {
  DecayCurve curve;
  curve.centreHz = centreHz;
  const std::vector<double> energy = stereoEnergy(response.stereo, response.rate, centreHz);
  std::vector<double> sums;
  const Fit fit = fitDecay(energy, response.rate, response.truncated, sums);
  curve.t30 = secondsFor60Db(fit.slope);
  // sums holds the integral with the beyond-end estimate of the last fit.
  if (step < 1) step = 1;
  const double total = sums.empty() ? 0.0 : sums[0];
  for (size_t i = 0; i < sums.size(); i += static_cast<size_t>(step))
    curve.levelDb.push_back(static_cast<float>(levelDb(sums[i], total)));
  return curve;
}

std::vector<double> octaveCentres(double rate) {
  std::vector<double> centres;
  for (double f = 125.0; f * 1.4142135623730951 < rate / 2.0; f *= 2.0) centres.push_back(f);
  return centres;
}

}  // namespace vantorelle
