#pragma once
// The stages of one internal step of the network, each a small unit that
// works on the engine state, one step at a time in the order the processing
// is described. Left and right run the same arithmetic on separate rings and
// share every position. Test-only: the reference engine is built from them.
#include <array>
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/reverb_state.h"

namespace vantorelle::reference {

// One delay line of both channels: the left and right rings share a position.
struct Line {
  float* left;
  float* right;
  int32_t* pos;
  int32_t last;  // ring length - 1

  void advance() const { *pos = *pos >= last ? 0 : *pos + 1; }
};
using Lines = std::array<Line, kNumLines>;

Lines linesOf(ReverbState& st);

// Predelay, then diffuser lines 1-4 fed by its output and their scaled
// feedback element; each a plain delay or an allpass (coefficient 0.5).
// Leaves the line outputs in tapL/tapR. Cost: 5 ring accesses per channel.
void runDiffusers(ReverbState& st, const Lines& lines, float inputL, float inputR,
                  const BlockSettings& s);

// Householder mix 2I - J of four taps: doubles the vector's length; stores
// the negated tap sum. Cost: 3 adds and 4 fused multiply-adds.
void householder(const float t[4], float& negatedSum, float out[4]);

// Three cascaded stages of four lines, each fed by a Householder mix of the
// taps, and the final mix into feedbackL/feedbackR. Cost: 12 line writes,
// 12 reads and 4 mixes per channel.
void runMatrixStages(ReverbState& st, const Lines& lines);

// Wall treatments of the feedback elements count..3: the reflective averaging
// y = (x + y') / 2, then the solid-wall shelf (1 - z^-1/2) / (1 - 15z^-1/32),
// 16/17 at DC rising to 48/47 at the internal Nyquist frequency.
void runWalls(ReverbState& st, const BlockSettings& s);

// Wet/dry mix, one-pole smoothing, fractional blend and the distance chain of
// one channel; returns the channel's new internal output. The float form
// takes the dry term in double; the double form carries every value
// unrounded and rounds only what it stores. Cost: up to 52 halvings.
float mixAndDistance(const float tap[4], float input, float& mix, float& smooth, float* chain,
                     int32_t fill, const BlockSettings& s);
double mixAndDistance(const float tap[4], double input, float& mix, float& smooth, float* chain,
                      int32_t fill, const BlockSettings& s);

}  // namespace vantorelle::reference
