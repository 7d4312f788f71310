#pragma once
// Matrix stages: the late reverberation. Three cascaded stages of four lines,
// each fed by a Householder mix of the taps; a fourth mix of the last
// stage's outputs is the feedback vector. Cost per step and channel: 12 line
// writes, 12 reads, 4 mixes.
#include <cstdint>

#include "engine/reference/lines.h"
#include "engine/reverb_state.h"

namespace vantorelle::reference {

// Stage `stage` (1-3): mixes each channel's taps into lines 4 stage + 1 ..
// 4 stage + 4, advances them and reads their outputs into the taps.
void runMatrixStage(ReverbState& st, const Lines& lines, int32_t stage);

// The mix of the taps into feedbackL/feedbackR.
void runFinalMix(ReverbState& st);

// Stages 1-3, then the final mix.
void runMatrixStages(ReverbState& st, const Lines& lines);

}  // namespace vantorelle::reference
