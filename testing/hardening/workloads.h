#pragma once
// Workloads shared by the robustness programs and their short forms in the
// tests: the stability grid, the soak and the denormal cost measurement.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "engine/generator.h"
#include "engine/parameters.h"
#include "engine/reverb_state.h"

namespace vantorelle::hardening {

// Uniform noise from a 32-bit xorshift: cheap, and the same on every machine.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  uint32_t bits() { return state_ = xorshiftStep(state_); }
  // In [0, 1).
  float unit() { return static_cast<float>(bits() >> 8) * (1.0f / 16777216.0f); }
  // In [-amplitude, amplitude).
  float next(float amplitude) { return amplitude * (2.0f * unit() - 1.0f); }
  int32_t below(int32_t n) { return static_cast<int32_t>(bits() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// True when the state has just been set back to its construction values by
// the non-finite-state reset. Every position advances once per internal
// step, so all seventeen are 1 together otherwise only after a common period
// of the ring lengths, far more steps than any session runs.
bool positionsAtConstruction(const ReverbState& st);

// Subnormal floats among the engine state's float members.
int64_t subnormalsIn(const ReverbState& st);

// Runs work(0) .. work(count - 1) on all hardware threads.
void parallelFor(size_t count, const std::function<void(size_t)>& work);

// ---- Stability grid -------------------------------------------------------

struct Corner {
  ParameterValues params = kDefaultValues;
  std::string label;
};

// Every SolidWl count against every ReflcWl count, RT60 at its longest
// (step 0) and shortest (step 9) decay, Furnish 0 and 1, Distnce 0 and 1;
// fully wet so that the silence after the noise is the tail alone.
std::vector<Corner> stabilityCorners();

struct CornerRun {
  double noiseSeconds;
  double silenceSeconds;
  float amplitude;  // of the noise, both channels
  float sampleRate = 48000.0f;
  int32_t blockSize = 512;
};

struct CornerResult {
  float noisePeak = 0.0f;    // largest |output| while the noise plays
  float silencePeak = 0.0f;  // largest |output| in the first second of silence
  float finalPeak = 0.0f;    // largest |output| in the last second of silence
  double silenceRms = 0.0;   // RMS of the first second of silence
  double finalRms = 0.0;     // RMS of the last second of silence
  bool allFinite = true;
  int32_t resets = 0;  // blocks after which the state was back at construction
};

CornerResult runCorner(const ParameterValues& params, const CornerRun& run, uint32_t seed);

// ---- Soak ----------------------------------------------------------------

struct SoakRun {
  double seconds;
  float sampleRate = 192000.0f;
  uint32_t seed = 1;
  std::FILE* progress = nullptr;  // a line per reported minute of audio, or none
};

struct SoakResult {
  uint64_t samples = 0;
  uint64_t blocks = 0;
  uint64_t doubleBlocks = 0;
  uint64_t chunkRoundTrips = 0;
  float peak = 0.0f;          // largest |output| for finite input
  uint64_t nonFinite = 0;     // output samples that were NaN or infinite
  long heapGrowthBytes = 0;   // bytes in use on the heap, end minus start
  long residentGrowthKb = 0;  // resident set size, end minus start
};

// An hour-long session in miniature or in full: random automation of all
// seven parameters in 0..1 every block, random block sizes (0 and negative
// among them), single or double precision at random, in place or not,
// chunk saves and restores, ignored invalid sample-rate requests, and
// noise with stretches of silence. Memory is measured after a warm-up.
SoakResult runSoak(const SoakRun& run);

// What a soak must stay within: outputs for input in -1..1 and parameters in
// 0..1, and the resident-set slack for page-ins after the warm-up (the heap
// must not grow at all).
constexpr float kSoakPeakBound = 64.0f;
constexpr long kSoakResidentSlackKb = 1024;

// ---- Denormal cost --------------------------------------------------------

struct DenormalRun {
  float sampleRate;
  bool doublePrecision;
  bool hostFlushToZero;  // FTZ and DAZ set on the calling thread, as some hosts do
  double burstSeconds = 2.0;
  double silenceSeconds = 7200.0;
  double windowSeconds = 600.0;
  int32_t blockSize = 512;
};

struct DenormalWindow {
  double startSeconds;       // of audio, from the start of the silence
  double meanNsPerSample;    // processing time per host sample
  double worstNsPerSample;   // slowest block of the window, per sample
  int64_t subnormalsInState; // subnormal floats in the engine state at the end
};

struct DenormalResult {
  DenormalWindow burst;
  std::vector<DenormalWindow> silence;
};

DenormalResult runDenormal(const DenormalRun& run);

}  // namespace vantorelle::hardening
