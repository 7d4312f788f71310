/*
 * Replays a list of scenario commands, in order, on one Reverb and collects the samples it
 * produces. Rate, parameter and chunk commands only change local state, which the next process
 * command hands to the engine along with its block. The reverb, the parameters, the rate and the
 * input generator live for the whole run, so reordering commands can change the output.
 */
#include "core/parameter_table.h"
#include "testing/scenario/engine_runner.h"

#include <cmath>
#include <memory>

#include "engine/reverb.h"

namespace vantorelle::scenario {
namespace {

// The array order maps a command's index or chunk slot to a field: index 4 is predelay. An index
// outside the range gives null, which callers with unchecked indices must test.
float* member(ParameterValues& p, int32_t index) {
  float* const members[kNumParameters] = {&p.rt60,     &p.furnish, &p.solidWall, &p.reflectWall,
                                          &p.predelay, &p.dryWet,  &p.distance};
  return index >= 0 && index < kNumParameters ? members[index] : nullptr;
}

template <typename Sample, typename Process>
void processBlock(const Command& c, InputGenerator& input, Output& out, Process process) {
  const size_t n = c.frames > 0 ? static_cast<size_t>(c.frames) : 0;
  std::vector<Sample> inL(n), inR(n), outL(n), outR(n);
  input.fill(inL.data(), inR.data(), c.frames);
  if (c.inPlace) {
    // Outputs alias the inputs here, so the engine overwrites its own source; the copies below let
    // both cases share one append.
    process(inL.data(), inR.data(), inL.data(), inR.data(), c.frames);
    outL = inL;
    outR = inR;
  } else {
    process(inL.data(), inR.data(), outL.data(), outR.data(), c.frames);
  }
  out.append(outL.data(), outR.data(), c.frames);
}

}  // namespace

Output runOnEngine(const std::vector<Command>& commands, uint32_t seedL, uint32_t seedR) {
  auto reverb = std::make_unique<Reverb>(seedL, seedR);
  ParameterValues params = kDefaultValues;
  float sampleRate = 44100.0f;
  InputGenerator input;
  Output out;
  out.seedL = seedL;
  out.seedR = seedR;
  for (const Command& c : commands) {
    switch (c.op) {
      case Op::Rate: {
        const float rate = static_cast<float>(c.value);
        // Tested after narrowing to float: 1e-60 becomes 0 and is rejected, leaving the earlier
        // rate in force.
        if (std::isfinite(rate) && rate > 0.0f) sampleRate = rate;
        break;
      }
      case Op::Param:
        if (float* m = member(params, c.index)) *m = static_cast<float>(c.value);
        break;
      case Op::Chunk:
        // Slots are clamped to 0..1, so 1.5 is stored as 1, whereas Param stores its value
        // unclamped.
        for (int32_t i = 0; i < kNumParameters; ++i) {
          const float v = c.chunk[i];
          *member(params, i) = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        }
        break;
      case Op::Input:
        input.start(c);
        break;
      case Op::Process:
        if (c.doublePrecision) {
          processBlock<double>(c, input, out, [&](const double* il, const double* ir, double* ol,
                                                  double* orr, int32_t n) {
            reverb->processDoubleReplacing(il, ir, ol, orr, n, params, sampleRate);
          });
        } else {
          processBlock<float>(c, input, out, [&](const float* il, const float* ir, float* ol,
                                                 float* orr, int32_t n) {
            reverb->processReplacing(il, ir, ol, orr, n, params, sampleRate);
          });
        }
        break;
      case Op::Mains:
      case Op::Seed:
        break;  // the engine has no reaction to either
    }
  }
  return out;
}

}  // namespace vantorelle::scenario
