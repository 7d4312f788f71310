/*
 * Filters the feedback vector in place between the final matrix mix and the next step's diffusers,
 * with one state cell per element and filter.
 */
#include "engine/reference/walls.h"

namespace vantorelle::reference {

void runWalls(ReverbState& st, const BlockSettings& s) {
  if (s.reflectCount >= 0 && s.reflectCount <= 3) {
    for (int32_t k = s.reflectCount; k < 4; ++k) {
      st.feedbackL[k] = (st.feedbackL[k] + st.reflectL[k]) * 0.5f;
      st.reflectL[k] = st.feedbackL[k];
      st.feedbackR[k] = (st.feedbackR[k] + st.reflectR[k]) * 0.5f;
      st.reflectR[k] = st.feedbackR[k];
    }
  }
  if (s.solidCount >= 0 && s.solidCount <= 3) {
    for (int32_t k = s.solidCount; k < 4; ++k) {
      // An input of 1 then 0 from a silent state gives 1, then -0.03125, and leaves 0.46875 in the
      // state.
      const float hL = st.solidL[k] * 0.5f;
      st.feedbackL[k] = st.feedbackL[k] - hL * 0.0625f;
      st.solidL[k] = hL + st.feedbackL[k];
      const float hR = st.solidR[k] * 0.5f;
      st.feedbackR[k] = st.feedbackR[k] - hR * 0.0625f;
      st.solidR[k] = hR + st.feedbackR[k];
    }
  }
}

}  // namespace vantorelle::reference
