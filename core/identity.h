#pragma once
// Who the plug-in is, in every format.
#include <cstdint>

namespace vantorelle {

inline constexpr const char* kEffectName = "Vantorelle";
inline constexpr const char* kVendorName = "fenwhistle";
inline constexpr const char* kProductName = "fenwhistle Vantorelle";
inline constexpr int32_t kVendorVersion = 1000;

// "vntr", the first character in the most significant byte.
inline constexpr int32_t kUniqueID = ('v' << 24) | ('n' << 16) | ('t' << 8) | 'r';

}  // namespace vantorelle
