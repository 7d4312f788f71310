#pragma once
// The dither generators' seeds, drawn from the C library's rand when an
// instance is created: left first, then right. The plug-in never seeds rand
// itself, so instances created one after another start differently.
#include <cstdint>

namespace vantorelle {

struct GeneratorSeeds {
  uint32_t left;
  uint32_t right;
};

// 2^32 - r for the first non-zero r drawn (r * (2^32 - 1) modulo 2^32,
// starting from state 1). [main-thread]
uint32_t drawSeed();
GeneratorSeeds drawSeeds();

}  // namespace vantorelle
