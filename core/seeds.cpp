/*
 * Turns successive rand results into non-zero seeds, one per channel.
 */
#include "core/seeds.h"

#include <cstdlib>

namespace vantorelle {

uint32_t drawSeed() {
  // Starting at 1 forces a draw; 0 repeats, 1 gives 4294967295.
  uint32_t state = 1;
  while (state < 16386) state = static_cast<uint32_t>(std::rand()) * 0xFFFFFFFFu;
  return state;
}

GeneratorSeeds drawSeeds() {
  const uint32_t left = drawSeed();
  return {left, drawSeed()};
}

}  // namespace vantorelle
