#pragma once
// The stage checker's cases: what a stage reads besides the engine state,
// what it writes, and the table of one path's stages. The fast side of each
// stage is compiled once per kernel path (path_stages.cpp), the reference
// side once (reference_stages.cpp); both run the same case on copies of the
// same state.
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/reverb_state.h"

namespace vantorelle::stages {

constexpr int32_t kMaxSteps = 48;    // internal steps of a stage case (a chunk)
constexpr int32_t kMaxHosts = 1024;  // host samples of a host-rate or block case
constexpr int32_t kPad = 16;         // room for vector loads past a run

struct StageInput {
  float in[2][kMaxHosts + kPad];         // predelay, guard or block input
  double dry[2][kMaxHosts + kPad];       // the same in double (double path)
  float fb[2][4][kMaxSteps];             // feedback entering step j, or raw feedback
  float taps[2][4][kMaxSteps + kPad];    // stage 1's input, the wet taps, mix taps
  float outs[2][kMaxHosts + 1 + kPad];   // internal outputs to interpolate
  uint32_t states[2][kMaxHosts + 1];     // generator states
  float stepSize;                        // the accumulator's step (interpolation)
};

struct StageOutput {
  float values[2][kMaxHosts];     // delayed input, new outputs, guarded input, samples
  double doubles[2][kMaxHosts];   // the double path's guarded input or samples
  float taps[2][4][kMaxSteps];    // line outputs per step
  float fb[2][4][kMaxSteps];      // feedback per step
  float sums[2][kMaxSteps];       // negated tap sums per step
  uint32_t states[2][kMaxHosts + 1];
};

struct StageCase {
  int32_t n;         // steps or host samples
  bool doublePath;   // the double path's forms
  BlockSettings s;
  const StageInput* in;
};

enum Stage : int32_t {
  kPredelayDiffusers,
  kHouseholder,
  kMatrixStages,
  kWalls,
  kMixDistance,
  kGuard,
  kInterpolationDither,
  kGenerators,
  kNetwork,
  kBlock,
  kStageCount
};

struct StageInfo {
  const char* name;
  bool hostRate;  // n counts host samples (else internal steps)
  bool vectors;   // runs whole vectors of steps (the network runs the rest)
};
inline constexpr StageInfo kStageInfo[kStageCount] = {
    {"predelay and diffusers", false, true}, {"householder", false, true},
    {"matrix stages", false, true},          {"wall treatments", false, true},
    {"mix and distance", false, true},       {"guard", true, false},
    {"interpolation and dither", true, false}, {"generators", true, false},
    {"network", false, false},               {"block", true, false}};

using StageRun = void (*)(ReverbState& st, const StageCase& c, StageOutput& out);

// run(0.0f) or run(0.0) by the case's precision.
template <typename Run>
void inPrecision(const StageCase& c, Run&& run) {
  if (c.doublePath)
    run(0.0);
  else
    run(0.0f);
}

struct PathStages {
  const char* name;
  int32_t lanes;  // vector width in floats
  StageRun run[kStageCount];
};

// The reference side.
extern const PathStages kReferenceStages;

}  // namespace vantorelle::stages
