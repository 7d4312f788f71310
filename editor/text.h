#pragma once
// Text in DejaVu Sans, embedded in the binary, rasterised with stb_truetype:
// glyphs at any size, placed at quarter pixels, kerned, cached per size.
// [main-thread]
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "editor/canvas.h"

namespace vantorelle::editor {

enum class Align { left, centre, right };

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Sizes are the em size in pixels. Texts are UTF-8; a malformed byte
  // shows as U+FFFD.
  float width(std::string_view text, float size);
  float ascent(float size) const;   // above the baseline
  float descent(float size) const;  // below it, positive
  // Draws text with the baseline at y, aligned to x; returns the width.
  float draw(Canvas& canvas, float x, float y, std::string_view text, float size, Color color,
             Align align = Align::left);
  // The width of text's first n bytes (for a caret).
  float widthOfPrefix(std::string_view text, size_t n, float size) { return width(text.substr(0, n), size); }

  void clearCache() { glyphs_.clear(); }

 private:
  struct Glyph {
    int x0 = 0, y0 = 0, w = 0, h = 0;  // the bitmap's place relative to the pen
    std::vector<uint8_t> alpha;
  };
  const Glyph& glyph(int index, float size, int quarter);
  float scale(float size) const;
  template <typename Visit>
  float layout(std::string_view text, float size, Visit&& visit);

  struct Info;
  std::unique_ptr<Info> info_;
  std::map<std::tuple<int, uint32_t, int>, Glyph> glyphs_;
};

// The next code point of UTF-8 text at pos (advanced past it); U+FFFD for a
// malformed sequence (one byte skipped).
uint32_t nextCodePoint(std::string_view text, size_t& pos);

}  // namespace vantorelle::editor
