#pragma once
// .vstpreset files: "VST3", version 1, the class ID as 32 hex digits, the
// offset of the chunk list; the data; then "List", the entry count and per
// entry a four-character id, offset and size ("Comp": the processor state,
// "Cont": the controller state). Little-endian throughout.
#include <string>
#include <vector>

namespace vantorelle::vst3preset {

struct Contents {
  std::string classId;                 // 32 upper-case hex digits
  std::vector<unsigned char> component;   // "Comp"
  std::vector<unsigned char> controller;  // "Cont"
};

std::vector<unsigned char> write(const Contents& contents);

// False and a reason for anything that is not a preset file of this layout
// (entries that point outside the file included); a missing "Cont" is empty.
bool read(const std::vector<unsigned char>& file, Contents& contents, std::string& error);

}  // namespace vantorelle::vst3preset
