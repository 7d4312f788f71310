/*
 * Delays the stereo input and spreads it over four parallel lines, where the feedback computed by
 * the previous internal step re-enters the network. The resulting taps are the input of the first
 * matrix stage.
 */
#include "engine/reference/predelay_diffusers.h"

namespace vantorelle::reference {

StereoSample runPredelay(ReverbState& st, float inputL, float inputR, int32_t length) {
  st.predelayL[st.predelayPos] = inputL;
  st.predelayR[st.predelayPos] = inputR;
  ++st.predelayPos;
  // Wrapping after `length` uses length + 1 cells. A length of 0 settles on cell 0 and returns the
  // value just written; a length shortened below the current position wraps at once.
  if (st.predelayPos > length || st.predelayPos < 0) st.predelayPos = 0;
  return {st.predelayL[st.predelayPos], st.predelayR[st.predelayPos]};
}

void runDiffuser(ReverbState& st, const Line& line, int32_t k, StereoSample delayed,
                 const BlockSettings& s) {
  const int32_t pos = *line.pos;
  const float feedL = s.diffuserGain[k] * st.feedbackL[k];
  const float feedR = s.diffuserGain[k] * st.feedbackR[k];
  // A threshold of 0 makes all four lines diffuse, 1 leaves out line k = 3, and 4 or more makes
  // all of them plain delays.
  if (s.furnishThreshold <= 3 - k) {
    // v(n) = x(n) - v(n - D)/2 + f(n); tap(n) = v(n - D) + v(n)/2.
    const int32_t read = pos >= line.last ? 0 : pos + 1;
    // The cell read here is the one the position moves to below, so the tap uses the same delayed
    // value. An impulse of 1 without feedback gives a tap of 0.5 at once and 0.75 after the line's
    // delay.
    const float v = static_cast<float>(static_cast<double>(delayed.left) -
                                       0.5 * static_cast<double>(line.left[read])) + feedL;
    const float w = static_cast<float>(static_cast<double>(delayed.right) -
                                       0.5 * static_cast<double>(line.right[read])) + feedR;
    line.left[pos] = v;
    line.right[pos] = w;
    line.advance();
    st.tapL[k] = static_cast<float>(static_cast<double>(line.left[*line.pos]) + static_cast<double>(v) * 0.5);
    st.tapR[k] = static_cast<float>(static_cast<double>(line.right[*line.pos]) + static_cast<double>(w) * 0.5);
  } else {
    line.left[pos] = feedL + delayed.left;
    line.right[pos] = feedR + delayed.right;
    line.advance();
    st.tapL[k] = line.left[*line.pos];
    st.tapR[k] = line.right[*line.pos];
  }
}

void runDiffusers(ReverbState& st, const Lines& lines, float inputL, float inputR,
                  const BlockSettings& s) {
  const StereoSample delayed = runPredelay(st, inputL, inputR, s.predelayLength);
  for (int32_t k = 0; k < 4; ++k) runDiffuser(st, lines[k], k, delayed, s);
}

}  // namespace vantorelle::reference
