/*
 * Turns a fixed 760 by 480 design into physical pixels: rectangles are written in base units and
 * go through px(), so one scale governs the whole geometry. That scale is clamped in the
 * constructor and not changed afterwards. hitTest() asks the same control(), menu() and menuItem()
 * that the drawing uses, so clicks land on what is shown.
 */
#include "editor/layout.h"

#include <cmath>

#include "engine/parameters.h"

namespace vantorelle::editor {
namespace {

constexpr float kCellLeft = 24, kCellWidth = 102;
constexpr float kMenuTop = 42, kMenuItemHeight = 40, kMenuPadding = 6;

}  // namespace

double clampScale(double scale) {
  if (!(scale >= kMinScale)) return kMinScale;  // NaN too
  return scale > kMaxScale ? kMaxScale : scale;
}

Layout::Layout(double scale)
    : scale_(clampScale(scale)),
      width_(static_cast<int32_t>(std::floor(kBaseWidth * scale_ + 0.5))),
      height_(static_cast<int32_t>(std::floor(kBaseHeight * scale_ + 0.5))) {}

Rect Layout::scaled(const Rect& base) const { return {px(base.x0), px(base.y0), px(base.x1), px(base.y1)}; }

ControlPlace Layout::control(int32_t index) const {
  const float x0 = kCellLeft + kCellWidth * static_cast<float>(index), cx = x0 + 0.5f * kCellWidth;
  ControlPlace c;
  c.cell = scaled({x0, 58, x0 + kCellWidth, 226});
  c.centreX = px(cx);
  c.titleY = px(80);
  c.knobY = px(124);
  c.knobRadius = px(28);
  c.knobWidth = px(5);
  c.valueBox = scaled({cx - 40, 166, cx + 40, 190});
  c.valueY = px(183);
  c.unitY = px(211);
  return c;
}

Rect Layout::menu(int32_t items) const {
  return scaled({216, kMenuTop, 736, kMenuTop + 2 * kMenuPadding + kMenuItemHeight * static_cast<float>(items)});
}

// Rows adjoin without a gap: in base units item 0 spans 48 to 88 and item 1 spans 88 to 128.
Rect Layout::menuItem(int32_t item) const {
  const float y0 = kMenuTop + kMenuPadding + kMenuItemHeight * static_cast<float>(item);
  return scaled({216 + kMenuPadding, y0, 736 - kMenuPadding, y0 + kMenuItemHeight});
}

Hit Layout::hitTest(float x, float y, bool menuOpen, int32_t menuItems) const {
  if (menuOpen) {
    if (!menu(menuItems).contains(x, y)) return {Target::outsideMenu, -1};
    for (int32_t i = 0; i < menuItems; ++i)
      if (menuItem(i).contains(x, y)) return {Target::menuItem, i};
    return {Target::menu, -1};
  }
  if (presetButton().contains(x, y)) return {Target::presetButton, -1};
  for (int32_t i = 0; i < kNumParameters; ++i) {
    const ControlPlace c = control(i);
    // The box lies inside the cell, so it has to be tested first.
    if (c.valueBox.contains(x, y)) return {Target::valueBox, i};
    if (c.cell.contains(x, y)) return {Target::control, i};
  }
  return {};
}

}  // namespace vantorelle::editor
