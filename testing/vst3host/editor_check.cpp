/*
 * Drives the plug-in's editor through its VST 3 view interface and reports each expectation
 * through hostkit. One check needs no window: it tries sizes, scales, lookups and refusals on a
 * view that is never successfully attached. The other, built with the GUI kit, sends pointer,
 * wheel and key input to a view in a real host window and compares the edits heard, the
 * controller's values and the pixels. A session owns the view and its parent window, while a frame
 * plays the host's side of resizing and, outside Windows, of the run loop. The window steps share
 * one plug-in instance, so values left by one step are the starting point of the next.
 */
#include "testing/vst3host/editor_check.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "core/parameter_table.h"
#include "editor/layout.h"
#include "editor/presets.h"
#include "testing/hostkit/hostkit.h"
#include "testing/vst3host/host_objects.h"
#include "testing/vst3host/plugin.h"
#if defined(VANTORELLE_GUIKIT)
#include "testing/guikit/guikit.h"
#endif

namespace vst3host {

using namespace vst3;
using hostkit::expect;
namespace ve = vantorelle::editor;

namespace {

#if defined(_WIN32)
// The view must accept the first name in this build and refuse the second, so the pair swaps
// between Windows and the rest.
constexpr const char* kPlatform = kPlatformTypeHWND;
constexpr const char* kOtherPlatform = kPlatformTypeX11EmbedWindowID;
#else
constexpr const char* kPlatform = kPlatformTypeX11EmbedWindowID;
constexpr const char* kOtherPlatform = kPlatformTypeHWND;
#endif

// Gives null for a null object or an interface it does not offer. A non-null result holds a
// reference the caller must release, or the later checks that release() returns 0 fail.
template <typename Interface>
Interface* query(FUnknown* object) {
  void* obj = nullptr;
  if (!object || object->queryInterface(Interface::iid.bytes, &obj) != kResultOk) return nullptr;
  return static_cast<Interface*>(obj);
}

// A frame that offers no run loop (an old host).
class PlainFrame final : public IPlugFrame {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The run loop's id ends here with kNoInterface, which is the whole point of this frame.
    if (!sameUid(iid, FUnknown::iid) && !sameUid(iid, IPlugFrame::iid)) return kNoInterface;
    *obj = static_cast<IPlugFrame*>(this);
    return kResultOk;
  }
  // The count is constant because the frame lives on the caller's stack; nothing is deleted
  // through release.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
};

// True only for a rectangle that starts at 0,0, so its right and bottom edges are the width and
// height.
bool sizeIs(IPlugView* view, int width, int height) {
  ViewRect r{};
  return view->getSize(&r) == kResultOk && r.left == 0 && r.top == 0 && r.right == width && r.bottom == height;
}

}  // namespace

// Works on a view with no usable parent, so each attached call here is expected to be refused.
// References taken on the way are given back before the last release, whose result of 0 proves
// that nothing else holds the view.
void checkEditorWithoutWindow(Plugin& p) {
  IEditController* c = p.controller;
  expect(c->createView("someOtherView") == nullptr, "createView answers null for another view");
  // The cast gives both list elements the type const char*; a bare nullptr would leave the loop's
  // list without one common type.
  for (const char* name : {"editor", static_cast<const char*>(nullptr)}) {
    IPlugView* view = c->createView(name);
    expect(view != nullptr, std::string("createView(") + (name ? name : "null") + ") makes the editor");
    if (view) expect(view->release() == 0, "the host's release deletes a view");
  }
  IPlugView* view = c->createView("editor");
  if (!view) return;
  expect(view->isPlatformTypeSupported(kPlatform) == kResultTrue, std::string("the view takes ") + kPlatform);
  expect(view->isPlatformTypeSupported(kOtherPlatform) == kResultFalse &&
             view->isPlatformTypeSupported("NSView") == kResultFalse && view->isPlatformTypeSupported(nullptr) == kResultFalse,
         "the view takes no other platform");
  expect(sizeIs(view, ve::kBaseWidth, ve::kBaseHeight), "getSize before attached: the size at scale 1");
  expect(view->getSize(nullptr) == kInvalidArgument && view->onSize(nullptr) == kInvalidArgument &&
             view->checkSizeConstraint(nullptr) == kInvalidArgument,
         "null rectangles are refused");
  auto* scaling = query<IPlugViewContentScaleSupport>(view);
  expect(scaling != nullptr, "the view scales (IPlugViewContentScaleSupport)");
  if (scaling) {
    // The factor is held to 1..2 and multiplies 760 by 480: 1.25 gives 950 by 600, 3.0 stops at
    // 1520 by 960, and 0.5 and NaN both end at scale 1. The last row must stay 1.0, because the
    // size and hit tests below assume the base size.
    const struct {
      float factor;
      int width, height;
    } scales[] = {{1.5f, 1140, 720}, {2.0f, 1520, 960}, {3.0f, 1520, 960}, {0.5f, 760, 480},
                  {std::nanf(""), 760, 480}, {1.25f, 950, 600}, {1.0f, 760, 480}};
    for (const auto& s : scales)
      expect(scaling->setContentScaleFactor(s.factor) == kResultTrue && sizeIs(view, s.width, s.height),
             "scale " + std::to_string(s.factor) + " before attached: clamped to 1..2");
    scaling->release();
  }
  expect(view->canResize() == kResultFalse, "the view's size follows the scale only");
  // The corner is kept and only the extent is replaced: with a base of 760 by 480, 10,20,300,200
  // becomes 10,20,770,500.
  ViewRect asked{10, 20, 300, 200};
  expect(view->checkSizeConstraint(&asked) == kResultTrue && asked.left == 10 && asked.top == 20 &&
             asked.right == 10 + ve::kBaseWidth && asked.bottom == 20 + ve::kBaseHeight,
         "checkSizeConstraint gives the fixed size");
  expect(view->removed() == kResultFalse, "removed before attached");
  expect(view->attached(nullptr, kPlatform) == kResultFalse, "attached to no parent");
  // The parent is a made-up non-null value, so the refusal has to come from the platform name,
  // before the parent is used as a window.
  expect(view->attached(reinterpret_cast<void*>(1), "NSView") == kResultFalse, "attached on another platform");
  expect(view->onKeyDown(u'1', 0, 0) == kResultFalse, "keys go to the host while nothing is typed");
  auto* finder = query<IParameterFinder>(view);
  expect(finder != nullptr, "the view finds parameters (IParameterFinder)");
  if (finder) {
    const ve::Layout layout(1.0);
    bool all = true;
    for (int32 i = 0; i < 7; ++i) {
      const ve::ControlPlace place = layout.control(i);
      // 99 is none of the ids 0 to 6 tested here, so a call that leaves the output untouched
      // cannot pass as a match.
      ParamID id = 99;
      all = all && finder->findParameter(static_cast<int32>(place.centreX), static_cast<int32>(place.knobY), id) ==
                       kResultTrue && id == static_cast<ParamID>(i);
    }
    ParamID id = 99;
    // One miss in the loop leaves `all` false and skips the remaining lookups. The point 5,5 must
    // stay clear of all controls in the layout.
    expect(all && finder->findParameter(5, 5, id) == kResultFalse, "findParameter names the control under a point");
    finder->release();
  }
#if !defined(_WIN32)
  // A host whose frame has no run loop gets no editor (nothing would service it).
  PlainFrame frame;
  view->setFrame(&frame);
  // The platform name is right and the parent is again made up, so the missing run loop has to be
  // noticed before the window is touched.
  expect(view->attached(reinterpret_cast<void*>(1), kPlatform) == kResultFalse, "attached without a run loop");
  view->setFrame(nullptr);
#endif
  expect(view->release() == 0, "the view goes with the host's release");
}

#if defined(VANTORELLE_GUIKIT)
namespace {

// The host's frame: resizes its window when the view asks, and on Linux
// answers IRunLoop with the host's run loop (unless told not to).
class Frame final : public IPlugFrame
#if !defined(_WIN32)
    , public linux_ui::IRunLoop
#endif
{
 public:
  // The display may be null; resizeView then leaves the window alone and only tells the view.
  Frame(guikit::RunLoop& loop, guikit::Display* display) : loop_(loop), display_(display) {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // Each cast selects its own base subobject. With two interface bases their addresses differ,
    // so returning plain `this` for either id would hand out a wrong pointer.
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugFrame::iid)) {
      *obj = static_cast<IPlugFrame*>(this);
#if !defined(_WIN32)
    } else if (sameUid(iid, linux_ui::IRunLoop::iid)) {
      *obj = static_cast<linux_ui::IRunLoop*>(this);
#endif
    } else {
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  // Counts references but never deletes: the frame is a member of its session and starts at 1 for
  // that owner.
  uint32 PLUGIN_API addRef() override { return ++references; }
  uint32 PLUGIN_API release() override { return --references; }

  // The host's window is resized first, then the view hears its new size from inside its own
  // request, so onSize runs before resizeView returns. The counter lets a check demand exactly one
  // request per scale change.
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override {
    if (!view || !r) return kInvalidArgument;
    ++resizes;
    if (display_ && parent) display_->resize(parent, r->right - r->left, r->bottom - r->top);
    view->onSize(r);
    return kResultOk;
  }

#if !defined(_WIN32)
  tresult PLUGIN_API registerEventHandler(linux_ui::IEventHandler* h, int fd) override {
    if (!h || fd < 0) return kInvalidArgument;
    // The loop's id is stored beside the handler, since the host interface unregisters by handler
    // pointer and the loop removes by id.
    handlers_.push_back({h, nullptr, loop_.addDescriptor(fd, [h, fd] { h->onFDIsSet(fd); })});
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(linux_ui::IEventHandler* h) override { return drop(h, nullptr); }
  tresult PLUGIN_API registerTimer(linux_ui::ITimerHandler* h, uint64 ms) override {
    if (!h) return kInvalidArgument;
    handlers_.push_back({nullptr, h, loop_.addTimer(static_cast<int>(ms), [h] { h->onTimer(); })});
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(linux_ui::ITimerHandler* h) override { return drop(nullptr, h); }
#endif

  // Must be 0 once the view is closed. On Windows the frame takes no registrations, so it is 0
  // throughout.
  size_t registered() const { return handlers_.size(); }

  std::atomic<uint32> references{1};
  int resizes = 0;
  guikit::Window parent = 0;

 private:
  // One of the two pointers is set and the other null, which tells descriptor handlers from
  // timers. They serve only for comparison.
  struct Registration {
    void* events;
    void* timer;
    int id;
  };
  // Removes all registrations of the given handler, as one handler may have several. A null
  // argument matches nothing, so descriptor entries survive a timer's removal and the other way
  // round.
  tresult drop(void* events, void* timer) {
    bool found = false;
    // Walking from the end keeps the indexes still to be visited valid after an erase: with A, B,
    // A, dropping A erases index 2, then 0.
    for (size_t i = handlers_.size(); i-- > 0;)
      if ((events && handlers_[i].events == events) || (timer && handlers_[i].timer == timer)) {
        loop_.remove(handlers_[i].id);
        handlers_.erase(handlers_.begin() + static_cast<long>(i));
        found = true;
      }
    return found ? kResultOk : kResultFalse;
  }

  guikit::RunLoop& loop_;
  guikit::Display* display_;
  std::vector<Registration> handlers_;
};

// The editor in a window of the host's, and what the host hears from it.
class Session {
 public:
  // A scale of 0 or less means the host sends none; the layout then assumes 1.0. The layout turns
  // controls into click positions, so it must agree with what the view draws.
  Session(Plugin& p, guikit::Display& display, guikit::RunLoop& loop, double scale)
      : p_(p), display_(display), loop_(loop), frame_(loop, &display), layout_(scale > 0 ? scale : 1.0),
        scale_(scale) {}

  // The order matters: the frame comes first because outside Windows attaching needs its run loop,
  // and the scale precedes getSize so the parent window is made at the scaled size. Success means
  // a child window has appeared within 3 seconds. After a failure, close() still cleans up
  // whatever was made.
  bool open() {
    view_ = p_.controller->createView("editor");
    if (!view_) return false;
    view_->setFrame(&frame_);
    if (scale_ > 0)
      if (auto* s = query<IPlugViewContentScaleSupport>(view_)) {
        s->setContentScaleFactor(static_cast<float>(scale_));
        s->release();
      }
    ViewRect r{};
    view_->getSize(&r);
    parent_ = display_.createParent(0, 0, r.right, r.bottom);
    frame_.parent = parent_;
    // The window's id travels as the pointer's value; it is not an address to read from.
    if (view_->attached(reinterpret_cast<void*>(parent_), kPlatform) != kResultOk) return false;
    attached_ = true;
    loop_.pump(3.0, [this] { return display_.firstChild(parent_) != 0; });
    return display_.firstChild(parent_) != 0;
  }

  // Calling it again does nothing, since view_ is null by then. removed() is sent only after a
  // successful attach, and the frame is cleared after it, so the view can still reach the run loop
  // to unregister. With parentFirst the window is destroyed and events run briefly before
  // removed(), as when a host tears down its window early.
  void close(bool parentFirst = false) {
    if (!view_) return;
    if (parentFirst && parent_) {
      display_.destroy(parent_);
      parent_ = 0;
      loop_.pump(0.05);
    }
    if (attached_) view_->removed();
    attached_ = false;
    view_->setFrame(nullptr);
    released_ = view_->release();
    view_ = nullptr;
    if (parent_) display_.destroy(parent_);
    parent_ = 0;
    frame_.parent = 0;
  }

  ~Session() { close(); }

  void pump(double s = 0.1) { loop_.pump(s); }
  // With release false the button stays down, and the caller has to let it go later.
  void drag(float x, float y, float dy, bool release = true) { guikit::drag(display_, loop_, x, y, dy, release); }
  void click(float x, float y) { guikit::click(display_, loop_, x, y); }
  std::vector<uint32_t> pixels(const ve::Rect& r) {
    return guikit::pixelsOf(display_, parent_, static_cast<int>(r.x0), static_cast<int>(r.y0), static_cast<int>(r.x1),
                            static_cast<int>(r.y1));
  }

  IPlugView* view() const { return view_; }
  guikit::Window parent() const { return parent_; }
  const ve::Layout& layout() const { return layout_; }
  Frame& frame() { return frame_; }
  uint32 released() const { return released_; }

 private:
  Plugin& p_;
  guikit::Display& display_;
  guikit::RunLoop& loop_;
  Frame frame_;
  // Stays at the opening scale and does not follow later scale changes.
  ve::Layout layout_;
  double scale_;
  IPlugView* view_ = nullptr;
  guikit::Window parent_ = 0;
  bool attached_ = false;
  // 99 stands until close() stores the real count, so an unclosed view cannot look like one
  // released to 0.
  uint32 released_ = 99;
};

// The edits as text, e.g. "b5 p5 p5 e5".
std::string kinds(const std::vector<Edit>& edits) {
  std::string s;
  for (const Edit& e : edits) s += (s.empty() ? "" : " ") + std::string(1, e.kind) + std::to_string(e.id);
  return s;
}

// Each begin followed by values of its parameter only and its end.
bool bracketed(const std::vector<Edit>& edits, ParamID id, size_t performs) {
  // The size test comes first, so front() and back() are never called on an empty list. For "b5 p5
  // p5 e5" and one perform, 4 edits meet the minimum of 3 and n ends at 2.
  if (edits.size() < 2 + performs || edits.front().kind != 'b' || edits.back().kind != 'e') return false;
  size_t n = 0;
  for (const Edit& e : edits) {
    if (e.id != id) return false;
    n += e.kind == 'p';
  }
  return n >= performs;
}

// Each step clears the recorded edits before its input, waits for the outcome, then compares.
// Closing in mid-drag has to be last because it ends the session the other steps use.
void checkInWindow(Plugin& p, guikit::Display& display, guikit::RunLoop& loop, const GuiOptions& options) {
  Session s(p, display, loop, options.scale);
  const bool opened = s.open();
  expect(opened, "the editor opens in the host's window");
  if (!opened) return;
  const ve::Layout& l = s.layout();
  s.pump(0.5);  // the first picture
  // Each step waits (up to 3 s) for what it should bring: a loaded machine
  // delays the events, never reorders them.
  auto until = [&](const std::function<bool()>& done) { loop.pump(3.0, done); };
  // n is copied into the returned test, which outlives this call; a reference to it would dangle.
  auto heard = [&](size_t n) { return [&p, n] { return p.handler.edits().size() >= n; }; };
  auto ended = [&] {
    const std::vector<Edit> e = p.handler.edits();
    return !e.empty() && e.back().kind == 'e';
  };
  guikit::Geometry g;
  expect(display.geometry(display.firstChild(s.parent()), g) && g.width == l.width() && g.height == l.height(),
         "the editor's window has its size (" + std::to_string(g.width) + "x" + std::to_string(g.height) + ")");
  // The box is given at scale 1 and scaled to the window. One pixel of the exact colour is enough.
  const std::vector<uint32_t> title = s.pixels(l.scaled({24, 12, 140, 36}));
  expect(!title.empty() && std::count(title.begin(), title.end(), 0xE8E6E3u) > 0, "the editor draws (its title)");

  // A drag on Dry/Wet: begin, values, end; the controller and the processor hear it.
  const ve::ControlPlace dryWet = l.control(5);
  p.handler.clearEdits();
  // The travel is scaled like the layout, so the same final value is expected at each opening
  // scale.
  s.drag(dryWet.centreX, dryWet.knobY, -l.px(50));
  until(ended);
  const std::vector<Edit> drag = p.handler.edits();
  expect(bracketed(drag, 5, 1), "a drag is one gesture of values: " + kinds(drag));
  expect(std::fabs(p.controller->getParamNormalized(5) - 0.75) < 1e-6,
         "the drag moved Dry/Wet to 0.75: " + std::to_string(p.controller->getParamNormalized(5)));

  // A change from the host's side repaints.
  const ve::Rect distanceBox = l.control(6).valueBox;
  // Taken before the change, as the comparison needs the old picture. The new value must also read
  // differently in the box, or the wait runs out and the check fails.
  const std::vector<uint32_t> before = s.pixels(distanceBox);
  p.controller->setParamNormalized(6, 0.5);
  until([&] { return s.pixels(distanceBox) != before; });
  expect(s.pixels(distanceBox) != before, "a value the host sets shows");

  // A wheel notch up on RT60: one step.
  const ve::ControlPlace rt60 = l.control(0);
  p.handler.clearEdits();
  guikit::wheel(display, loop, rt60.centreX, rt60.knobY, true);
  until(heard(3));
  // Expects the notch to land on step 7, so RT60 has to stand one step below it when this begins.
  // Changing its default or an earlier step's effect on it moves this number.
  const float step7 = vantorelle::smallestValueForStep(0, 7);
  expect(kinds(p.handler.edits()) == "b0 p0 e0" && p.controller->getParamNormalized(0) == step7,
         "a wheel notch is one step: " + kinds(p.handler.edits()));

  // A typed value.
  const ve::Rect predelayBox = l.control(4).valueBox;
  p.handler.clearEdits();
  s.click(0.5f * (predelayBox.x0 + predelayBox.x1), 0.5f * (predelayBox.y0 + predelayBox.y1));
  // The newline commits the text; the click before it puts the value box into typing.
  display.type("2000\n");
  until(heard(3));
  float typed = 0;
  // The expected value comes from the shared parser, so any limit or rounding it applies to 2000
  // is in both sides of the comparison.
  vantorelle::parseParameterText(4, "2000", typed);
  expect(kinds(p.handler.edits()) == "b4 p4 e4" && static_cast<float>(p.controller->getParamNormalized(4)) == typed,
         "a typed predelay: " + kinds(p.handler.edits()));

  // A factory preset: all seven values, one gesture each.
  const int32_t chosen = 3;
  p.handler.clearEdits();
  const ve::Rect button = l.presetButton();
  const ve::Rect item = l.menuItem(chosen);
  // The picture under the item with the menu closed is the baseline for noticing that the menu has
  // opened. Clicking before then would hit whatever lies beneath.
  const std::vector<uint32_t> closed = s.pixels(item);
  s.click(button.x0 + l.px(20), 0.5f * (button.y0 + button.y1));
  until([&] { return s.pixels(item) != closed; });  // the menu is open
  s.click(item.x0 + l.px(60), item.y0 + l.px(15));
  // Seven parameters with a begin, a value and an end each make 21 edits.
  until(heard(21));
  bool values = true;
  for (int32 i = 0; i < 7; ++i)
    values = values && static_cast<float>(p.controller->getParamNormalized(static_cast<ParamID>(i))) ==
                           vantorelle::parameterValue(ve::kFactoryPresets[chosen].values, i);
  expect(kinds(p.handler.edits()) == "b0 p0 e0 b1 p1 e1 b2 p2 e2 b3 p3 e3 b4 p4 e4 b5 p5 e5 b6 p6 e6" && values,
         std::string("the presets menu sets ") + ve::kFactoryPresets[chosen].name + ": " + kinds(p.handler.edits()));

  // Rescaled while open: the host is asked for the new size.
  if (auto* scaling = query<IPlugViewContentScaleSupport>(s.view())) {
    const int before = s.frame().resizes;
    // Picks a scale other than the opening one, so a resize must follow: 2.0 goes to 1, and 1.0 or
    // 1.5 goes to 2.
    scaling->setContentScaleFactor(options.scale == 2.0 ? 1.0f : 2.0f);
    const ve::Layout other(options.scale == 2.0 ? 1.0 : 2.0);
    until([&] { return display.geometry(display.firstChild(s.parent()), g) && g.width == other.width(); });
    expect(s.frame().resizes == before + 1 && sizeIs(s.view(), other.width(), other.height()) &&
               display.geometry(display.firstChild(s.parent()), g) && g.width == other.width(),
           "a new scale while open resizes the view through the frame");
    // Back to the opening scale, because the drag below takes its positions from the session's
    // layout. The pump lets the resize arrive first.
    scaling->setContentScaleFactor(static_cast<float>(l.scale()));
    s.pump(0.2);
    scaling->release();
  }
  expect(s.view()->attached(reinterpret_cast<void*>(s.parent()), kPlatform) == kResultFalse, "a second attached");

  // Closed in the middle of a drag: the gesture still ends.
  p.handler.clearEdits();
  s.drag(l.control(1).centreX, l.control(1).knobY, -l.px(60), false);
  s.close();
  // Releases the button the drag left down, after the view has gone, so that later sessions on
  // this display do not start with it pressed.
  display.button(1, false);
  const std::vector<Edit> cut = p.handler.edits();
  expect(!cut.empty() && cut.front().kind == 'b' && cut.back().kind == 'e', "closing mid-drag ends the gesture: " + kinds(cut));
  expect(s.released() == 0, "the view is gone after the host's release");
  expect(s.frame().registered() == 0, "nothing left registered in the host's run loop");
}

}  // namespace

// Returns 1 at once if the module, plug-in or display cannot be had; otherwise the result is that
// of the collected checks.
int guiCheck(const std::string& bundle, const GuiOptions& options) {
  // Declared before the plug-in, so it is destroyed after it and the plug-in's teardown still has
  // its module.
  Module module;
  std::string error;
  if (!module.load(bundle, error)) {
    std::printf("FAIL load: %s\n", error.c_str());
    return 1;
  }
  Plugin p;
  if (!p.open(module, error)) {
    std::printf("FAIL open: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<guikit::Display> display = guikit::Display::open(error);
  if (!display) {
    std::printf("FAIL display: %s\n", error.c_str());
    return 1;
  }
  guikit::RunLoop loop;
  p.setup(44100.0, kSample32, 512);
  // The processing thread: blocks of silence with the edits' values as the
  // host would send them to the processor.
  std::vector<float> left(256), right(256);
  // The same buffers are input and output, so blocks are processed in place.
  float* io[2] = {left.data(), right.data()};
  // Declared after the plug-in and the buffers its callback uses, so it is destroyed before them.
  guikit::ProcessingThread processing;
  if (options.process) {
    p.switchOn(true);
    processing.start([&] {
      ParameterChanges changes;
      // Runs on the processing thread while the main thread reads the handler's edits. Taking
      // changes must therefore not remove anything from the list that edits() returns, or the
      // comparisons of whole gestures would fail.
      for (const Edit& e : p.handler.takeChanges()) changes.add(e.id, 0, e.value);
      p.process<float>(io, io, 256, &changes);
    });
  }

  checkInWindow(p, *display, loop, options);

  // Open and close, half of the time with the host's window destroyed first.
  if (options.cycles > 0)
    guikit::checkCycles(options.cycles, loop, [&](int i) {
      // A new session per cycle; if opening fails, its destructor still closes what was made.
      Session s(p, *display, loop, options.scale);
      if (!s.open()) return false;
      s.pump(0.03);
      // Even cycles remove the view first, odd ones destroy the host's window first.
      s.close(i % 2 == 1);
      return true;
    });
  if (options.process) {
    // The thread is stopped before the state is read, so no block is running meanwhile.
    processing.stop();
    expect(processing.blocks() > 0, "the processing thread ran");
    // The processor ran what the editor sent.
    const std::vector<unsigned char> state = p.state();
    float dryWet = 0;
    // 28 bytes are seven 4-byte floats, and parameter 5 starts at 5 * 4 = 20. Any other size
    // leaves 0, which then fails unless the preset's value is 0 too.
    if (state.size() == 28) std::memcpy(&dryWet, state.data() + 20, 4);
    // The 3 has to match the preset chosen in the menu step. The value still stands at the end
    // because the later drag moves parameter 1 only.
    expect(dryWet == vantorelle::parameterValue(ve::kFactoryPresets[3].values, 5), "the processor took the edits");
  }
  return hostkit::reportChecks("editor: ");
}

#endif  // VANTORELLE_GUIKIT

}  // namespace vst3host
