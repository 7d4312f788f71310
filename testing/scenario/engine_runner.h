#pragma once
// Runs a scenario directly on the engine, doing what the plug-in shell does
// with each command (rate requests, parameters, chunk restore with clamping).
#include <vector>

#include "testing/scenario/scenario.h"

namespace vantorelle::scenario {

Output runOnEngine(const std::vector<Command>& commands, uint32_t seedL, uint32_t seedR);

}  // namespace vantorelle::scenario
