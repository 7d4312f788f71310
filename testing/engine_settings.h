#pragma once
// The settings that the engine's benchmarks and the stage checker's timing
// mode measure.
#include "core/parameter_table.h"

namespace vantorelle {

// The defaults, or the most expensive settings: every diffuser line an
// allpass, every wall element treated, the whole distance chain.
inline ParameterValues measuredSettings(bool expensive) {
  ParameterValues p = kDefaultValues;
  if (expensive) {
    p.distance = 1.0f;
    p.furnish = 1.0f;
    p.solidWall = 0.0f;
    p.reflectWall = 0.0f;
  }
  return p;
}

}  // namespace vantorelle
