#pragma once
// The plug-in's VST 3 class IDs and class texts, formed from the core's
// identity.
//
// The processor's ID is the form hosts match against a VST 2.4 plug-in when
// they replace it: 'V' 'S' 'T', the VST 2.4 unique ID as four bytes, most
// significant first, then the first nine characters of the effect name in
// lower case (zero-padded). A host that loads a project saved with the
// VST 2.4 build then picks this class. The controller's ID is formed the
// same way from 'V' 'S' 'E'.
#include <cstdint>

#include "core/identity.h"
#include "formats/vst3/abi.h"

namespace vantorelle::vst3shell {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The 16 bytes in reading order, as four big-endian words.
struct ClassIdWords {
  uint32_t l1, l2, l3, l4;
};

constexpr ClassIdWords vst2CompatibleWords(char third, int32_t uniqueId, const char* name) {
  unsigned char b[16] = {'V', 'S', static_cast<unsigned char>(third)};
  for (int i = 0; i < 4; ++i)
    b[3 + i] = static_cast<unsigned char>(static_cast<uint32_t>(uniqueId) >> (24 - 8 * i));
  bool ended = false;
  for (int i = 0; i < 9; ++i) {
    ended = ended || name[i] == 0;
    b[7 + i] = ended ? 0 : static_cast<unsigned char>(asciiLower(name[i]));
  }
  auto word = [&b](int at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
  };
  return {word(0), word(4), word(8), word(12)};
}

inline constexpr ClassIdWords kProcessorWords = vst2CompatibleWords('T', kUniqueID, kEffectName);
inline constexpr ClassIdWords kControllerWords = vst2CompatibleWords('E', kUniqueID, kEffectName);

inline constexpr vst3::Uid kProcessorUid =
    vst3::makeUid(kProcessorWords.l1, kProcessorWords.l2, kProcessorWords.l3, kProcessorWords.l4);
inline constexpr vst3::Uid kControllerUid = vst3::makeUid(
    kControllerWords.l1, kControllerWords.l2, kControllerWords.l3, kControllerWords.l4);

inline constexpr const char* kSubCategories = "Fx|Reverb";
inline constexpr const char* kVendorUrl = "";
inline constexpr const char* kVendorEmail = "";
inline constexpr const char* kControllerName = "Vantorelle Controller";

// The message in which the processor tells the controller the host's sample
// rate (through the host, IConnectionPoint), and its attribute (a float).
inline constexpr const char* kSampleRateMessage = "VantorelleSampleRate";
inline constexpr const char* kSampleRateAttribute = "rate";

}  // namespace vantorelle::vst3shell
