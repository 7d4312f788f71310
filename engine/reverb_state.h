#pragma once
#include <cstdint>

namespace vantorelle {

// Ring lengths of the predelay and the sixteen lines of each channel. A line
// of ring length R delays by R - 1 internal steps; its storage has four
// spare cells that processing never touches.
constexpr int32_t kPredelayCells = 4102;
constexpr int32_t kPredelayMaxLength = kPredelayCells - 1;  // last usable position
constexpr int32_t kNumLines = 16;
constexpr int32_t kRingLength[kNumLines] = {93,  351, 927, 94,   // diffusers 1-4
                                            79,  933, 937, 842,  // stage 1: lines 5-8
                                            934, 49,  868, 742,  // stage 2: lines 9-12
                                            120, 129, 218, 71};  // stage 3: lines 13-16
constexpr int32_t kLineSpare = 4;
constexpr int32_t kDistanceCells = 52;

// The engine's whole persistent state, in the documented member order.
// Value-initialised to the construction values except the positions (1) and
// the generator seeds, which the Reverb constructor sets.
struct ReverbState {
  float predelayL[kPredelayCells];
  float predelayR[kPredelayCells];
  int32_t predelayPos;

  float line1L[93 + kLineSpare], line2L[351 + kLineSpare], line3L[927 + kLineSpare],
      line4L[94 + kLineSpare], line5L[79 + kLineSpare], line6L[933 + kLineSpare],
      line7L[937 + kLineSpare], line8L[842 + kLineSpare], line9L[934 + kLineSpare],
      line10L[49 + kLineSpare], line11L[868 + kLineSpare], line12L[742 + kLineSpare],
      line13L[120 + kLineSpare], line14L[129 + kLineSpare], line15L[218 + kLineSpare],
      line16L[71 + kLineSpare];
  float line1R[93 + kLineSpare], line2R[351 + kLineSpare], line3R[927 + kLineSpare],
      line4R[94 + kLineSpare], line5R[79 + kLineSpare], line6R[933 + kLineSpare],
      line7R[937 + kLineSpare], line8R[842 + kLineSpare], line9R[934 + kLineSpare],
      line10R[49 + kLineSpare], line11R[868 + kLineSpare], line12R[742 + kLineSpare],
      line13R[120 + kLineSpare], line14R[129 + kLineSpare], line15R[218 + kLineSpare],
      line16R[71 + kLineSpare];
  int32_t pos1, pos2, pos3, pos4, pos5, pos6, pos7, pos8, pos9, pos10, pos11, pos12, pos13,
      pos14, pos15, pos16;

  float feedbackL[4], solidL[4], reflectL[4], tapL[4], sumL;
  float feedbackR[4], solidR[4], reflectR[4], tapR[4], sumR;

  float mixL, smoothL, distanceL[kDistanceCells];
  float mixR, smoothR, distanceR[kDistanceCells];
  int32_t distanceFill;

  float subPhase, lastOutL, outL, lastOutR, outR;
  uint32_t rngL, rngR;
};

}  // namespace vantorelle
