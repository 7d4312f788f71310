#pragma once
// Where everything sits, at a scale from 1 to 2: the header with the presets
// button, the seven controls in a row, the decay picture below them, and the
// presets menu over them when open. Coordinates are physical pixels from the
// window's top left. [any-thread]
#include <cstdint>

#include "editor/canvas.h"

namespace vantorelle::editor {

inline constexpr int32_t kBaseWidth = 760;
inline constexpr int32_t kBaseHeight = 480;
inline constexpr double kMinScale = 1.0;
inline constexpr double kMaxScale = 2.0;

// A host's scale clamped to what the editor draws (NaN: 1).
double clampScale(double scale);

struct ControlPlace {
  Rect cell;      // the whole column; a drag may start anywhere in it but the value box
  float centreX, knobY, knobRadius, knobWidth;
  float titleY;   // baselines
  Rect valueBox;  // the host's display text; a click types a new value
  float valueY;
  float unitY;
};

enum class Target { none, control, valueBox, presetButton, menu, menuItem, outsideMenu };

struct Hit {
  Target target = Target::none;
  int32_t index = -1;  // the control or menu item
};

class Layout {
 public:
  explicit Layout(double scale);

  double scale() const { return scale_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  float px(float base) const { return static_cast<float>(base * scale_); }  // a base length, scaled
  Rect scaled(const Rect& base) const;

  Rect header() const { return scaled({0, 0, kBaseWidth, 48}); }
  float titleY() const { return px(31); }
  Rect presetButton() const { return scaled({456, 10, 736, 38}); }
  Rect controlsPanel() const { return scaled({16, 54, 744, 232}); }
  ControlPlace control(int32_t index) const;
  Rect picturePanel() const { return scaled({16, 240, 744, 466}); }
  Rect plot() const { return scaled({70, 258, 572, 426}); }  // the curves' area
  Rect legend() const { return scaled({588, 252, 736, 460}); }
  Rect menu(int32_t items) const;
  Rect menuItem(int32_t item) const;

  // What a click at (x, y) reaches; with the menu open everything outside it
  // is outsideMenu.
  Hit hitTest(float x, float y, bool menuOpen, int32_t menuItems) const;

 private:
  double scale_;
  int32_t width_, height_;
};

}  // namespace vantorelle::editor
