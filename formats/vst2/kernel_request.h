#pragma once
// Our one vendor-specific VST 2.4 request (effVendorSpecific with this
// index): ptr names a kernel path of the engine ("reference", "sse2",
// "avx2", "neon", "generic"); the instance runs on it from its next block
// and the answer is 1, or 0 for a path this build or CPU lacks.
// vantorelle-render --kernel sends it, so that a suspected fault of a fast
// kernel can be checked against the reference.
#include <cstdint>

namespace vantorelle {

inline constexpr int32_t kSelectKernelRequest = ('V' << 24) | ('t' << 16) | ('K' << 8) | 'p';

}  // namespace vantorelle
