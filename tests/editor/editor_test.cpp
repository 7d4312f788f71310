// The editor without any window: where things are, what a drag, a wheel
// notch, a double-click, a typed text or a preset does to the values, the
// gestures a host hears, the texts under the controls, and the picture's
// measurement after a change settles.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/parameter_table.h"
#include "editor/controls.h"
#include "editor/editor.h"
#include "editor/layout.h"
#include "editor/presets.h"

namespace vantorelle::editor {
namespace {

// Every edit as text, and a check that each begin has its end.
struct Recorder : EditSink {
  // Entries of all parameters share one list, so a test can compare the order of gestures across
  // controls as well as within one.
  std::vector<std::string> log;
  // Gestures begun and not yet ended, per parameter. In a proper sequence each count is 0 or 1.
  int open[kNumParameters] = {};
  bool misordered = false;
  void beginEdit(int32_t i) override {
    // The old count has to be 0, so a second begin without an end in between is caught. Once
    // misordered is set, the short circuit skips the increment and the counts stop moving; that
    // does no harm, as balanced() stays false from then on.
    misordered = misordered || open[i]++ != 0;
    log.push_back("begin " + std::to_string(i));
  }
  void performEdit(int32_t i, float v) override {
    // A value may arrive only inside exactly one open gesture of its own parameter.
    misordered = misordered || open[i] != 1;
    char text[64];
    // Nine significant digits tell any two different finite floats apart, so equal text means the
    // same value and the logs can be compared as strings.
    std::snprintf(text, sizeof text, "perform %d %.9g", i, v);
    log.push_back(text);
  }
  void endEdit(int32_t i) override {
    // The count has to fall from 1 to 0. An end without a begin would bring it to -1 and be caught
    // here.
    misordered = misordered || --open[i] != 0;
    log.push_back("end " + std::to_string(i));
  }
  // Fails both for a gesture still open at the time of the call and for an earlier fault in the
  // order. An empty log counts as balanced.
  bool balanced() const {
    for (int n : open)
      if (n) return false;
    return !misordered;
  }
  // Searches from the newest entry back; begin and end lines do not match the pattern and are
  // passed over. With no perform for this parameter the result is NAN, which makes a following
  // EXPECT_NEAR fail.
  float lastValue(int32_t i) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      int index = -1;
      float v = 0;
      if (std::sscanf(it->c_str(), "perform %d %f", &index, &v) == 2 && index == i) return v;
    }
    return NAN;
  }
};

// Builds the entry a test expects. The format has to stay the same as in Recorder::performEdit, or
// the comparisons of whole logs fail.
std::string perform(int32_t i, float v) {
  char text[64];
  std::snprintf(text, sizeof text, "perform %d %.9g", i, v);
  return text;
}

// A point of the base layout at a scale.
struct At {
  float x, y;
};

TEST(Layout, SizeFollowsTheScaleWithinOneToTwo) {
  // Scales outside 1 to 2 are held at the nearer end, and NAN counts as 1. In between the size is
  // the base 760 by 480 times the scale: 1.25 gives 950 by 600.
  const struct {
    double scale;
    int32_t width, height;
  } cases[] = {{1.0, 760, 480}, {1.5, 1140, 720}, {2.0, 1520, 960}, {1.25, 950, 600},
               {0.5, 760, 480}, {3.0, 1520, 960}, {NAN, 760, 480}, {-1.0, 760, 480}};
  for (const auto& c : cases) {
    const Layout l(c.scale);
    EXPECT_EQ(l.width(), c.width) << c.scale;
    EXPECT_EQ(l.height(), c.height) << c.scale;
  }
}

TEST(Layout, HitTestsAtEveryScale) {
  // Points are in base pixels. The index is a parameter for controls and value boxes and a row for
  // menu items, and -1 for targets that have no number.
  const struct {
    At at;
    bool menu;
    Target target;
    int32_t index;
  } cases[] = {
      {{30, 20}, false, Target::none, -1},
      {{596, 24}, false, Target::presetButton, -1},
      {{75, 124}, false, Target::control, 0},          // RT60's knob
      {{483, 178}, false, Target::valueBox, 4},        // Predelay's value box
      {{687, 80}, false, Target::control, 6},          // Distance's title
      {{126, 124}, false, Target::control, 1},         // the first column of Furnish
      {{125.9f, 124}, false, Target::control, 0},      // the last of RT60
      {{23.9f, 124}, false, Target::none, -1},
      {{300, 300}, false, Target::none, -1},           // the picture
      {{300, 100}, true, Target::menuItem, 1},
      {{300, 45}, true, Target::menu, -1},             // the menu's padding
      {{100, 100}, true, Target::outsideMenu, -1},
      {{596, 24}, true, Target::outsideMenu, -1},      // the button while it is open
  };
  for (double scale : {1.0, 1.5, 2.0}) {
    const Layout l(scale);
    for (const auto& c : cases) {
      // The hit test takes window pixels, so the base point is multiplied up; each point must give
      // the same answer at every scale.
      const Hit h = l.hitTest(c.at.x * static_cast<float>(scale), c.at.y * static_cast<float>(scale), c.menu,
                              kFactoryPresetCount);
      EXPECT_EQ(h.target, c.target) << c.at.x << "," << c.at.y << " at " << scale;
      EXPECT_EQ(h.index, c.index) << c.at.x << "," << c.at.y << " at " << scale;
    }
  }
}

TEST(Controls, StepsAndTravel) {
  // 0 marks a continuous control; the others snap to that many positions.
  const int32_t steps[kNumParameters] = {10, 5, 5, 5, 0, 0, 0};
  for (int32_t i = 0; i < kNumParameters; ++i) EXPECT_EQ(controlSteps(i), steps[i]) << i;
  // Ten steps leave nine intervals, so step 6, which 0.65 falls into, sits at 6/9 of the travel
  // and not at 0.65.
  EXPECT_FLOAT_EQ(travelOf(kParamRT60, 0.65f), 6.0f / 9.0f);
  EXPECT_FLOAT_EQ(travelOf(kParamFurnish, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(travelOf(kParamDryWet, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(travelOf(kParamDryWet, 1.5f), 1.0f);  // a host may set values outside 0..1
  EXPECT_EQ(travelOf(kParamDistance, NAN), 0.0f);
  // A stepped control answers with the smallest value of the nearest step, so going from value to
  // travel and back may return another value of the same step.
  EXPECT_EQ(valueAtTravel(kParamRT60, 6.0f / 9.0f), smallestValueForStep(kParamRT60, 6));
  EXPECT_EQ(valueAtTravel(kParamFurnish, 0.6f), smallestValueForStep(kParamFurnish, 2));  // 2.4 -> 2
  EXPECT_EQ(valueAtTravel(kParamFurnish, 0.65f), smallestValueForStep(kParamFurnish, 3));  // 2.6 -> 3
  EXPECT_EQ(valueAtTravel(kParamPredelay, 0.54f), 0.54f);
  EXPECT_EQ(valueAtTravel(kParamDryWet, -0.2f), 0.0f);
}

class EditorTest : public testing::Test {
 protected:
  Recorder sink;
  // Drags control i from its knob by dy pixels (up is negative dy).
  void drag(Editor& e, int32_t i, float dy, uint32_t modifiers = 0, uint32_t time = 1000) {
    const Layout l(e.scale());
    const ControlPlace c = l.control(i);
    e.mouseDown(c.centreX, c.knobY, modifiers, time);
    e.mouseMove(c.centreX, c.knobY + dy, modifiers);
    e.mouseUp(c.centreX, c.knobY + dy, modifiers);
  }
  // The defaults with a single parameter changed, as the starting point of a test.
  static ParameterValues values(int32_t index, float value) {
    ParameterValues v = kDefaultValues;
    setParameterValue(v, index, value);
    return v;
  }
};

TEST_F(EditorTest, DragsMoveTheTravelAndSnapSteppedControls) {
  // A travel of 1 takes 200 base pixels, and ten times as many with the fine modifier: 50 up adds
  // 0.25, or 0.025 when fine. Stepped controls round the travel: RT60 goes from 6/9 by 22/200 to
  // about 0.777, times 9 is 6.99, so step 7. Furnish goes from 0.75 down by 0.15 to 0.6, times 4
  // is 2.4, so step 2.
  const struct {
    int32_t index;
    float start, dy;
    bool fine;
    double scale;
    float expected;
  } cases[] = {
      {kParamDryWet, 0.5f, -50, false, 1.0, 0.75f},
      {kParamDryWet, 0.5f, -50, true, 1.0, 0.525f},
      {kParamDryWet, 0.5f, -50, false, 2.0, 0.75f},  // the same travel per base pixel
      {kParamDryWet, 0.5f, 150, false, 1.0, 0.0f},
      {kParamDistance, 0.9f, -100, false, 1.0, 1.0f},
      {kParamRT60, 0.65f, -22, false, 1.0, smallestValueForStep(kParamRT60, 7)},
      {kParamRT60, 0.65f, -200, false, 1.0, smallestValueForStep(kParamRT60, 9)},
      {kParamFurnish, 0.75f, 30, false, 1.0, smallestValueForStep(kParamFurnish, 2)},
      {kParamPredelay, 0.54f, -20, false, 1.5, 0.64f},
  };
  for (const auto& c : cases) {
    Recorder r;
    Editor e(r, values(c.index, c.start), 48000.0, c.scale);
    const Layout l(c.scale);
    const ControlPlace p = l.control(c.index);
    // Window pixels grow with the scale, so the same base distance has to give the same change.
    const float dy = c.dy * static_cast<float>(c.scale);
    e.mouseDown(p.centreX, p.knobY, c.fine ? kFineModifier : 0, 0);
    // Two moves make up one drag. The result must follow the whole distance: 25 and then 50 pixels
    // from the start give 0.25, not 0.25 plus another 0.125.
    e.mouseMove(p.centreX, p.knobY + 0.5f * dy, c.fine ? kFineModifier : 0);
    e.mouseMove(p.centreX, p.knobY + dy, c.fine ? kFineModifier : 0);
    e.mouseUp(p.centreX, p.knobY + dy, 0);
    EXPECT_NEAR(e.value(c.index), c.expected, 1e-6) << c.index << " by " << c.dy;
    EXPECT_NEAR(r.lastValue(c.index), c.expected, 1e-6) << c.index << " by " << c.dy;
    // The values sent on the way may vary in number; what counts is that one gesture encloses
    // them.
    EXPECT_EQ(r.log.front(), "begin " + std::to_string(c.index));
    EXPECT_EQ(r.log.back(), "end " + std::to_string(c.index));
    EXPECT_TRUE(r.balanced());
  }
}

TEST_F(EditorTest, ADragPastTheEndTurnsBackAtOnce) {
  Editor e(sink, values(kParamDryWet, 0.9f), 48000.0);
  const ControlPlace c = Layout(1.0).control(kParamDryWet);
  e.mouseDown(c.centreX, c.knobY, 0, 0);
  // 100 pixels would add 0.5 to 0.9, but the travel stops at 1. The surplus must not be stored:
  // coming back 20 pixels takes off 0.1 at once, while a stored 1.4 would still show 1 after that
  // move.
  e.mouseMove(c.centreX, c.knobY - 100, 0);
  EXPECT_EQ(e.value(kParamDryWet), 1.0f);
  e.mouseMove(c.centreX, c.knobY - 80, 0);
  EXPECT_NEAR(e.value(kParamDryWet), 0.9f, 1e-6);
  e.mouseUp(c.centreX, c.knobY - 80, 0);
}

TEST_F(EditorTest, AStepSentOnlyWhenItChanges) {
  Editor e(sink, kDefaultValues, 48000.0);
  const ControlPlace c = Layout(1.0).control(kParamFurnish);
  e.mouseDown(c.centreX, c.knobY, 0, 0);
  // The travel goes from 0.75 to 0.95 and rounds to step 4 from 0.875 on, that is after 25 pixels.
  // The 40 moves must therefore lead to a single perform.
  for (int y = 1; y <= 40; ++y) e.mouseMove(c.centreX, c.knobY - y, 0);  // step 3 to 4 on the way
  e.mouseUp(c.centreX, c.knobY - 40, 0);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"begin 1", perform(1, smallestValueForStep(kParamFurnish, 4)),
                                                "end 1"}));
}

TEST_F(EditorTest, WheelNotches) {
  // A notch moves a stepped control by one step and a continuous one by 0.01, or 0.001 with the
  // fine modifier. Results are held at the ends: ten notches down from step 6 stop at step 0, and
  // 0.995 plus 0.03 gives 1.
  const struct {
    int32_t index;
    float start;
    int32_t notches;
    bool fine;
    float expected;
  } cases[] = {
      {kParamRT60, 0.65f, 1, false, smallestValueForStep(kParamRT60, 7)},
      {kParamRT60, 0.65f, -10, false, smallestValueForStep(kParamRT60, 0)},
      {kParamDryWet, 0.5f, 1, false, 0.51f},
      {kParamDryWet, 0.5f, 1, true, 0.501f},
      {kParamPredelay, 0.54f, -2, false, 0.52f},
      {kParamDistance, 0.995f, 3, false, 1.0f},
  };
  for (const auto& c : cases) {
    Recorder r;
    Editor e(r, values(c.index, c.start), 48000.0);
    const ControlPlace p = Layout(1.0).control(c.index);
    e.wheel(p.centreX, p.knobY, c.notches, c.fine ? kFineModifier : 0);
    EXPECT_NEAR(e.value(c.index), c.expected, 1e-6) << c.index;
    // Begin, one perform and end: several notches in one call reach the host as a single change.
    EXPECT_EQ(r.log.size(), 3u) << c.index;
    EXPECT_TRUE(r.balanced());
  }
  // At the end of its travel a notch further changes nothing and tells the host nothing.
  Editor e(sink, values(kParamDistance, 1.0f), 48000.0);
  const ControlPlace p = Layout(1.0).control(kParamDistance);
  e.wheel(p.centreX, p.knobY, 1, 0);
  EXPECT_TRUE(sink.log.empty());
}

TEST_F(EditorTest, DoubleClickSetsTheDefault) {
  Editor e(sink, values(kParamPredelay, 0.2f), 48000.0);
  const ControlPlace c = Layout(1.0).control(kParamPredelay);
  e.mouseDown(c.centreX, c.knobY, 0, 1000);
  e.mouseUp(c.centreX, c.knobY, 0);
  // The limit itself still counts as a double-click, and so does a pointer that has shifted by 2
  // pixels.
  e.mouseDown(c.centreX + 2, c.knobY, 0, 1000 + kDoubleClickMs);
  e.mouseUp(c.centreX + 2, c.knobY, 0);
  EXPECT_EQ(e.value(kParamPredelay), 0.54f);
  // The first press cannot know that a second will follow, so it opens and closes an ordinary
  // gesture without a value. The default is sent within the second one.
  EXPECT_EQ(sink.log, (std::vector<std::string>{"begin 4", "end 4", "begin 4", perform(4, 0.54f), "end 4"}));

  // Too late, or on another control: a new drag.
  Recorder late;
  Editor f(late, values(kParamPredelay, 0.2f), 48000.0);
  f.mouseDown(c.centreX, c.knobY, 0, 1000);
  f.mouseUp(c.centreX, c.knobY, 0);
  // One millisecond past the limit. The press starts a drag that does not move, so the value stays
  // at 0.2.
  f.mouseDown(c.centreX, c.knobY, 0, 1001 + kDoubleClickMs);
  f.mouseUp(c.centreX, c.knobY, 0);
  EXPECT_EQ(f.value(kParamPredelay), 0.2f);
  EXPECT_TRUE(late.balanced());
}

TEST_F(EditorTest, TypedValuesGoThroughTheCoresTextReading) {
  // Numbers beyond the range are held at its end: "12" becomes RT60's last step and "1.5" a full
  // mix. Spaces around a number are accepted; an empty text is not a value. Predelay reads a count
  // of steps, not a fraction.
  const struct {
    int32_t index;
    const char* text;
    bool valid;
    float expected;
  } cases[] = {
      {kParamRT60, "3", true, smallestValueForStep(kParamRT60, 3)},
      {kParamRT60, "12", true, smallestValueForStep(kParamRT60, 9)},
      {kParamPredelay, "1194", true, smallestValueForStep(kParamPredelay, 1194)},
      {kParamDryWet, "0.25", true, 0.25f},
      {kParamDryWet, " 0.3 ", true, 0.3f},
      {kParamDryWet, "1.5", true, 1.0f},
      {kParamDistance, "abc", false, 0.0f},
      {kParamFurnish, "", false, 0.75f},
  };
  for (const auto& c : cases) {
    Recorder r;
    Editor e(r, kDefaultValues, 48000.0);
    const float before = e.value(c.index);
    const Rect box = Layout(1.0).control(c.index).valueBox;
    e.mouseDown(box.x0 + 4, box.y0 + 4, 0, 0);
    e.mouseUp(box.x0 + 4, box.y0 + 4, 0);
    ASSERT_TRUE(e.wantsKeys());
    e.key(Key::backspace);  // the shown text is selected: the first key replaces it
    // The entry takes letters such as "abc" as well; whether the text is a value is decided at
    // enter.
    for (const char* p = c.text; *p; ++p) EXPECT_TRUE(e.key(Key::character, static_cast<unsigned char>(*p)));
    EXPECT_TRUE(e.key(Key::enter));
    if (c.valid) {
      EXPECT_FALSE(e.wantsKeys()) << c.text;
      EXPECT_EQ(e.value(c.index), c.expected) << c.text;
      // Typing itself tells the host nothing. The commit sends one complete gesture, and a refused
      // text sends none.
      EXPECT_EQ(r.log, (std::vector<std::string>{"begin " + std::to_string(c.index), perform(c.index, c.expected),
                                                 "end " + std::to_string(c.index)}));
    } else {
      EXPECT_TRUE(e.wantsKeys()) << c.text;  // stays open, marked
      EXPECT_TRUE(e.state().entry.invalid);
      EXPECT_TRUE(e.key(Key::escape));
      EXPECT_FALSE(e.wantsKeys());
      EXPECT_EQ(e.value(c.index), before);
      EXPECT_TRUE(r.log.empty());
    }
  }
}

TEST_F(EditorTest, TypingEditsAndAClickElsewhereCommits) {
  Editor e(sink, kDefaultValues, 48000.0);
  const Layout l(1.0);
  const Rect box = l.control(kParamDryWet).valueBox;
  e.mouseDown(box.x0 + 4, box.y0 + 4, 0, 0);
  e.mouseDown(box.x0 + 4, box.y0 + 4, 0, 0);  // a second click: the caret at the end
  EXPECT_EQ(e.state().entry.text, "0.500000");
  // The text goes from "0.500000" to "0.50000", then loses its first character and gets a 1 there:
  // "1.50000". The 9 at the end gives "1.500009". Two steps left put the caret before "09", where
  // the minus goes in.
  e.key(Key::backspace);
  e.key(Key::home);
  e.key(Key::del);
  e.key(Key::character, '1');
  e.key(Key::end);
  e.key(Key::character, '9');
  EXPECT_EQ(e.state().entry.text, "1.500009");
  e.key(Key::left);
  e.key(Key::left);
  e.key(Key::character, '-');
  EXPECT_FALSE(e.key(Key::character, 0xE9));  // é: no value's text holds it
  EXPECT_EQ(e.state().entry.text, "1.5000-09");
  // Text another control cannot read is dropped when the user clicks away.
  e.mouseDown(10, 10, 0, 5000);
  EXPECT_FALSE(e.wantsKeys());
  // Neither opening the entry, editing it nor dropping its text may have reached the host.
  EXPECT_TRUE(sink.log.empty());

  e.mouseDown(box.x0 + 4, box.y0 + 4, 0, 6000);
  for (char ch : std::string("0.125")) e.key(Key::character, static_cast<unsigned char>(ch));
  const ControlPlace other = l.control(kParamRT60);
  e.mouseDown(other.centreX, other.knobY, 0, 7000);  // commits, then drags RT60
  e.mouseUp(other.centreX, other.knobY, 0);
  EXPECT_EQ(e.value(kParamDryWet), 0.125f);
  // The typed value's gesture is complete before the drag's begin, so the two do not overlap. RT60
  // was pressed but not moved, hence no perform for it.
  EXPECT_EQ(sink.log, (std::vector<std::string>{"begin 5", perform(5, 0.125f), "end 5", "begin 0", "end 0"}));
  EXPECT_FALSE(e.key(Key::character, '1'));  // no entry open: the host's key
}

TEST_F(EditorTest, APresetSetsEveryValueAsOneGestureEach) {
  Editor e(sink, kDefaultValues, 48000.0);
  const Layout l(1.0);
  EXPECT_EQ(presetButtonText(e.state()), "Factory presets");
  const Rect b = l.presetButton();
  e.mouseDown(b.x0 + 5, b.y0 + 5, 0, 0);
  // The menu opens on the press, without waiting for the release; an item is chosen on its press
  // too.
  EXPECT_TRUE(e.state().menuOpen);
  const int32_t chosen = 2;
  const Rect item = l.menuItem(chosen);
  e.mouseDown(item.x0 + 5, item.y0 + 5, 0, 100);
  EXPECT_FALSE(e.state().menuOpen);
  std::vector<std::string> expected;
  // Every parameter gets its gesture in index order, whether or not the preset changes its value.
  for (int32_t i = 0; i < kNumParameters; ++i) {
    const float v = parameterValue(kFactoryPresets[chosen].values, i);
    expected.insert(expected.end(), {"begin " + std::to_string(i), perform(i, v), "end " + std::to_string(i)});
    EXPECT_EQ(e.value(i), v);
  }
  EXPECT_EQ(sink.log, expected);
  EXPECT_EQ(presetButtonText(e.state()), std::string("Preset: ") + kFactoryPresets[chosen].name);

  // A click outside closes the menu and changes nothing.
  e.mouseDown(b.x0 + 5, b.y0 + 5, 0, 1000);
  e.mouseDown(5, 470, 0, 1100);
  EXPECT_FALSE(e.state().menuOpen);
  // An unchanged length shows that closing the menu sent nothing after the preset's own entries.
  EXPECT_EQ(sink.log.size(), expected.size());
  e.mouseDown(b.x0 + 5, b.y0 + 5, 0, 2000);
  EXPECT_TRUE(e.key(Key::escape));
  EXPECT_FALSE(e.state().menuOpen);
}

TEST_F(EditorTest, HostChangesShowExceptOnTheControlBeingDragged) {
  Editor e(sink, kDefaultValues, 48000.0);
  // Painting clears the request to paint, so the next check sees the effect of setValue alone.
  e.paint();
  EXPECT_FALSE(e.needsPaint());
  e.setValue(kParamDistance, 0.25f);
  EXPECT_TRUE(e.needsPaint());
  EXPECT_EQ(e.value(kParamDistance), 0.25f);
  e.setValue(kParamDistance, NAN);  // shown as the host holds it
  EXPECT_TRUE(std::isnan(e.value(kParamDistance)));
  // Indices outside the table must be tolerated; the calls simply have to return.
  e.setValue(99, 0.5f);
  e.setValue(-1, 0.5f);

  const ControlPlace c = Layout(1.0).control(kParamDryWet);
  e.mouseDown(c.centreX, c.knobY, 0, 0);
  e.mouseMove(c.centreX, c.knobY - 20, 0);
  e.setValue(kParamDryWet, 0.0f);  // the drag's value stays
  // 20 pixels up add 0.1 to the default of 0.5. The host's 0 must not replace this until the
  // button is released; the same call after the release takes effect.
  EXPECT_NEAR(e.value(kParamDryWet), 0.6f, 1e-6);
  e.mouseUp(c.centreX, c.knobY - 20, 0);
  e.setValue(kParamDryWet, 0.0f);
  EXPECT_EQ(e.value(kParamDryWet), 0.0f);
}

TEST_F(EditorTest, EveryBeginGetsItsEnd) {
  {
    // The inner block ends the editor's life before the last checks. The recorder belongs to the
    // fixture and outlives it, so it can still receive the end sent on destruction.
    Editor e(sink, kDefaultValues, 48000.0);
    const ControlPlace c = Layout(1.0).control(kParamRT60);
    e.mouseDown(c.centreX, c.knobY, 0, 0);
    e.mouseMove(c.centreX, c.knobY - 50, 0);
    e.cancelGestures();  // the window lost the pointer
    EXPECT_TRUE(sink.balanced());
    e.mouseMove(c.centreX, c.knobY - 90, 0);  // no longer dragging
    // The late time stamp keeps this press from counting as a double-click with the first one,
    // which would set the default instead of starting a drag.
    e.mouseDown(c.centreX, c.knobY, 0, 5000);
    e.mouseMove(c.centreX, c.knobY - 30, 0);
    // The window closes in the middle of a drag.
  }
  EXPECT_TRUE(sink.balanced());
  EXPECT_EQ(sink.log.back(), "end 0");
}

TEST(Units, TheTextsUnderTheControls) {
  // Predelay is steps times host samples per step over the rate: 1194 / 48000 is 24.9 ms, and at
  // 96000 Hz the two samples a step cancel the doubled rate. For the walls the value counts
  // untreated paths, so step 3 leaves 1 of 4 treated. The distance stages grow with about the
  // square of the value: 53 at 1, about 13.2 at 0.5 and 1.0 at 0.1374, where the word turns
  // singular.
  const struct {
    int32_t index;
    float value;
    double rate;
    const char* text;
  } cases[] = {
      {kParamFurnish, 0.75f, 48000, "3 of 4 diffuse"},
      {kParamFurnish, 0.0f, 48000, "0 of 4 diffuse"},
      {kParamSolidWall, 0.75f, 48000, "1 of 4 paths"},
      {kParamSolidWall, 0.0f, 48000, "4 of 4 paths"},
      {kParamReflectWall, 1.0f, 48000, "0 of 4 paths"},
      {kParamReflectWall, 1.5f, 48000, "0 of 4 paths"},  // a count above 4 treats none
      {kParamPredelay, 0.54f, 48000, "24.9 ms"},        // 1194 steps
      {kParamPredelay, 0.54f, 44100, "27.1 ms"},
      {kParamPredelay, 0.54f, 96000, "24.9 ms"},        // two host samples a step
      {kParamPredelay, 1.0f, 44100, "92.9 ms"},
      {kParamPredelay, 1.0f, 48000, "85.3 ms"},
      {kParamPredelay, 1.0f, 48001, "171 ms"},          // just above 48 kHz: two a step
      {kParamPredelay, 0.0f, 48000, "0.0 ms"},
      {kParamDryWet, 0.5f, 48000, "50 % wet"},
      {kParamDryWet, 0.375f, 48000, "37.5 % wet"},
      {kParamDryWet, 0.0f, 48000, "0 % wet"},
      {kParamDistance, 0.0f, 48000, "none"},
      {kParamDistance, 0.5f, 48000, "13.2 stages"},
      {kParamDistance, 1.0f, 48000, "53.0 stages"},
      {kParamDistance, 0.1374f, 48000, "1.0 stage"},
  };
  for (const auto& c : cases) EXPECT_EQ(unitText(c.index, c.value, c.rate), c.text) << c.index << " " << c.value;
  EXPECT_EQ(decayText(0.80241), "0.80 s");
  EXPECT_EQ(decayText(12.44), "12.4 s");
  // A negative time stands for a decay that could not be measured, as t30 returns it.
  EXPECT_EQ(decayText(-1.0), "endless");
  // A half rounds up, where printf would usually round 2.5 to the even 2. A negative number that
  // rounds to zero loses its sign.
  EXPECT_EQ(fixed(2.5, 0), "3");
  EXPECT_EQ(fixed(-0.04, 1), "0.0");
  EXPECT_EQ(fixed(0.005, 2), "0.01");
}

TEST_F(EditorTest, ThePictureFollowsSettledChanges) {
  Editor e(sink, kDefaultValues, 48000.0);
  // Ticks from `now` on, 10 ms of the editor's clock apart, until the
  // picture shows the current settings.
  auto waitFor = [&](double now) {
    for (int i = 0; i < 3000 && e.measuring(); ++i, now += 0.01) {
      e.tick(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !e.measuring();
  };
  ASSERT_TRUE(waitFor(0.0));  // the first picture needs no settling
  ASSERT_NE(e.picture(), nullptr);
  // One band fewer than octaveCentres lists for 48 kHz: the picture leaves out 16 kHz.
  EXPECT_EQ(e.picture()->bands.size(), 7u);  // 125 Hz to 8 kHz
  EXPECT_GT(e.picture()->broadband.t30, 0.5);

  e.setValue(kParamRT60, 0.95f);
  // This tick lets the editor see the change at 10.0; the settling time is counted from there.
  e.tick(10.0);
  e.tick(10.0 + 0.5 * kSettleSeconds);
  // Real time passes while the editor's clock stands still. A measurement started too early could
  // finish in these 200 ms, and the tick after it would show its result.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  e.tick(10.0 + 0.5 * kSettleSeconds);
  EXPECT_TRUE(e.measuring());  // not settled yet: nothing measured
  // Until the new measurement is in, the picture keeps the settings it was made with.
  EXPECT_EQ(e.picture()->values.rt60, 0.65f);
  ASSERT_TRUE(waitFor(10.0 + kSettleSeconds));
  EXPECT_EQ(e.picture()->values.rt60, 0.95f);

  e.setSampleRate(44100.0);
  // A new rate makes the picture out of date at once, before any tick.
  EXPECT_TRUE(e.measuring());
  ASSERT_TRUE(waitFor(20.0 + kSettleSeconds));
  EXPECT_EQ(e.picture()->rate, 44100.0);
}

TEST(Presets, TheCompiledTableHoldsEightNamedSettings) {
  ASSERT_EQ(kFactoryPresetCount, 8);
  for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
    EXPECT_GT(std::strlen(kFactoryPresets[i].name), 0u);
    EXPECT_GT(std::strlen(kFactoryPresets[i].description), 0u);
    // Finding each preset at its own index also proves that no two hold the same values, since a
    // pair of twins would both give one index.
    EXPECT_EQ(matchingPreset(kFactoryPresets[i].values), i);
  }
  // The defaults belong to no preset, which is why a fresh editor's button shows the general text.
  EXPECT_EQ(matchingPreset(kDefaultValues), -1);
}

}  // namespace
}  // namespace vantorelle::editor
