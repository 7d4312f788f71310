#pragma once
// The saved state: the seven parameter values as 28 bytes of little-endian
// IEEE-754 floats, in index order, no header. Every format saves and loads
// exactly these bytes, so a setting travels between builds and formats.
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle {

inline constexpr int32_t kChunkSize = 4 * kNumParameters;

// The bit patterns of the values, unchanged (out-of-range values included).
void encodeChunk(const ParameterValues& values, unsigned char (&chunk)[kChunkSize]);

// The values of a chunk, each clamped to 0..1: a NaN passes with its bits
// and -0.0 stays -0.0.
ParameterValues decodeChunk(const unsigned char (&chunk)[kChunkSize]);

float clampToUnit(float value);

}  // namespace vantorelle
