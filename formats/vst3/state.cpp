/*
 * Bridges host streams and the core's state code, turning stream errors into a zero count or
 * false.
 */
#include "formats/vst3/state.h"

#include "core/state_chunk.h"

namespace vantorelle::vst3shell {

int32_t StreamSource::read(void* to, int32_t n) {
  if (!stream_ || n <= 0) return 0;
  int32_t got = 0;
  if (stream_->read(to, n, &got) != vst3::kResultOk) return 0;
  // Keeps the count within 0..n: with n = 28, a reported 40 becomes 28.
  return got < 0 ? 0 : got > n ? n : got;
}

bool writeState(vst3::IBStream* stream, const ParameterValues& values) {
  if (!stream) return false;
  unsigned char chunk[kChunkSize];
  encodeChunk(values, chunk);
  // Stays 0, and so fails the check, if the stream never sets it.
  int32_t written = 0;
  return stream->write(chunk, kChunkSize, &written) == vst3::kResultOk && written == kChunkSize;
}

}  // namespace vantorelle::vst3shell
