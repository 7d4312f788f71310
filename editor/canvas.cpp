/*
 * Draws anti-aliased shapes into a pixel buffer by measuring how far pixel centres lie from a
 * shape's edge. Shapes cut their bounds to the clip with clipBounds, turn distance into a coverage
 * that falls from 1 to 0 across one pixel, scale it with toAlpha and pass it to blend. Lines go
 * through a Mask and paint, glyph bitmaps through paintAlpha. The clip is shared state: setClip
 * keeps it inside the canvas, and blend and fillPixels rely on that for their indexes, so resize
 * has to come before drawing.
 */
#include "editor/canvas.h"

#include <algorithm>
#include <cmath>

#include "core/exact_math.h"

namespace vantorelle::editor {
namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Adding a half before the cast rounds to nearest: coverage 0.5 at alpha 255 gives 127.5 + 0.5, so
// 128. Negative coverage, from pixels beyond an edge, becomes 0.
int toAlpha(float coverage, int alpha) {
  return static_cast<int>(clamp01(coverage) * static_cast<float>(alpha) + 0.5f);
}

// Signed distance from (px, py) to a rectangle with round corners: below 0
// inside.
float roundRectDistance(const Rect& r, float radius, float px, float py) {
  const float hw = 0.5f * r.width(), hh = 0.5f * r.height();
  radius = std::min(radius, std::min(hw, hh));
  // Measured from the rectangle shrunk by the radius, whose corners are the arcs' centres. Where
  // both are positive a corner arc is nearest, otherwise a straight side. In a 10 x 10 square with
  // radius 2 the centre gives -3 - 2 = -5, the sharp corner sqrt(4 + 4) - 2 = 0.83.
  const float qx = std::fabs(px - (r.x0 + hw)) - (hw - radius);
  const float qy = std::fabs(py - (r.y0 + hh)) - (hh - radius);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Distance from p to the segment a-b.
float segmentDistance(float ax, float ay, float bx, float by, float px, float py) {
  const float dx = bx - ax, dy = by - ay;
  const float length2 = dx * dx + dy * dy;
  // A segment of no length takes t = 0 instead of dividing by zero; its stroke is then a dot
  // around a.
  float t = length2 > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0f;
  t = clamp01(t);
  const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// A direction's angle clockwise from twelve o'clock as a monotonic number in
// 0..4 (a quarter turn per unit), without trigonometry: (east, north) are the
// direction's components with y pointing up.
float turnOf(float east, float north) {
  // East gives 1, south 2, west 3 and north-east 0.5. Inside a quarter the number is not
  // proportional to the angle (30 degrees gives 0.366, not 0.333), so use it to compare
  // directions, not to measure them. The zero vector gives 0.
  if (east >= 0.0f) {
    if (north > 0.0f) return east / (east + north);
    const float s = east - north;
    return s > 0.0f ? 1.0f - north / s : 0.0f;
  }
  if (north <= 0.0f) return 2.0f + east / (east + north);
  return 3.0f + north / (north - east);
}

float turnOfAngle(float angle) {
  return turnOf(static_cast<float>(exact::sin(angle)), static_cast<float>(exact::cos(angle)));
}

// The clockwise way from start to turn, carried past twelve o'clock: from 3.5 to 0.5 is -3 + 4 =
// 1.
float turnsFrom(float start, float turn) {
  float d = turn - start;
  if (d < 0.0f) d += 4.0f;
  return d;
}

}  // namespace

Color mix(Color b, Color c, int a) {
  Color out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    // The 127 rounds to nearest and leaves the ends exact: with a = 0, (255 y + 127) / 255 is y
    // again. The byte above red stays 0.
    const int x = static_cast<int>((b >> shift) & 0xFF), y = static_cast<int>((c >> shift) & 0xFF);
    out |= static_cast<Color>((x * a + y * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// Drops earlier coverage. Inverted bounds give an empty mask, for which add rejects all pixels.
void Mask::reset(int x0, int y0, int x1, int y1) {
  x0_ = x0;
  y0_ = y0;
  w_ = std::max(0, x1 - x0);
  h_ = std::max(0, y1 - y0);
  cover_.assign(static_cast<size_t>(w_) * h_, 0);
}

void Mask::add(int x, int y, float coverage) {
  if (x < x0_ || y < y0_ || x >= x0_ + w_ || y >= y0_ + h_) return;
  const int c = toAlpha(coverage, 255);
  uint8_t& cell = cover_[static_cast<size_t>(y - y0_) * w_ + (x - x0_)];
  // Two strokes that both cover a joint pixel by 128 leave 128; a sum would darken the joint.
  if (c > cell) cell = static_cast<uint8_t>(c);
}

void Mask::line(float ax, float ay, float bx, float by, float width) {
  // Coverage ends half a pixel beyond the stroke's edge, so one extra pixel holds it all.
  const float reach = 0.5f * width + 1.0f;
  const int xa = std::max(x0_, static_cast<int>(std::floor(std::min(ax, bx) - reach)));
  const int xb = std::min(x0_ + w_, static_cast<int>(std::ceil(std::max(ax, bx) + reach)));
  const int ya = std::max(y0_, static_cast<int>(std::floor(std::min(ay, by) - reach)));
  const int yb = std::min(y0_ + h_, static_cast<int>(std::ceil(std::max(ay, by) + reach)));
  for (int y = ya; y < yb; ++y)
    for (int x = xa; x < xb; ++x) {
      const float d = segmentDistance(ax, ay, bx, by, x + 0.5f, y + 0.5f);
      // For width 2 this is 1.5 - d: full up to d = 0.5, half at the edge d = 1, nothing from 1.5
      // on.
      const float c = 0.5f * width + 0.5f - d;
      if (c > 0.0f) add(x, y, c);
    }
}

// Blackens the pixels and discards the clip in force; clearClip reads the new size, so it comes
// last.
void Canvas::resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  clearClip();
}

// Replaces the clip rather than narrowing it. Bounds that do not overlap the canvas leave it
// empty, and drawing through it then changes nothing.
void Canvas::setClip(int x0, int y0, int x1, int y1) {
  clipX0_ = std::max(0, x0);
  clipY0_ = std::max(0, y0);
  clipX1_ = std::min(width_, x1);
  clipY1_ = std::min(height_, y1);
}

// Can only shrink the clip; to widen it again, save clip() beforehand and pass it to restoreClip.
void Canvas::intersectClip(int x0, int y0, int x1, int y1) {
  setClip(std::max(x0, clipX0_), std::max(y0, clipY0_), std::min(x1, clipX1_), std::min(y1, clipY1_));
}

void Canvas::blend(int x, int y, Color color, int alpha) {
  if (alpha <= 0 || x < clipX0_ || y < clipY0_ || x >= clipX1_ || y >= clipY1_) return;
  uint32_t& p = pixels_[static_cast<size_t>(y) * width_ + x];
  p = alpha >= 255 ? color : mix(color, p, alpha);
}

// Ignores the clip and paints the whole canvas.
void Canvas::fill(Color color) { std::fill(pixels_.begin(), pixels_.end(), color); }

void Canvas::fillPixels(int x0, int y0, int x1, int y1, Color color) {
  x0 = std::max(x0, clipX0_);
  y0 = std::max(y0, clipY0_);
  x1 = std::min(x1, clipX1_);
  y1 = std::min(y1, clipY1_);
  // An empty row would hand std::fill a start past its end; an empty height just skips the loop.
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y)
    std::fill(pixels_.begin() + static_cast<ptrdiff_t>(y) * width_ + x0,
              pixels_.begin() + static_cast<ptrdiff_t>(y) * width_ + x1, color);
}

bool Canvas::clipBounds(float x0, float y0, float x1, float y1, Span& s) const {
  // Rounds outwards so that partly covered pixels count: 2.3 to 5.1 becomes pixels 2 to 5.
  s.x0 = std::max(clipX0_, static_cast<int>(std::floor(x0)));
  s.y0 = std::max(clipY0_, static_cast<int>(std::floor(y0)));
  s.x1 = std::min(clipX1_, static_cast<int>(std::ceil(x1)));
  s.y1 = std::min(clipY1_, static_cast<int>(std::ceil(y1)));
  return s.x0 < s.x1 && s.y0 < s.y1;
}

void Canvas::fillRoundRect(const Rect& r, float radius, Color color, int alpha) {
  Span s;
  if (!clipBounds(r.x0, r.y0, r.x1, r.y1, s)) return;
  // Pixels this far inside are covered whole, whatever the corners.
  const float inset = std::min(radius, 0.5f * std::min(r.width(), r.height())) + 1.0f;
  const Rect solid{r.x0 + inset, r.y0 + inset, r.x1 - inset, r.y1 - inset};
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // A shortcut past the square root: in these two crossing bands the edge is at least a pixel
      // away, so the coverage would be 1 anyway.
      if ((px >= solid.x0 && px <= solid.x1 && py >= r.y0 + 1.0f && py <= r.y1 - 1.0f) ||
          (py >= solid.y0 && py <= solid.y1 && px >= r.x0 + 1.0f && px <= r.x1 - 1.0f))
        blend(x, y, color, alpha);
      else
        blend(x, y, color, toAlpha(0.5f - roundRectDistance(r, radius, px, py), alpha));
    }
}

void Canvas::strokeRoundRect(const Rect& r, float radius, float width, Color color, int alpha) {
  const Rect inner{r.x0 + width, r.y0 + width, r.x1 - width, r.y1 - width};
  // Taking the width off the radius keeps both corner arcs around the same centre, so the outline
  // is equally wide there.
  const float innerRadius = std::max(0.0f, radius - width);
  Span s;
  if (!clipBounds(r.x0, r.y0, r.x1, r.y1, s)) return;
  // Pixels this far inside the inner rectangle are not touched.
  const float inset = std::min(innerRadius, 0.5f * std::min(inner.width(), inner.height())) + 1.0f;
  const Rect clear{inner.x0 + inset, inner.y0 + inset, inner.x1 - inset, inner.y1 - inset};
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x) {
      if ((x + 0.5f >= clear.x0 && x + 0.5f <= clear.x1 && y + 0.5f >= inner.y0 + 1.0f && y + 0.5f <= inner.y1 - 1.0f) ||
          (y + 0.5f >= clear.y0 && y + 0.5f <= clear.y1 && x + 0.5f >= inner.x0 + 1.0f && x + 0.5f <= inner.x1 - 1.0f))
        continue;
      const float px = x + 0.5f, py = y + 0.5f;
      const float outside = clamp01(0.5f - roundRectDistance(r, radius, px, py));
      // Covered by the outer shape but not by the inner one. With whole coordinates and width 1,
      // the first pixel in gets 1 and the next gets 0, a crisp line.
      const float inside = clamp01(0.5f - roundRectDistance(inner, innerRadius, px, py));
      blend(x, y, color, toAlpha(std::min(outside, 1.0f - inside), alpha));
    }
}

void Canvas::fillCircle(float cx, float cy, float radius, Color color, int alpha) {
  Span s;
  if (!clipBounds(cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1, s)) return;
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      blend(x, y, color, toAlpha(radius + 0.5f - std::sqrt(dx * dx + dy * dy), alpha));
    }
}

void Canvas::arc(float cx, float cy, float r, float width, float from, float to, Color color) {
  if (!(to > from)) return;
  const float half = 0.5f * width;
  // A full turn ends where it starts, so its sweep would come out near 0; it is treated apart and
  // needs no end caps.
  const bool whole = to - from >= static_cast<float>(2.0 * exact::kPi);
  const float start = turnOfAngle(from), sweep = whole ? 4.0f : turnsFrom(start, turnOfAngle(to));
  // Centres of the round ends. Angles run clockwise from the top and y points down, hence sin for
  // x and minus cos for y.
  const float ax = cx + r * static_cast<float>(exact::sin(from)), ay = cy - r * static_cast<float>(exact::cos(from));
  const float bx = cx + r * static_cast<float>(exact::sin(to)), by = cy - r * static_cast<float>(exact::cos(to));
  const float reach = r + half + 1.0f;
  Span s;
  if (!clipBounds(cx - reach, cy - reach, cx + reach, cy + reach, s)) return;
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x) {
      const float px = x + 0.5f, py = y + 0.5f, dx = px - cx, dy = py - cy;
      float c = 0.0f;
      // From -45 to 45 degrees start is 3.5 and sweep 1: a pixel straight up (0) lies 0.5 on and
      // is drawn, one straight down (2) lies 2.5 on and is not.
      if (whole || turnsFrom(start, turnOf(dx, -dy)) <= sweep)
        c = half + 0.5f - std::fabs(std::sqrt(dx * dx + dy * dy) - r);
      if (!whole) {
        const float ex = px - ax, ey = py - ay, fx = px - bx, fy = py - by;
        // The larger coverage wins, so a cap overlapping the ring is not blended twice.
        c = std::max(c, half + 0.5f - std::sqrt(ex * ex + ey * ey));
        c = std::max(c, half + 0.5f - std::sqrt(fx * fx + fy * fy));
      }
      if (c > 0.0f) blend(x, y, color, toAlpha(c, 255));
    }
}

// Allocates a mask for the segment's whole box per call. For a polyline, collect the segments in
// one Mask and paint once, or the joints blend twice.
void Canvas::line(float ax, float ay, float bx, float by, float width, Color color, int alpha) {
  Mask m;
  const float reach = 0.5f * width + 1.0f;
  m.reset(static_cast<int>(std::floor(std::min(ax, bx) - reach)), static_cast<int>(std::floor(std::min(ay, by) - reach)),
          static_cast<int>(std::ceil(std::max(ax, bx) + reach)), static_cast<int>(std::ceil(std::max(ay, by) + reach)));
  m.line(ax, ay, bx, by, width);
  paint(m, color, alpha);
}

void Canvas::paint(const Mask& mask, Color color, int alpha) {
  Span s;
  // Also keeps the loops inside the mask, which at() does not check.
  if (!clipBounds(mask.x0(), mask.y0(), mask.x0() + mask.width(), mask.y0() + mask.height(), s)) return;
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x) {
      const int c = mask.at(x, y);
      if (c) blend(x, y, color, (c * alpha + 127) / 255);
    }
}

void Canvas::paintAlpha(int x, int y, const uint8_t* alpha, int w, int h, int stride, Color color) {
  Span s;
  if (!clipBounds(x, y, x + w, y + h, s)) return;
  // Indexes count from the bitmap's own corner, so a glyph cut at the left by 2 pixels starts at
  // its column 2. Rows lie stride bytes apart.
  for (int j = s.y0; j < s.y1; ++j)
    for (int i = s.x0; i < s.x1; ++i) blend(i, j, color, alpha[(j - y) * stride + (i - x)]);
}

}  // namespace vantorelle::editor
