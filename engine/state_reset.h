#pragma once
// The end-of-block check of the engine state and the reset it may call for.
#include "engine/reverb_state.h"

namespace vantorelle {

// True when a non-finite value has reached the network's memories.
bool stateIsPoisoned(const ReverbState& st);

// Back to the construction values, keeping the generator states.
void resetToConstruction(ReverbState& st);

}  // namespace vantorelle
