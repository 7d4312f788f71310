#pragma once
// Matrix stages 2 and 3 over one vector of steps: lines From..From+3 read,
// mixed (Householder) and written into lines To..To+3, both channels. Stage
// 1 takes the diffusers' taps (predelay_diffusers.h) and the final mix
// feeds the walls and the wet signal (network.h). Cost per vector: 8 reads,
// 8 writes and a mix of each channel.
#include <cstdint>

#include "engine/kernel/householder.h"
#include "engine/kernel/line_runs.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// The mixed taps t into lines To..To+3.
template <int32_t To>
VR_INLINE void writeStage(LineRun* writes, int32_t j, const VecF (&o)[2][4]) {
  writePair<kRingLength[To]>(writes[To], j, o[0][0], o[1][0]);
  writePair<kRingLength[To + 1]>(writes[To + 1], j, o[0][1], o[1][1]);
  writePair<kRingLength[To + 2]>(writes[To + 2], j, o[0][2], o[1][2]);
  writePair<kRingLength[To + 3]>(writes[To + 3], j, o[0][3], o[1][3]);
}

// Lines From..From+3 into t.
template <int32_t From>
VR_INLINE void readStage(LineRun* reads, int32_t j, VecF (&t)[2][4]) {
  readPair<kRingLength[From]>(reads[From], j, t[0][0], t[1][0]);
  readPair<kRingLength[From + 1]>(reads[From + 1], j, t[0][1], t[1][1]);
  readPair<kRingLength[From + 2]>(reads[From + 2], j, t[0][2], t[1][2]);
  readPair<kRingLength[From + 3]>(reads[From + 3], j, t[0][3], t[1][3]);
}

template <int32_t From, int32_t To>
VR_INLINE void stageVector(LineRun* reads, LineRun* writes, int32_t j) {
  VecF t[2][4], o[2][4], s[2];
  readStage<From>(reads, j, t);
  householderPair(t, o, s);
  writeStage<To>(writes, j, o);
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
