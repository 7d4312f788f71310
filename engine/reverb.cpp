/*
 * Both public process calls end in one template, which works out the block's settings, runs the
 * kernel for the sample type and instruction set, and then checks the state the kernel wrote. They
 * differ in sample type alone and share state_, so blocks of either precision carry on from the
 * same lines and positions.
 */
#include "engine/reverb.h"

#include "engine/float_environment.h"
#include "engine/kernel.h"
#include "engine/state_reset.h"

namespace vantorelle {
namespace {

template <typename Sample>
using Kernel = void (*)(ReverbState&, const Sample*, const Sample*, Sample*, Sample*, int32_t,
                        const BlockSettings&);

// The kernels of the active path, in each precision.
#if defined(VANTORELLE_KERNELS_X86)
#define VR_KERNEL(fn) (activeKernelPath() == KernelPath::Avx2 ? avx2::fn : sse2::fn)
#elif defined(VANTORELLE_KERNELS_NEON)
#define VR_KERNEL(fn) (neon::fn)
#else
#define VR_KERNEL(fn) (generic::fn)
#endif
// The pointer is never read; its type alone picks the overload, so processFrame passes inL to get
// the kernel of its own precision.
Kernel<float> activeKernel(const float*) { return VR_KERNEL(processSingle); }
Kernel<double> activeKernel(const double*) { return VR_KERNEL(processDouble); }
#undef VR_KERNEL

// Block set-up, the kernel of the chosen instruction set, and the reset of
// a state that a non-finite value has reached.
template <typename Sample>
void processFrame(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                  Sample* outR, int32_t count, const ParameterValues& params, float sampleRate) {
  ScopedFloatDefaults floatDefaults;
  const BlockSettings s = computeBlockSettings(params, sampleRate);
  if (count <= 0) return;
  activeKernel(inL)(st, inL, inR, outL, outR, count, s);
  // By now this block's output is written, so the reset only affects the next call; the generators
  // run on.
  if (stateIsPoisoned(st)) resetToConstruction(st);
}

}  // namespace

Reverb::Reverb(uint32_t seedL, uint32_t seedR) : state_{}, seedL_(seedL), seedR_(seedR) {
  reset();
}

void Reverb::reset() {
  // This keeps whatever the generators hold, so the seeds have to be stored separately for the
  // noise to repeat.
  resetToConstruction(state_);
  state_.rngL = seedL_;
  state_.rngR = seedR_;
}

void Reverb::processReplacing(const float* inL, const float* inR, float* outL, float* outR,
                              int32_t count, const ParameterValues& params, float sampleRate) {
  processFrame(state_, inL, inR, outL, outR, count, params, sampleRate);
}

void Reverb::processDoubleReplacing(const double* inL, const double* inR, double* outL,
                                    double* outR, int32_t count, const ParameterValues& params,
                                    float sampleRate) {
  processFrame(state_, inL, inR, outL, outR, count, params, sampleRate);
}

}  // namespace vantorelle
