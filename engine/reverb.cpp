#include "engine/reverb.h"

#include "engine/float_environment.h"
#include "engine/kernel.h"
#include "engine/state_reset.h"

namespace vantorelle {
namespace {

// Block set-up, the kernel of the chosen instruction set, and the reset of
// a state that a non-finite value has reached.
template <typename Sample, typename Kernel>
void processFrame(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                  Sample* outR, int32_t count, const ParameterValues& params, float sampleRate,
                  Kernel sse2Kernel, Kernel avx2Kernel) {
  ScopedFloatDefaults floatDefaults;
  const BlockSettings s = computeBlockSettings(params, sampleRate);
  if (count <= 0) return;
  const Kernel kernel = activeKernelPath() == KernelPath::Avx2 ? avx2Kernel : sse2Kernel;
  kernel(st, inL, inR, outL, outR, count, s);
  if (stateIsPoisoned(st)) resetToConstruction(st);
}

}  // namespace

Reverb::Reverb(uint32_t seedL, uint32_t seedR) : state_{}, seedL_(seedL), seedR_(seedR) {
  reset();
}

void Reverb::reset() {
  resetToConstruction(state_);
  state_.rngL = seedL_;
  state_.rngR = seedR_;
}

void Reverb::processReplacing(const float* inL, const float* inR, float* outL, float* outR,
                              int32_t count, const ParameterValues& params, float sampleRate) {
  processFrame(state_, inL, inR, outL, outR, count, params, sampleRate, sse2::processSingle,
               avx2::processSingle);
}

void Reverb::processDoubleReplacing(const double* inL, const double* inR, double* outL,
                                    double* outR, int32_t count, const ParameterValues& params,
                                    float sampleRate) {
  processFrame(state_, inL, inR, outL, outR, count, params, sampleRate, sse2::processDouble,
               avx2::processDouble);
}

}  // namespace vantorelle
