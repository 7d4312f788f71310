#pragma once
// A 32-bit pixel buffer and the few shapes the editor draws, anti-aliased by
// coverage: rectangles with round corners, circles and arcs of a ring, lines.
// Pixels are 0x00RRGGBB words, rows top to bottom: the layout of an X11
// depth-24 ZPixmap and of a top-down 32-bit Windows DIB alike. Geometry is
// float arithmetic without library calls (sqrt aside, which is exact), so the
// same calls give the same pixels on every platform. [main-thread]
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantorelle::editor {

using Color = uint32_t;  // 0xRRGGBB

// a weighs b against c: 0 gives c, 255 gives b.
Color mix(Color b, Color c, int a);

struct Rect {
  float x0, y0, x1, y1;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Coverage of one shape, 0 to 255 per pixel, kept for the shape's bounds so
// that overlapping pieces of it (a polyline's joints) do not add up.
class Mask {
 public:
  void reset(int x0, int y0, int x1, int y1);  // the pixels it may cover
  void add(int x, int y, float coverage);      // keeps the larger coverage
  // The segment as a stroke of the given width with round ends.
  void line(float ax, float ay, float bx, float by, float width);
  int x0() const { return x0_; }
  int y0() const { return y0_; }
  int width() const { return w_; }
  int height() const { return h_; }
  uint8_t at(int x, int y) const { return cover_[static_cast<size_t>(y - y0_) * w_ + (x - x0_)]; }

 private:
  int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;
  std::vector<uint8_t> cover_;
};

class Canvas {
 public:
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  const uint32_t* pixels() const { return pixels_.data(); }
  uint32_t pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // Drawing stays inside the clip (whole pixels), the whole canvas at first.
  struct Clip {
    int x0, y0, x1, y1;
  };
  void setClip(int x0, int y0, int x1, int y1);
  void clearClip() { setClip(0, 0, width_, height_); }
  Clip clip() const { return {clipX0_, clipY0_, clipX1_, clipY1_}; }
  void restoreClip(const Clip& c) { setClip(c.x0, c.y0, c.x1, c.y1); }
  void intersectClip(int x0, int y0, int x1, int y1);
  // Some of r lies inside the clip (so drawing there can show).
  bool touches(const Rect& r) const {
    return r.x1 > clipX0_ && r.x0 < clipX1_ && r.y1 > clipY0_ && r.y0 < clipY1_;
  }

  void blend(int x, int y, Color color, int alpha);  // alpha 0..255, clipped
  void fill(Color color);
  // Whole pixels from (x0, y0) up to, not including, (x1, y1).
  void fillPixels(int x0, int y0, int x1, int y1, Color color);
  void fillRoundRect(const Rect& r, float radius, Color color, int alpha = 255);
  // The outline inside r, `width` wide.
  void strokeRoundRect(const Rect& r, float radius, float width, Color color, int alpha = 255);
  void fillCircle(float cx, float cy, float radius, Color color, int alpha = 255);
  // A ring of radius r (its middle), `width` wide, from angle `from` to `to`
  // (radians, clockwise from twelve o'clock, from < to), with round ends.
  void arc(float cx, float cy, float r, float width, float from, float to, Color color);
  void line(float ax, float ay, float bx, float by, float width, Color color, int alpha = 255);
  void paint(const Mask& mask, Color color, int alpha = 255);
  // An 8-bit coverage bitmap (a glyph) with its top left at (x, y).
  void paintAlpha(int x, int y, const uint8_t* alpha, int w, int h, int stride, Color color);

 private:
  struct Span {
    int x0, y0, x1, y1;
  };
  // The whole pixels a shape's bounds reach inside the clip; false if none.
  bool clipBounds(float x0, float y0, float x1, float y1, Span& s) const;

  int width_ = 0, height_ = 0;
  int clipX0_ = 0, clipY0_ = 0, clipX1_ = 0, clipY1_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace vantorelle::editor
