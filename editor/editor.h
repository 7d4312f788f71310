#pragma once
// The editor: seven controls, the factory presets and the picture of the
// decay, knowing no plug-in format and no window system. A format's glue
// gives it the host's values and rate and hears the user's edits through an
// EditSink; a window layer gives it the pointer and keys, calls tick from a
// timer and shows the pixels of paint().
//
// Scenarios it serves:
//   - turning a control: mouseDown on it begins an edit, mouseMove sends
//     values (snapped to the steps of a stepped control), mouseUp ends it;
//     a window that closes or loses the pointer calls cancelGestures;
//   - typing a value: a click on the value box, text, Enter (the core reads
//     the text as every format does);
//   - choosing a factory preset: the menu sets all seven values, one edit
//     gesture per value;
//   - the host changes a value (automation, its own panel, a state load):
//     setValue, then the repaint;
//   - the picture: a change that has settled for kSettleSeconds starts a
//     measurement on the editor's own thread; tick picks up its result.
//
// Every call is [main-thread] (the host's UI thread).
#include <cstdint>
#include <memory>

#include "editor/canvas.h"
#include "editor/decay_analysis.h"
#include "editor/layout.h"
#include "editor/text.h"
#include "editor/view.h"
#include "engine/parameters.h"

namespace vantorelle::editor {

// What a format does with the user's edits. Every begin is followed by its
// end, whatever happens in between. Values are the parameters' 0..1 values.
class Editor;
class EditSink {
 public:
  virtual ~EditSink() = default;
  virtual void beginEdit(int32_t index) = 0;
  virtual void performEdit(int32_t index, float value) = 0;
  virtual void endEdit(int32_t index) = 0;
  // At the start of every tick: the format hands over the host's values and
  // rate (setValue, setSampleRate) where it keeps them apart from the editor.
  virtual void refresh(Editor& /*editor*/) {}
};

// Modifier keys held with a pointer event.
inline constexpr uint32_t kFineModifier = 1u << 0;  // Shift or Ctrl: finer drags and wheel steps

enum class Key { character, backspace, del, enter, escape, left, right, home, end, tab };

// A change of the values or the rate counts as settled after this long.
inline constexpr double kSettleSeconds = 0.15;
// Two presses on one control within this long are a double-click.
inline constexpr uint32_t kDoubleClickMs = 400;

class Editor {
 public:
  Editor(EditSink& sink, const ParameterValues& values, double sampleRate, double scale = 1.0);
  ~Editor();  // ends an open gesture
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  int32_t width() const { return layout_.width(); }
  int32_t height() const { return layout_.height(); }
  double scale() const { return layout_.scale(); }
  // Clamped to 1..2; the window then takes the new width() and height().
  void setScale(double scale);

  // The host's value; while the user drags this control the drag's value
  // stays shown. A NaN is shown as the host holds it.
  void setValue(int32_t index, float value);
  float value(int32_t index) const;
  // A rate that is not a finite number above 0 counts as 48 kHz; `known`
  // false says the host has not told it (the picture says so).
  void setSampleRate(double rate, bool known = true);
  double sampleRate() const { return state_.rate; }

  // Pointer events in physical pixels of the window; time in milliseconds
  // of any one clock (for double-clicks).
  void mouseDown(float x, float y, uint32_t modifiers, uint32_t timeMs);
  void mouseMove(float x, float y, uint32_t modifiers);
  void mouseUp(float x, float y, uint32_t modifiers);
  void mouseLeave();
  void wheel(float x, float y, int32_t notches, uint32_t modifiers);
  // A key while a value is typed (or the menu is open): true if used.
  bool key(Key key, uint32_t codePoint = 0);
  // A value is being typed: the window should take the keyboard.
  bool wantsKeys() const { return state_.entry.index >= 0; }
  // The pointer is lost or the window closes: an open drag ends.
  void cancelGestures();

  // From the window's timer, with the time in seconds of a steady clock.
  void tick(double nowSeconds);

  // Something changed since the last paint.
  bool needsPaint() const { return damage_.x1 > damage_.x0; }
  // Draws what changed; the rectangle that changed is damage() until the next call.
  const Canvas& paint();
  Canvas::Clip painted() const { return painted_; }
  const Canvas& canvas() const { return canvas_; }

  // The picture shown (null before the first), and whether it is measuring
  // newer settings.
  const DecayPicture* picture() const { return state_.picture.get(); }
  bool measuring() const { return !state_.pictureCurrent; }
  const ViewState& state() const { return state_; }

 private:
  void damageAll();
  void damage(const Rect& r);
  void damageControl(int32_t index);
  void valuesChanged();
  void edit(int32_t index, float value);  // a whole gesture of one value
  void openEntry(int32_t index);
  void closeEntry(bool commit);
  void applyPreset(int32_t preset);
  void updateHover(float x, float y);
  ParameterValues currentValues() const;

  EditSink& sink_;
  Layout layout_;
  Font font_;
  Canvas canvas_;
  ViewState state_;
  Canvas::Clip damage_{0, 0, 0, 0};
  Canvas::Clip painted_{0, 0, 0, 0};

  // The drag in progress.
  float dragLastY_ = 0, dragTravel_ = 0;  // the pointer at the last move; the control's travel (0..1)
  bool dragFine_ = false;
  // The last press, for double-clicks.
  int32_t lastPress_ = -1;
  uint32_t lastPressMs_ = 0;
  float lastPressX_ = 0, lastPressY_ = 0;

  // The picture's measurement.
  DecayAnalyser analyser_;
  bool changed_ = true;            // since the last tick
  double changedAt_ = -1e9;        // when the values last changed
  bool requested_ = false;         // the current values are being measured
  bool firstRequest_ = true;       // the first measurement needs no settling
  int32_t shownPreset_ = -1;       // the preset the header names
};

}  // namespace vantorelle::editor
