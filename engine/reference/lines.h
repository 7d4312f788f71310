#pragma once
// The sixteen delay lines of the network, both channels: line k's left and
// right rings share one position. A write goes to the position, the
// position advances (back to 0 past the last cell), and the read comes from
// the new position: a ring of length R delays by R - 1 internal steps.
#include <array>
#include <cstdint>

#include "engine/reverb_state.h"

namespace vantorelle::reference {

struct Line {
  float* left;
  float* right;
  int32_t* pos;
  int32_t last;  // ring length - 1

  void advance() const { *pos = *pos >= last ? 0 : *pos + 1; }
};
using Lines = std::array<Line, kNumLines>;  // lines 1-16 at 0-15

Lines linesOf(ReverbState& st);

}  // namespace vantorelle::reference
