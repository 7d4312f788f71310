/*
 * Turns a Contents into the bytes of a preset file and back, entirely in memory. write works out
 * the offsets first, since the header names the position of a list that follows the data. read
 * goes from header to list to entries and checks each range before touching it, because get itself
 * does no bounds check.
 */
#include "tools/vst3preset/vst3_preset.h"

#include <cstdint>
#include <cstring>

namespace vantorelle::vst3preset {
namespace {

constexpr size_t kHeaderSize = 48;  // "VST3", version, 32 hex digits, list offset
constexpr size_t kEntrySize = 20;   // id, offset, size

void put(std::vector<unsigned char>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint64_t get(const std::vector<unsigned char>& in, size_t at, int bytes) {
  uint64_t value = 0;
  // Widened before the shift, as the upper bytes of an 8-byte value move by up to 56 bits.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[at + i]) << (8 * i);
  return value;
}

}  // namespace

std::vector<unsigned char> write(const Contents& contents) {
  std::vector<unsigned char> out;
  out.insert(out.end(), {'V', 'S', 'T', '3'});
  put(out, 1, 4);
  std::string id = contents.classId;
  // Cut or padded to exactly 32, or the offsets below would all be wrong.
  id.resize(32, '0');
  out.insert(out.end(), id.begin(), id.end());
  // A 28-byte component with an empty controller gives 48, 76 and 76, and a file of 124 bytes.
  const uint64_t compAt = kHeaderSize;
  const uint64_t contAt = compAt + contents.component.size();
  const uint64_t listAt = contAt + contents.controller.size();
  put(out, listAt, 8);
  out.insert(out.end(), contents.component.begin(), contents.component.end());
  out.insert(out.end(), contents.controller.begin(), contents.controller.end());
  out.insert(out.end(), {'L', 'i', 's', 't'});
  put(out, 2, 4);
  out.insert(out.end(), {'C', 'o', 'm', 'p'});
  put(out, compAt, 8);
  put(out, contents.component.size(), 8);
  out.insert(out.end(), {'C', 'o', 'n', 't'});
  put(out, contAt, 8);
  put(out, contents.controller.size(), 8);
  return out;
}

bool read(const std::vector<unsigned char>& file, Contents& contents, std::string& error) {
  if (file.size() < kHeaderSize || std::memcmp(file.data(), "VST3", 4) != 0) {
    error = "not a .vstpreset file";
    return false;
  }
  if (get(file, 4, 4) != 1) {
    error = "unknown .vstpreset version";
    return false;
  }
  Contents read;
  read.classId.assign(reinterpret_cast<const char*>(file.data()) + 8, 32);
  const uint64_t listAt = get(file, 40, 8);
  // Subtracting after the first test avoids listAt + 8, which could wrap for a huge offset.
  if (listAt > file.size() || file.size() - listAt < 8 ||
      std::memcmp(file.data() + listAt, "List", 4) != 0) {
    error = "no chunk list";
    return false;
  }
  const uint64_t count = get(file, listAt + 4, 4);
  // In a 124-byte file with its list at 76, (124 - 76 - 8) / 20 allows 2 entries.
  if (count > (file.size() - listAt - 8) / kEntrySize) {
    error = "the chunk list runs past the end";
    return false;
  }
  bool hasComponent = false;
  for (uint64_t e = 0; e < count; ++e) {
    const size_t at = listAt + 8 + e * kEntrySize;
    const uint64_t offset = get(file, at + 4, 8), size = get(file, at + 12, 8);
    if (offset > file.size() || size > file.size() - offset) {
      error = "a chunk lies outside the file";
      return false;
    }
    const std::vector<unsigned char> data(file.begin() + offset, file.begin() + offset + size);
    // Other ids are skipped, and a repeated id replaces the earlier data.
    if (std::memcmp(file.data() + at, "Comp", 4) == 0) {
      read.component = data;
      hasComponent = true;
    } else if (std::memcmp(file.data() + at, "Cont", 4) == 0) {
      read.controller = data;
    }
  }
  if (!hasComponent) {
    error = "no processor state";
    return false;
  }
  // Assigned only now, so a failed read leaves the caller's contents as they were.
  contents = read;
  return true;
}

}  // namespace vantorelle::vst3preset
