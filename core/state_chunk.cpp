#include "core/state_chunk.h"

#include <cmath>
#include <cstring>

#include "core/parameter_table.h"

namespace vantorelle {
namespace {

void storeLittleEndian(unsigned char* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float loadLittleEndian(const unsigned char* in) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

float clampToUnit(float value) {
  // A NaN passes with its bits, on every target: written as plain
  // comparisons, WebAssembly's compiler makes a min of them, whose NaN is
  // its own.
  if (std::isnan(value)) return value;
  if (value < 0.0f) return 0.0f;
  if (value > 1.0f) return 1.0f;
  return value;
}

void encodeChunk(const ParameterValues& values, unsigned char (&chunk)[kChunkSize]) {
  for (int32_t i = 0; i < kNumParameters; ++i)
    storeLittleEndian(&chunk[4 * i], parameterValue(values, i));
}

ParameterValues decodeChunk(const unsigned char (&chunk)[kChunkSize]) {
  ParameterValues values{};
  for (int32_t i = 0; i < kNumParameters; ++i)
    setParameterValue(values, i, clampToUnit(loadLittleEndian(&chunk[4 * i])));
  return values;
}

}  // namespace vantorelle
