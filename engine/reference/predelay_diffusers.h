#pragma once
// Predelay and diffusers: delays the input by "Predlay" (up to 4096 internal
// steps), then feeds four lines in parallel, each also taking one scaled
// element of the feedback vector; a line is a plain delay or, by "Furnish",
// an allpass with coefficient 0.5 around its delay. Cost per step and
// channel: 5 ring writes, 5 reads, 4 multiply-adds.
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/reference/lines.h"
#include "engine/reverb_state.h"

namespace vantorelle::reference {

struct StereoSample {
  float left, right;
};

// Writes the input pair, advances the shared position (0 past `length`) and
// returns the pair written `length` steps earlier.
StereoSample runPredelay(ReverbState& st, float inputL, float inputR, int32_t length);

// Diffuser line k (0-3) fed by the predelay output and feedback element k;
// leaves its output in tapL[k] and tapR[k]. The diffusing form takes its
// difference x - r/2 in double and rounds it once.
void runDiffuser(ReverbState& st, const Line& line, int32_t k, StereoSample delayed,
                 const BlockSettings& s);

// The predelay, then lines 1-4 in order.
void runDiffusers(ReverbState& st, const Lines& lines, float inputL, float inputR,
                  const BlockSettings& s);

}  // namespace vantorelle::reference
