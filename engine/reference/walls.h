#pragma once
// Wall treatments of the feedback vector, elements count..3 (a count of 4 or
// beyond 0..3 treats none): the reflective averaging y = (x + y') / 2, then
// the solid-wall shelf (1 - z^-1/2) / (1 - 15z^-1/32), 16/17 at DC rising to
// 48/47 at the internal Nyquist frequency. Cost per treated element and
// channel: 2 adds and 2 multiplies each.
#include "engine/block_settings.h"
#include "engine/reverb_state.h"

namespace vantorelle::reference {

void runWalls(ReverbState& st, const BlockSettings& s);

}  // namespace vantorelle::reference
