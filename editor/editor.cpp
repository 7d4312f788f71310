/*
 * Turns pointer, wheel and key input into edits for the EditSink, and keeps the view state, the
 * damaged rectangle and the decay measurement in step with the values. Handlers change state_ and
 * grow damage_; paint redraws that rectangle and empties it. A changed value or rate goes through
 * valuesChanged, which calls for a new measurement; tick lets the values settle, hands them to the
 * analyser and collects the picture. A drag keeps one gesture open from mouseDown until
 * cancelGestures, while other edits are a whole gesture each.
 */
#include "editor/editor.h"

#include <cmath>
#include <cstring>

#include "core/parameter_table.h"
#include "editor/controls.h"
#include "editor/presets.h"
#include "engine/float_environment.h"

namespace vantorelle::editor {
namespace {

constexpr size_t kMaxEntryLength = 15;

// Compares bit patterns because a NaN is unequal to itself under ==; a host that keeps sending the
// same NaN would otherwise count as a change each time.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double saneRate(double rate) { return std::isfinite(rate) && rate > 0.0 ? rate : 48000.0; }

// The exact comparison of rates works because the measurement copies the requested rate into the
// picture unchanged.
bool showsValues(const DecayPicture& p, const ParameterValues& values, double rate) {
  for (int32_t i = 0; i < kNumParameters; ++i)
    if (!sameBits(parameterValue(p.values, i), parameterValue(values, i))) return false;
  return p.rate == rate;
}

}  // namespace

Editor::Editor(EditSink& sink, const ParameterValues& values, double sampleRate, double scale)
    : sink_(sink), layout_(scale) {
  for (int32_t i = 0; i < kNumParameters; ++i) state_.values[i] = parameterValue(values, i);
  state_.rate = saneRate(sampleRate);
  shownPreset_ = matchingPreset(values);
  canvas_.resize(layout_.width(), layout_.height());
  damageAll();
}

// An open drag still sends its endEdit from here, so the sink has to outlive the editor.
Editor::~Editor() {
  cancelGestures();
  state_.entry = TextEntry{};
}

void Editor::setScale(double scale) {
  if (clampScale(scale) == layout_.scale()) return;
  layout_ = Layout(scale);
  // The canvas takes its new size before damageAll, which clips to the canvas and would otherwise
  // cover the old area.
  canvas_.resize(layout_.width(), layout_.height());
  font_.clearCache();
  damageAll();
}

void Editor::setValue(int32_t index, float value) {
  // Leaving early on an unchanged value matters for a sink that hands over all values at every
  // tick: without it the settling time would start again each time and no later measurement would
  // begin.
  if (!isParameterIndex(index) || index == state_.dragging || sameBits(state_.values[index], value)) return;
  state_.values[index] = value;
  valuesChanged();
  damageControl(index);
}

float Editor::value(int32_t index) const { return isParameterIndex(index) ? state_.values[index] : 0.0f; }

void Editor::setSampleRate(double rate, bool known) {
  // Replaced before the comparison, since a raw NaN would differ from the stored rate on every
  // call.
  rate = saneRate(rate);
  if (rate == state_.rate && known == state_.rateKnown) return;
  state_.rate = rate;
  state_.rateKnown = known;
  valuesChanged();
  damageAll();
}

ParameterValues Editor::currentValues() const { return state_.parameterValues(); }

// Grows the rectangle outwards to whole pixels with one to spare, then clips it to the canvas: x
// from 10.4 to 20.2 becomes 9 to 22.
void Editor::damage(const Rect& r) {
  const int x0 = std::max(0, static_cast<int>(std::floor(r.x0)) - 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(r.y0)) - 1);
  const int x1 = std::min(canvas_.width(), static_cast<int>(std::ceil(r.x1)) + 1);
  const int y1 = std::min(canvas_.height(), static_cast<int>(std::ceil(r.y1)) + 1);
  if (x0 >= x1 || y0 >= y1) return;
  // An empty rectangle is replaced, not merged, because a union with {0, 0, 0, 0} would stretch
  // the damage to the top left corner.
  if (damage_.x1 <= damage_.x0) {
    damage_ = {x0, y0, x1, y1};
    return;
  }
  damage_ = {std::min(damage_.x0, x0), std::min(damage_.y0, y0), std::max(damage_.x1, x1), std::max(damage_.y1, y1)};
}

void Editor::damageAll() { damage({0, 0, static_cast<float>(canvas_.width()), static_cast<float>(canvas_.height())}); }

void Editor::damageControl(int32_t index) {
  if (state_.menuOpen) return damageAll();  // the menu lies over the controls
  damage(layout_.control(index).cell);
}

void Editor::valuesChanged() {
  // There is no clock here, so this only marks the change and the next tick stamps its time. The
  // seven edits of a preset thus settle as one change.
  changed_ = true;
  requested_ = false;
  // Only what shows the change again: the picture and RT60's decay when the
  // picture stops (or starts) showing the values, the header when the
  // preset they match changes.
  const ParameterValues values = currentValues();
  const bool current = state_.picture && showsValues(*state_.picture, values, state_.rate);
  if (current != state_.pictureCurrent) {
    state_.pictureCurrent = current;
    damage(layout_.picturePanel());
    damageControl(kParamRT60);
  }
  const int32_t preset = matchingPreset(values);
  if (preset != shownPreset_) {
    shownPreset_ = preset;
    damage(layout_.header());
  }
}

void Editor::edit(int32_t index, float value) {
  sink_.beginEdit(index);
  // Stored before the sink hears of it, so a host that answers at once with setValue and the same
  // value finds nothing to change.
  state_.values[index] = value;
  sink_.performEdit(index, value);
  sink_.endEdit(index);
  valuesChanged();
  damageControl(index);
}

void Editor::applyPreset(int32_t preset) {
  for (int32_t i = 0; i < kNumParameters; ++i) edit(i, parameterValue(kFactoryPresets[preset].values, i));
}

void Editor::openEntry(int32_t index) {
  if (state_.entry.index == index) {
    // A second click places the caret at the end for editing the text.
    state_.entry.replaceAll = false;
    state_.entry.caret = state_.entry.text.size();
    damageControl(index);
    return;
  }
  char text[kDisplayLength + 1];
  formatParameterDisplay(index, state_.values[index], text);
  state_.entry = TextEntry{index, text, std::strlen(text), true, false};
  damageControl(index);
}

void Editor::closeEntry(bool commit) {
  // A copy, because the entry is reset before its text is parsed. Text that does not parse sends
  // no edit and leaves the value as it was.
  const TextEntry entry = state_.entry;
  if (entry.index < 0) return;
  state_.entry = TextEntry{};
  damageControl(entry.index);
  float value = 0.0f;
  if (commit && parseParameterText(entry.index, entry.text.c_str(), value)) edit(entry.index, value);
}

void Editor::updateHover(float x, float y) {
  const Hit hit = layout_.hitTest(x, y, state_.menuOpen, kFactoryPresetCount);
  const int32_t hover = hit.target == Target::control || hit.target == Target::valueBox ? hit.index : -1;
  const bool onBox = hit.target == Target::valueBox;
  const bool onButton = hit.target == Target::presetButton;
  const int32_t menuHover = hit.target == Target::menuItem ? hit.index : -1;
  // Moving between a control and its own value box keeps the index, so the box flag is compared as
  // well.
  if (hover != state_.hover || onBox != state_.hoverValueBox) {
    if (state_.hover >= 0) damageControl(state_.hover);
    if (hover >= 0) damageControl(hover);
    state_.hover = hover;
    state_.hoverValueBox = onBox;
  }
  if (onButton != state_.presetHover) {
    state_.presetHover = onButton;
    damage(layout_.header());
  }
  if (menuHover != state_.menuHover) {
    state_.menuHover = menuHover;
    damageAll();
  }
}

void Editor::mouseDown(float x, float y, uint32_t modifiers, uint32_t timeMs) {
  if (state_.dragging >= 0) return;  // a second button during a drag
  const Hit hit = layout_.hitTest(x, y, state_.menuOpen, kFactoryPresetCount);
  // A press elsewhere commits the typed text before its own action, so a drag that starts on the
  // same control begins from the typed value.
  if (state_.entry.index >= 0 && !(hit.target == Target::valueBox && hit.index == state_.entry.index))
    closeEntry(true);
  switch (hit.target) {
    case Target::outsideMenu:
      state_.menuOpen = false;
      state_.menuHover = -1;
      damageAll();
      break;
    case Target::menuItem:
      state_.menuOpen = false;
      state_.menuHover = -1;
      damageAll();
      applyPreset(hit.index);
      break;
    case Target::presetButton:
      state_.menuOpen = !state_.menuOpen;
      damageAll();
      break;
    case Target::valueBox:
      openEntry(hit.index);
      break;
    case Target::control: {
      const int32_t i = hit.index;
      const float near = layout_.px(4);
      // The unsigned difference stays right when the clock wraps: a press at 4294967200 and one at
      // 100 are 196 ms apart.
      const bool doubleClick = lastPress_ == i && timeMs - lastPressMs_ <= kDoubleClickMs &&
                               std::fabs(x - lastPressX_) <= near && std::fabs(y - lastPressY_) <= near;
      if (doubleClick) {
        // Forgets the press, so a third quick one starts a drag instead of a second reset.
        lastPress_ = -1;
        edit(i, kParameters[i].defaultValue);
        break;
      }
      lastPress_ = i;
      lastPressMs_ = timeMs;
      lastPressX_ = x;
      lastPressY_ = y;
      state_.dragging = i;
      dragLastY_ = y;
      dragTravel_ = travelOf(i, state_.values[i]);
      dragFine_ = (modifiers & kFineModifier) != 0;
      sink_.beginEdit(i);
      damageControl(i);
      break;
    }
    case Target::menu:
    case Target::none:
      break;
  }
}

void Editor::mouseMove(float x, float y, uint32_t modifiers) {
  const int32_t i = state_.dragging;
  if (i < 0) return updateHover(x, y);
  // Travel follows the pointer's vertical moves; holding the fine key
  // makes the moves from there on count a tenth.
  const bool fine = (modifiers & kFineModifier) != 0;
  // Uses the fine state of the previous event, so pressing the key does not rescale distance
  // already covered. At scale 1, 40 pixels up add 0.2 of travel; at scale 2 and fine they add
  // 0.01.
  const float perPixel = kDragTravelPerPixel * (dragFine_ ? kFineDragFactor : 1.0f) / static_cast<float>(layout_.scale());
  dragTravel_ += (dragLastY_ - y) * perPixel;
  // Overshoot is dropped, so turning back takes effect at once: from 0.95, 60 pixels up stop at
  // 1.0, and 20 pixels down then give 0.9. The travel is kept apart from the value so that small
  // moves add up between the steps of a stepped control.
  dragTravel_ = dragTravel_ < 0.0f ? 0.0f : dragTravel_ > 1.0f ? 1.0f : dragTravel_;
  dragLastY_ = y;
  dragFine_ = fine;
  // This is the smallest value of a step, while the host may hold another value of the same step;
  // that one stays until the drag reaches a new step.
  const float value = valueAtTravel(i, dragTravel_);
  // A stepped control tells the host only of a new step.
  if (sameBits(value, state_.values[i]) ||
      (controlSteps(i) > 0 && travelOf(i, value) == travelOf(i, state_.values[i])))
    return;
  state_.values[i] = value;
  sink_.performEdit(i, value);
  valuesChanged();
  damageControl(i);
}

void Editor::mouseUp(float x, float y, uint32_t /*modifiers*/) {
  // Hover is not tracked during a drag, so it catches up once the gesture has ended.
  cancelGestures();
  updateHover(x, y);
}

void Editor::mouseLeave() {
  if (state_.dragging >= 0) return;  // the drag goes on outside the window
  updateHover(-1.0f, -1.0f);
}

void Editor::cancelGestures() {
  const int32_t i = state_.dragging;
  if (i < 0) return;
  // Cleared before endEdit, so a setValue made from inside that call is no longer turned away. It
  // also makes a repeated cancel send no second end.
  state_.dragging = -1;
  sink_.endEdit(i);
  damageControl(i);
}

void Editor::wheel(float x, float y, int32_t notches, uint32_t modifiers) {
  // During a drag a wheel edit would open a second gesture inside the first.
  if (state_.dragging >= 0 || state_.menuOpen || notches == 0) return;
  const Hit hit = layout_.hitTest(x, y, false, kFactoryPresetCount);
  if (hit.target != Target::control && hit.target != Target::valueBox) return;
  const int32_t i = hit.index;
  if (state_.entry.index == i) closeEntry(false);
  const float value = valueAfterNotches(i, state_.values[i], notches, (modifiers & kFineModifier) != 0);
  // At the end of the range the value may not move, and then no empty gesture is sent.
  if (!sameBits(value, state_.values[i])) edit(i, value);
}

bool Editor::key(Key key, uint32_t codePoint) {
  if (state_.menuOpen && key == Key::escape) {
    state_.menuOpen = false;
    damageAll();
    return true;
  }
  TextEntry& e = state_.entry;
  if (e.index < 0) return false;
  damageControl(e.index);
  // The first key that edits replaces the whole text; true when it did.
  const auto clearIfReplacing = [&e] {
    if (!e.replaceAll) return false;
    e.text.clear();
    e.caret = 0;
    e.replaceAll = false;
    return true;
  };
  switch (key) {
    case Key::character:
      // Refused before the text is touched, so a key that is not used cannot clear an entry
      // waiting to be replaced.
      if (codePoint < 0x20 || codePoint > 0x7E) return false;  // what a value's text can hold
      clearIfReplacing();
      if (e.text.size() < kMaxEntryLength) e.text.insert(e.caret++, 1, static_cast<char>(codePoint));
      break;
    case Key::backspace:
      // While the whole text is due to be replaced, the key only clears it; otherwise it removes
      // the character before the caret.
      if (!clearIfReplacing() && e.caret > 0) e.text.erase(--e.caret, 1);
      break;
    case Key::del:
      if (!clearIfReplacing() && e.caret < e.text.size()) e.text.erase(e.caret, 1);
      break;
    case Key::left:
      e.caret = e.replaceAll ? 0 : e.caret > 0 ? e.caret - 1 : 0;
      e.replaceAll = false;
      break;
    case Key::right:
      e.caret = e.replaceAll ? e.text.size() : std::min(e.text.size(), e.caret + 1);
      e.replaceAll = false;
      break;
    case Key::home:
      e.caret = 0;
      e.replaceAll = false;
      break;
    case Key::end:
      e.caret = e.text.size();
      e.replaceAll = false;
      break;
    case Key::enter:
    case Key::tab: {
      float value = 0.0f;
      // Parsed here first so that bad text keeps the entry open, marked invalid, for correction;
      // closeEntry alone would discard it.
      if (!parseParameterText(e.index, e.text.c_str(), value)) {
        e.invalid = true;
        return true;
      }
      closeEntry(true);
      return true;
    }
    case Key::escape:
      closeEntry(false);
      return true;
  }
  e.invalid = false;
  return true;
}

void Editor::tick(double now) {
  // Comes first, so changes the host hands over now are stamped and counted in this same tick.
  sink_.refresh(*this);
  if (changed_) {
    changed_ = false;
    changedAt_ = now;
  }
  // Each change restarts the wait: values changed at 10.00 s and again at 10.10 s are not measured
  // before 10.25 s.
  if (!requested_ && (firstRequest_ || now - changedAt_ >= kSettleSeconds)) {
    analyser_.request(currentValues(), state_.rate);
    requested_ = true;
    firstRequest_ = false;
  }
  if (std::shared_ptr<const DecayPicture> picture = analyser_.take()) {
    state_.picture = std::move(picture);
    // Compared afresh, because the values may have moved since the request without having settled;
    // the picture is then shown but not marked as current.
    state_.pictureCurrent = showsValues(*state_.picture, currentValues(), state_.rate);
    damage(layout_.picturePanel());
    damageControl(kParamRT60);
  }
}

const Canvas& Editor::paint() {
  // Recorded before the early return, so after a call with nothing to draw painted() is empty
  // instead of repeating the last rectangle.
  painted_ = damage_;
  if (damage_.x1 <= damage_.x0) return canvas_;
  ScopedFloatDefaults defaults;  // the same pixels whatever the host left in the FPU
  canvas_.setClip(damage_.x0, damage_.y0, damage_.x1, damage_.y1);
  drawEditor(canvas_, font_, layout_, state_);
  canvas_.clearClip();
  damage_ = {0, 0, 0, 0};
  return canvas_;
}

}  // namespace vantorelle::editor
