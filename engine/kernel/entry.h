#pragma once
// The two process functions of this translation unit's kernel (declared in
// engine/kernel.h). Included by the one source of each path.
#include "engine/kernel.h"
#include "engine/kernel/block.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {

void processSingle(ReverbState& st, const float* inL, const float* inR, float* outL, float* outR,
                   int32_t count, const BlockSettings& s) {
  processBlock<float>(st, inL, inR, outL, outR, count, s);
}

void processDouble(ReverbState& st, const double* inL, const double* inR, double* outL,
                   double* outR, int32_t count, const BlockSettings& s) {
  processBlock<double>(st, inL, inR, outL, outR, count, s);
}

}  // namespace vantorelle::VANTORELLE_KERNEL_NS
