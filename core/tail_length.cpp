#include "core/tail_length.h"

#include <cmath>

#include "core/exact_math.h"
#include "engine/block_settings.h"
#include "engine/reverb_state.h"

namespace vantorelle {
namespace {

// Delay of a line in internal steps.
constexpr int32_t delayOf(int32_t line) { return kRingLength[line] - 1; }
constexpr int32_t longestOf(int32_t first) {
  int32_t d = 0;
  for (int32_t i = first; i < first + 4; ++i) d = delayOf(i) > d ? delayOf(i) : d;
  return d;
}
// Lines 1-4 are the diffusers; 5-8, 9-12 and 13-16 the three stages.
constexpr int32_t kStage1 = longestOf(4), kStage2 = longestOf(8), kStage3 = longestOf(12);

// Float rounding (relative 2^-24 per operation, a few dozen per round of the
// loop) and the interpolation's rounding, covered with room to spare.
constexpr double kLoopMargin = 1.0 + 1e-5;
constexpr double kLevel = kTailDecayedLevel * (1.0 - 1e-4);
// Beyond this gain of the mix or distance paths the reverb's own floor may
// reach the level.
constexpr double kLargestPathGain = 8.0;
// Rates at which one step of the network takes more host samples than this
// (above about 6 GHz) answer kInfiniteTail: at the highest it never steps.
constexpr int32_t kMostHostSamplesPerStep = 1 << 17;

enum class Wall { none, averaged, filtered, both };

// The feedback path of element k into diffuser k + 1, as the block settings
// run it.
struct Path {
  double gain;
  Wall wall;
  bool diffuses;
  int32_t delay;
};

bool treats(int32_t count, int32_t k) { return count >= 0 && count <= 3 && k >= count; }

// Peak gain on the circle of radius e^-lambda (rho = e^lambda) of the wall
// treatments: averaging 0.5 / (1 - 0.5 z^-1), the solid-wall filter
// (1 - 0.5 z^-1) / (1 - 0.46875 z^-1), both in turn 0.5 / (1 - 0.46875 z^-1).
double wallGain(Wall wall, double rho) {
  switch (wall) {
    case Wall::averaged:
      return 0.5 / (1.0 - 0.5 * rho);
    case Wall::filtered:
      return (1.0 + 0.5 * rho) / (1.0 + 0.46875 * rho);
    case Wall::both:
      return 0.5 / (1.0 - 0.46875 * rho);
    case Wall::none:
      break;
  }
  return 1.0;
}

// x^n by squaring: a few multiplications, the same bits everywhere.
double powerOf(double x, int32_t n) {
  double result = 1.0;
  for (; n > 0; n >>= 1, x *= x)
    if (n & 1) result *= x;
  return result;
}

// Peak gain of a diffuser line on that circle, given c = rho^D: its delay, or
// the allpass (0.5 + z^-D) / (1 + 0.5 z^-D), whose peak lies where z^-D = -1.
double lineGain(bool diffuses, double c) {
  if (!diffuses) return c;
  return c < 2.0 ? (c - 0.5) / (1.0 - 0.5 * c) : HUGE_VAL;
}

// The distance smoother's gain on that circle (its coefficients are
// positive for a fraction in 0..1, so the peak is at z = rho): the fractional
// stage (1 - f) + f 0.5 / (1 - 0.5 z^-1) and `stages` one-pole halvings.
double distanceGain(double fraction, int32_t stages, double rho) {
  const double pole = 0.5 / (1.0 - 0.5 * rho);
  return (std::fabs(1.0 - fraction) + std::fabs(fraction) * pole) * powerOf(pole, stages);
}

struct Network {
  Path paths[4];
  double wetGain;  // |dryWet| / 16: the wet sum's level
  double fraction;
  int32_t stages;
  int32_t predelay;

  // The bounds at one lambda: the loop's round gain (HUGE_VAL where it has
  // none) and the input and output factors of the wet path.
  struct Gains {
    double rho, loop, in, out;
  };
  Gains gainsAt(double lambda) const {
    Gains g{exact::exp(lambda), 0.0, 0.0, 0.0};
    if (!(g.rho < 2.0)) return {g.rho, HUGE_VAL, HUGE_VAL, HUGE_VAL};
    const double stages12 = powerOf(g.rho, kStage1 + kStage2);
    double most = 0.0, in = 0.0, out = 0.0;
    for (int32_t k = 0; k < 4; ++k) {
      const Path& p = paths[k];
      const double a = lineGain(p.diffuses, powerOf(g.rho, p.delay));
      const double round = p.gain * wallGain(p.wall, g.rho) * a * g.rho;
      most = round > most ? round : most;
      in += a * a;
      const double d = powerOf(g.rho, delayOf(12 + k));
      out += d * d;
    }
    g.loop = 16.0 * stages12 * powerOf(g.rho, kStage3) * most * kLoopMargin;
    g.in = std::sqrt(in);
    g.out = 8.0 * std::sqrt(out) * stages12;
    return g;
  }

  // Steps after the predelay until the wet tail sum is below `level`, from
  // the bound at lambda; not above 0 when it never reaches it.
  double wetSteps(double lambda, double level) const {
    const Gains g = gainsAt(lambda);
    if (!(g.loop < 1.0)) return HUGE_VAL;
    // The energy of the wet response (predelay taken out) scaled by e^(lambda n).
    const double energy = wetGain * g.out * g.in * distanceGain(fraction, stages, g.rho) / (1.0 - g.loop);
    const double spread = 1.0 - 1.0 / (g.rho * g.rho);
    return (exact::log(energy / level) - 0.5 * exact::log(spread)) / lambda;
  }
};

// Internal steps after the last input step (step 0) from which every wet
// output sum lies below `level`: 0 when it never reaches it.
double wetTail(const Network& net, double level) {
  if (!(net.gainsAt(0.0).loop < 1.0)) return HUGE_VAL;
  // The largest lambda at which the loop still contracts.
  double low = 0.0, high = 0.3;
  if (!(net.gainsAt(high).loop < 1.0)) {
    for (int i = 0; i < 48; ++i) {
      const double mid = 0.5 * (low + high);
      (net.gainsAt(mid).loop < 1.0 ? low : high) = mid;
    }
  } else {
    low = high;
  }
  const double top = low;
  // Any lambda below `top` gives a valid bound: take the best of a grid and
  // refine around it by golden section.
  constexpr int kGrid = 32;
  double best = HUGE_VAL;
  int bestIndex = 1;
  for (int i = 1; i < kGrid; ++i) {
    const double steps = net.wetSteps(top * i / kGrid, level);
    if (steps < best) {
      best = steps;
      bestIndex = i;
    }
  }
  if (best <= 0.0) return 0.0;
  double a = top * (bestIndex - 1) / kGrid, b = top * (bestIndex + 1) / kGrid;
  constexpr double kGolden = 0.6180339887498949;
  double x1 = b - kGolden * (b - a), x2 = a + kGolden * (b - a);
  double f1 = net.wetSteps(x1, level), f2 = net.wetSteps(x2, level);
  for (int i = 0; i < 24; ++i) {
    if (f1 < f2) {
      b = x2, x2 = x1, f2 = f1;
      x1 = b - kGolden * (b - a);
      f1 = net.wetSteps(x1, level);
    } else {
      a = x1, x1 = x2, f1 = f2;
      x2 = a + kGolden * (b - a);
      f2 = net.wetSteps(x2, level);
    }
  }
  best = f1 < best ? f1 : best;
  best = f2 < best ? f2 : best;
  if (best <= 0.0) return 0.0;
  return net.predelay + std::ceil(best);
}

// The same for the dry path: the distance smoother's impulse response d is
// positive, so sum over k >= n of d(k) <= t^-n sum of d(k) t^k for t > 1.
double dryTail(const Network& net, double dryGain, double level) {
  if (dryGain == 0.0) return 0.0;
  if (net.fraction == 0.0 && net.stages == 0) return 1.0;  // no smoothing: nothing after step 0
  double best = HUGE_VAL;
  for (int i = 1; i <= 30; ++i) {
    const double mu = 0.02 * i;  // ln t, below ln 2 where the halvings' sums end
    const double excess =
        exact::log(dryGain * distanceGain(net.fraction, net.stages, exact::exp(mu)) / level);
    const double steps = excess <= 0.0 ? 0.0 : std::ceil(excess / mu);
    best = steps < best ? steps : best;
  }
  return best;
}

}  // namespace

// Host samples per internal step: the smallest N for which N additions of the
// step in single precision pass the engine's threshold; 0 when none does.
int32_t hostSamplesPerStep(float subPhaseStep) {
  float phase = 0.0f;
  for (int32_t n = 1; n <= kMostHostSamplesPerStep; ++n) {
    phase += subPhaseStep;
    if (static_cast<double>(phase) > 0.9999999) return n;
  }
  return 0;
}

uint32_t tailLengthSamples(const ParameterValues& values, double sampleRate) {
  float rate = static_cast<float>(sampleRate);
  if (!(std::isfinite(rate) && rate > 0.0f)) rate = 44100.0f;
  const BlockSettings s = computeBlockSettings(values, rate);

  const double dryWet = s.wetGain;
  const double fraction = s.distanceFraction;
  if (!std::isfinite(dryWet) || !std::isfinite(fraction)) return kInfiniteTail;

  Network net{};
  for (int32_t k = 0; k < 4; ++k) {
    const bool solid = treats(s.solidCount, k), reflect = treats(s.reflectCount, k);
    net.paths[k] = {std::fabs(static_cast<double>(s.diffuserGain[k])),
                    solid ? (reflect ? Wall::both : Wall::filtered)
                          : (reflect ? Wall::averaged : Wall::none),
                    s.furnishThreshold <= 3 - k, delayOf(k)};
  }
  net.wetGain = std::fabs(dryWet) * 0.0625;
  net.fraction = fraction;
  net.stages = s.distanceWhole >= 0 && s.distanceWhole <= kDistanceCells ? s.distanceWhole : 0;
  net.predelay = s.predelayLength;

  const double smoothing = std::fabs(1.0 - fraction) + std::fabs(fraction);
  const double dryGain = std::fabs(1.0 - dryWet);
  if (dryGain * smoothing > kLargestPathGain || std::fabs(dryWet) * smoothing > kLargestPathGain)
    return kInfiniteTail;

  // The level is shared between the two paths when both sound.
  const bool wet = dryWet != 0.0, dry = dryGain != 0.0;
  const double wetLevel = dry ? kLevel * 0.875 : kLevel;
  const double dryLevel = wet ? kLevel * 0.125 : kLevel;
  // A silent wet path still must not overflow: a loop that grows (RT60 far
  // outside 0..1) turns it into NaN.
  if (!wet && net.gainsAt(0.0).loop > kLoopMargin * (1.0 + 1e-6)) return kInfiniteTail;
  const double wetSteps = wet ? wetTail(net, wetLevel) : 0.0;
  const double drySteps = dryTail(net, dryGain, dryLevel);
  double steps = wetSteps > drySteps ? wetSteps : drySteps;
  steps = steps > 1.0 ? steps : 1.0;
  if (!(steps < HUGE_VAL)) return kInfiniteTail;

  const int32_t perStep = hostSamplesPerStep(s.subPhaseStep);
  if (perStep == 0) return kInfiniteTail;
  // The output trails the network by one step and, between steps, moves from
  // the previous step's output towards the latest.
  const double samples = (steps + 1.0) * perStep - 1.0;
  return samples < static_cast<double>(kInfiniteTail) ? static_cast<uint32_t>(samples)
                                                      : kInfiniteTail;
}

}  // namespace vantorelle
