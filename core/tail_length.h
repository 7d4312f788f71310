#pragma once
// How long the reverb keeps sounding after its input stops, in host samples:
// what VST3 (getTailSamples) and CLAP (the tail extension) report, so that a
// host rendering a project runs the plug-in long enough for the whole decay.
//
// "Decayed" means: for any input whose samples stay within full scale
// (|x| <= 1) while the current settings hold, every output sample after the
// reported number of samples (counted from the last input sample) is below
// -96 dBFS. The worst such input has the signs of the impulse response h
// reversed in time, so the length bounds the sum of |h(k)| beyond it, not
// only the impulse's own decay. It is an upper bound derived from the
// network, in internal steps:
//
// - Weight every signal by e^(lambda n). A delay of D steps then gains
//   e^(lambda D), a diffusing line (0.5 + z^-D) / (1 + 0.5 z^-D) at most
//   (c - 0.5) / (1 - 0.5 c) with c = e^(lambda D), each wall treatment its
//   peak on the circle of radius e^-lambda, and each 4x4 mix exactly 2. One
//   round of the loop (diffuser, the longest line of each of the three
//   stages, the mix into the feedback, walls, feedback gain, one step) gains
//   at most gamma = 16 e^(lambda (936 + 933 + 217)) times the largest of
//   |gain_k| wall_k diffuser_k e^lambda over the four paths.
// - While gamma < 1 the weighted network is stable (small gain) and the
//   energy of its response to a unit impulse is at most
//   E = |dryWet| / 16 * 8 e^(lambda (936 + 933)) |S3 1| |A 1| D / (1 - gamma)
//   (S3 1: the last stage's four delays, A 1: the four diffusers, D: the
//   distance smoother, all weighted). By Cauchy-Schwarz the sum of |h(k)| over
//   k >= n is at most E e^(-lambda (n - predelay)) / sqrt(1 - e^(-2 lambda)).
//   The wet tail is the smallest n for which that is below the level, for
//   the best lambda.
// - The dry path through the distance smoother (positive, unit sum) is bounded
//   by a Chernoff bound on its tail; the two paths share the level.
// - Above 48 kHz the network steps once every N host samples and the output
//   moves between the last two steps' outputs: n steps are (n + 1) N - 1 host
//   samples.
//
// The bound takes the slowest path's decay for the whole loop, since it uses
// the gains' magnitudes and not the phases that mix the paths: where some
// paths pass only the solid-wall filter (SolidWl below ReflcWl) it is up to
// ten times the real worst-case decay at low RT60 steps, elsewhere 1.8 to 3.5
// times.
//
// kInfiniteTail where no such bound exists: gamma >= 1 at lambda = 0. For
// settings in 0..1 that is RT60 step 0, unless both walls treat all four
// paths: a path then keeps unit gain at zero frequency (it sustains) or, where
// only the solid-wall filter treats it, at the treble edge. Also for a
// non-finite Dry/Wet or Distnce, a loop that grows (RT60 far outside 0..1), a
// length that does not fit 32 bits, rates above about 6 GHz (the network
// steps too rarely, or never), and mix or distance gains above 8 (values far
// outside 0..1), where the reverb's own floor could reach the level. That
// floor, the response to the guard's tiny replacements of silent input, lies
// far below -96 dBFS for settings in 0..1 and is not part of the bound.
// Values outside 0..1 are taken as the engine runs them; a rate that is not a
// finite float above 0 is answered as at 44100 Hz, the engine's fallback.
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle {

inline constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

// The output level that counts as decayed: -96 dBFS.
inline constexpr double kTailDecayedLevel = 1.5848931924611134e-05;

// Host samples after the input ends until the output has decayed; kInfiniteTail
// when the settings sustain the tail (or the length does not fit 32 bits).
// Cheap (no allocation, no lock; about 10 microseconds, up to 0.1 ms at rates
// of gigahertz) and deterministic: the same value in every build, which all
// compile without floating-point contraction. [any-thread]
uint32_t tailLengthSamples(const ParameterValues& values, double sampleRate);

// Host samples per internal step of the network (1 up to 48 kHz, 2 up to
// 96 kHz, ...): the smallest N for which N single-precision additions of
// subPhaseStep pass the engine's threshold; 0 when none does within 2^17.
int32_t hostSamplesPerStep(float subPhaseStep);

}  // namespace vantorelle
