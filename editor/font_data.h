#pragma once
// DejaVu Sans (Bitstream Vera licence; see THIRD-PARTY-NOTICES.md), the
// unmodified font file, embedded at build time.
#include <cstddef>

namespace vantorelle::editor {

extern const unsigned char kDejaVuSans[];
extern const size_t kDejaVuSansSize;

}  // namespace vantorelle::editor
