/*
 * Passes four taps per channel through three banks of delay lines, replacing them at each stage,
 * then mixes the last outputs into the feedback vector.
 */
#include "engine/reference/matrix_stages.h"

#include "engine/reference/householder.h"

namespace vantorelle::reference {

void runMatrixStage(ReverbState& st, const Lines& lines, int32_t stage) {
  const int32_t first = 4 * stage;
  float mixed[4];
  householder(st.tapL, st.sumL, mixed);
  for (int32_t i = 0; i < 4; ++i) lines[first + i].left[*lines[first + i].pos] = mixed[i];
  householder(st.tapR, st.sumR, mixed);
  for (int32_t i = 0; i < 4; ++i) lines[first + i].right[*lines[first + i].pos] = mixed[i];
  // Advancing waits until both channels are written, because they share the position.
  for (int32_t i = 0; i < 4; ++i) {
    const Line& line = lines[first + i];
    line.advance();
    st.tapL[i] = line.left[*line.pos];
    st.tapR[i] = line.right[*line.pos];
  }
}

void runFinalMix(ReverbState& st) {
  householder(st.tapL, st.sumL, st.feedbackL);
  householder(st.tapR, st.sumR, st.feedbackR);
}

void runMatrixStages(ReverbState& st, const Lines& lines) {
  for (int32_t stage = 1; stage <= 3; ++stage) runMatrixStage(st, lines, stage);
  runFinalMix(st);
}

}  // namespace vantorelle::reference
