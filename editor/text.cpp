/*
 * Decodes UTF-8, lays glyphs out along a pen and paints them from cached alpha bitmaps. Both
 * width() and draw() run through layout(), so measured and drawn text advance identically. glyph()
 * rasterises on first use and keeps the result until clearCache(). If the font cannot be
 * initialised its data pointer is null, and scales, widths and glyphs all come out zero or empty.
 */
#include "editor/text.h"

#include <cmath>
#include <cstring>

#include "editor/font_data.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb/stb_truetype.h"
#pragma GCC diagnostic pop

namespace vantorelle::editor {

// Defined here so that the header needs no stb_truetype; the destructor is in this file because
// unique_ptr needs the complete type.
struct Font::Info {
  stbtt_fontinfo font;
  int ascent = 0, descent = 0, lineGap = 0;
};

// pos must be below text.size(). The lead byte gives the length and each further byte adds six
// bits: E2 88 92 starts as 2, becomes 0x88, then 0x2212.
uint32_t nextCodePoint(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(pos);
  int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  uint32_t c = length == 1 ? b : b & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return c;
}

Font::Font() : info_(new Info) {
  // The embedded font is checked by the tests; a failure here leaves every
  // glyph empty rather than the editor without a window.
  if (stbtt_InitFont(&info_->font, kDejaVuSans, stbtt_GetFontOffsetForIndex(kDejaVuSans, 0)))
    stbtt_GetFontVMetrics(&info_->font, &info_->ascent, &info_->descent, &info_->lineGap);
  else
    std::memset(&info_->font, 0, sizeof info_->font);
}

Font::~Font() = default;

float Font::scale(float size) const {
  return info_->font.data ? stbtt_ScaleForMappingEmToPixels(&info_->font, size) : 0.0f;
}

float Font::ascent(float size) const { return info_->ascent * scale(size); }
// stb_truetype gives the descent as a negative number, hence the sign.
float Font::descent(float size) const { return -info_->descent * scale(size); }

const Font::Glyph& Font::glyph(int index, float size, int quarter) {
  uint32_t sizeBits;
  // The size's bits serve as the key, so only exactly equal sizes share a bitmap.
  std::memcpy(&sizeBits, &size, sizeof sizeBits);
  const auto key = std::make_tuple(index, sizeBits, quarter);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  if (info_->font.data) {
    const float s = scale(size), shift = 0.25f * quarter;
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBoxSubpixel(&info_->font, index, s, s, shift, 0.0f, &x0, &y0, &x1, &y1);
    g.x0 = x0;
    g.y0 = y0;
    g.w = x1 - x0;
    g.h = y1 - y0;
    if (g.w > 0 && g.h > 0) {
      g.alpha.assign(static_cast<size_t>(g.w) * g.h, 0);
      stbtt_MakeGlyphBitmapSubpixel(&info_->font, g.alpha.data(), g.w, g.h, g.w, s, s, shift, 0.0f, index);
    }
  }
  // Empty glyphs such as the space are cached too. The reference stays valid while others are
  // added, as map nodes do not move, but not past clearCache().
  return glyphs_.emplace(key, std::move(g)).first->second;
}

// Calls visit(glyph index, pen x) for each glyph and returns the advance.
template <typename Visit>
float Font::layout(std::string_view text, float size, Visit&& visit) {
  if (!info_->font.data) return 0.0f;
  const float s = scale(size);
  float pen = 0.0f;
  int previous = 0;
  for (size_t pos = 0; pos < text.size();) {
    const int index = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(nextCodePoint(text, pos)));
    // Index 0 is the missing glyph and also stands for no predecessor; neither is kerned.
    if (previous) pen += s * stbtt_GetGlyphKernAdvance(&info_->font, previous, index);
    visit(index, pen);
    int advance, bearing;
    stbtt_GetGlyphHMetrics(&info_->font, index, &advance, &bearing);
    pen += s * advance;
    previous = index;
  }
  return pen;
}

float Font::width(std::string_view text, float size) {
  return layout(text, size, [](int, float) {});
}

float Font::draw(Canvas& canvas, float x, float y, std::string_view text, float size, Color color,
                 Align align) {
  if (align != Align::left) {
    const float w = width(text, size);
    x -= align == Align::centre ? 0.5f * w : w;
  }
  // The baseline snaps to a whole pixel; only x has subpixel steps.
  const int baseline = static_cast<int>(std::floor(y + 0.5f));
  return layout(text, size, [&](int index, float pen) {
    const float at = x + pen;
    const float whole = std::floor(at);
    // At x = 10.6 the whole part is 10 and the quarter 2, a shift of half a pixel. The mask keeps
    // the quarter within 0 to 3 even if the fraction rounds up to 1.
    const int quarter = static_cast<int>((at - whole) * 4.0f) & 3;
    const Glyph& g = glyph(index, size, quarter);
    if (!g.alpha.empty())
      canvas.paintAlpha(static_cast<int>(whole) + g.x0, baseline + g.y0, g.alpha.data(), g.w, g.h, g.w, color);
  });
}

}  // namespace vantorelle::editor
