/*
 * Builds a table of pointers into ReverbState so the stages can address its separately named rings
 * by index. Nothing is copied: writes and advances through a Line change the state itself, so the
 * table must not outlive it.
 */
#include "engine/reference/lines.h"

namespace vantorelle::reference {

Lines linesOf(ReverbState& st) {
  float* const left[kNumLines] = {st.line1L,  st.line2L,  st.line3L,  st.line4L,
                                  st.line5L,  st.line6L,  st.line7L,  st.line8L,
                                  st.line9L,  st.line10L, st.line11L, st.line12L,
                                  st.line13L, st.line14L, st.line15L, st.line16L};
  float* const right[kNumLines] = {st.line1R,  st.line2R,  st.line3R,  st.line4R,
                                   st.line5R,  st.line6R,  st.line7R,  st.line8R,
                                   st.line9R,  st.line10R, st.line11R, st.line12R,
                                   st.line13R, st.line14R, st.line15R, st.line16R};
  // One position serves both channels, so a stage has to write left and right before a single
  // advance.
  int32_t* const pos[kNumLines] = {&st.pos1,  &st.pos2,  &st.pos3,  &st.pos4,
                                   &st.pos5,  &st.pos6,  &st.pos7,  &st.pos8,
                                   &st.pos9,  &st.pos10, &st.pos11, &st.pos12,
                                   &st.pos13, &st.pos14, &st.pos15, &st.pos16};
  Lines lines{};
  // The three lists and kRingLength must keep the same line order, or a position would wrap at
  // another ring's length.
  for (int32_t i = 0; i < kNumLines; ++i) lines[i] = {left[i], right[i], pos[i], kRingLength[i] - 1};
  return lines;
}

}  // namespace vantorelle::reference
