#pragma once
// Drawing the editor: a pure function of what it shows (ViewState) onto a
// canvas, so the same state gives the same pixels wherever it is drawn.
// [main-thread]
#include <cstdint>
#include <memory>
#include <string>

#include "core/parameter_table.h"
#include "editor/canvas.h"
#include "editor/decay_analysis.h"
#include "editor/layout.h"
#include "editor/text.h"
#include "engine/parameters.h"

namespace vantorelle::editor {

struct TextEntry {
  int32_t index = -1;  // the control typed into; -1: none
  std::string text;
  size_t caret = 0;           // byte offset
  bool replaceAll = true;     // the first key replaces the whole text
  bool invalid = false;       // Enter found no value in it
};

struct ViewState {
  float values[kNumParameters] = {};
  double rate = 48000.0;
  bool rateKnown = true;     // false: the host has not said, 48 kHz assumed
  int32_t hover = -1;        // control under the pointer
  bool hoverValueBox = false;
  int32_t dragging = -1;     // control being dragged
  TextEntry entry;
  bool menuOpen = false;
  int32_t menuHover = -1;
  bool presetHover = false;
  // The latest picture, and whether it shows the current values and rate.
  std::shared_ptr<const DecayPicture> picture;
  bool pictureCurrent = false;

  // The shown values as the engine takes them.
  ParameterValues parameterValues() const {
    ParameterValues p;
    for (int32_t i = 0; i < kNumParameters; ++i) setParameterValue(p, i, values[i]);
    return p;
  }
};

// The text of the presets button: the preset whose values are shown, or a
// prompt.
std::string presetButtonText(const ViewState& state);

// Draws everything inside the canvas's clip.
void drawEditor(Canvas& canvas, Font& font, const Layout& layout, const ViewState& state);

// The axis of the decay picture, in seconds: a round length past where the
// broadband level falls to -75 dB (or the response's end).
double pictureSeconds(const DecayPicture& picture);

}  // namespace vantorelle::editor
