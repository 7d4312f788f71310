/*
 * Checks the plug-in's clap.gui in two stages: first the answers it gives with no window at all,
 * then an editor opened in a parent window on the test display and driven by pointer, wheel and
 * keyboard. In the second stage the plug-in's gestures and values travel as output events of
 * process (on a processing thread) or of flush (on a loop timer) into one Heard record, which the
 * checks compare with short strings. The hooks have to be in host.runLoop before an editor is
 * created and out of it before they are destroyed. Failed expectations are collected, so one
 * failure rarely stops the rest, and the final report gives the exit code.
 */
#include "testing/claphost/editor_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "core/parameter_table.h"
#include "editor/layout.h"
#include "editor/presets.h"
#include "testing/claphost/claphost.h"
#include "testing/claphost/session.h"
#include "testing/hostkit/hostkit.h"
#if defined(VANTORELLE_GUIKIT)
#include "testing/guikit/guikit.h"
#endif

namespace claphost {

using hostkit::expect;
namespace ve = vantorelle::editor;

namespace {

#if defined(_WIN32)
// The editor must embed in kApi and refuse kOtherApi, so the pair swaps with the platform.
constexpr const char* kApi = CLAP_WINDOW_API_WIN32;
constexpr const char* kOtherApi = CLAP_WINDOW_API_X11;
#else
constexpr const char* kApi = CLAP_WINDOW_API_X11;
constexpr const char* kOtherApi = CLAP_WINDOW_API_WIN32;
#endif

// Instance keeps no pointer to this extension, so it is asked for here. Null when the plug-in has
// no editor; both users test for that before calling through it.
const clap_plugin_gui* guiOf(Instance& p) {
  return static_cast<const clap_plugin_gui*>(p.get()->get_extension(p.get(), CLAP_EXT_GUI));
}

// False as well when get_size itself refuses, so one expectation covers the answer and both
// numbers.
bool sizeIs(const clap_plugin_gui* gui, const clap_plugin* plugin, uint32_t width, uint32_t height) {
  uint32_t w = 0, h = 0;
  return gui->get_size(plugin, &w, &h) && w == width && h == height;
}

// A run loop that takes registrations and never runs them.
struct IdleHooks : RunLoopHooks {
  // The count moves first and the comma expression then answers true. Only the balance is kept:
  // two adds and one remove leave fds at 1, which the check at the end reports.
  bool addDescriptor(int) override { return ++fds, true; }
  bool removeDescriptor(int) override { return --fds, true; }
  bool addTimer(uint32_t, clap_id& id) override {
    id = 7;
    return ++timers, true;
  }
  // Only the id handed out by addTimer is accepted. Any other id is refused and leaves the count
  // alone, so a timer removed under a wrong id shows up as still registered.
  bool removeTimer(clap_id id) override { return id == 7 && (--timers, true); }
  int fds = 0, timers = 0;
};

}  // namespace

// Expects an initialised instance and, outside Windows, a host whose runLoop is still null,
// because the first create has to be refused for lack of it. The same instance must then accept
// create once the hooks are set, so a refusal remembered from init would fail here.
void checkGuiWithoutWindow(Instance& p, Host& host) {
  const clap_plugin* plugin = p.get();
  const clap_plugin_gui* gui = guiOf(p);
  expect(gui != nullptr, "the plug-in has clap.gui");
  if (!gui) return;
  expect(gui->is_api_supported(plugin, kApi, false), std::string("the editor embeds in ") + kApi);
  expect(!gui->is_api_supported(plugin, kApi, true) && !gui->is_api_supported(plugin, kOtherApi, false) &&
             !gui->is_api_supported(plugin, "cocoa", false) && !gui->is_api_supported(plugin, nullptr, false),
         "no floating window, no other API");
  // Both start at the wrong answer, so a function that returns true without writing them fails.
  const char* api = nullptr;
  bool floating = true;
  expect(gui->get_preferred_api(plugin, &api, &floating) && api && std::strcmp(api, kApi) == 0 && !floating,
         "the preferred API is the platform's, embedded");
#if !defined(_WIN32)
  // Without the host's fd and timer support nothing would run the window.
  expect(!gui->create(plugin, kApi, false), "no editor for a host without posix-fd and timer support");
  IdleHooks hooks;
  // Set before the create calls that follow, so that from here on a refusal comes from the API or
  // the floating flag and not from missing host support.
  host.runLoop = &hooks;
#else
  (void)host;
#endif
  expect(!gui->create(plugin, kApi, true) && !gui->create(plugin, kOtherApi, false), "create: floating or another API");
  expect(!gui->show(plugin) && !gui->set_scale(plugin, 1.0), "calls before create are refused");
  const bool made = gui->create(plugin, kApi, false);
  expect(made, "create");
  if (made) {
    expect(!gui->create(plugin, kApi, false), "a second create");
    expect(sizeIs(gui, plugin, ve::kBaseWidth, ve::kBaseHeight), "the size after create");
    // The base size is 760x480. Scale 1.5 gives 1140x720; 4.0 is held at 2 and gives 1520x960;
    // 0.25, NaN and -3 are held at 1. set_scale has to answer true even where it clamps. The table
    // ends at scale 1 because the size checks below expect 760x480.
    const struct {
      double scale;
      uint32_t width, height;
    } scales[] = {{1.5, 1140, 720}, {2.0, 1520, 960}, {4.0, 1520, 960}, {0.25, 760, 480}, {NAN, 760, 480},
                  {-3.0, 760, 480}, {1.0, 760, 480}};
    for (const auto& s : scales)
      expect(gui->set_scale(plugin, s.scale) && sizeIs(gui, plugin, s.width, s.height),
             "scale " + std::to_string(s.scale) + ": clamped to 1..2");
    expect(!gui->can_resize(plugin), "the size follows the scale only");
    // Everything starts as resizable, so hints left untouched by the plug-in fail the check.
    clap_gui_resize_hints hints{true, true, true, 1, 1};
    expect(gui->get_resize_hints(plugin, &hints) && !hints.can_resize_horizontally && !hints.can_resize_vertically,
           "resize hints: fixed");
    // Far from the fixed size, so 760x480 can only come from adjust_size writing both values.
    uint32_t w = 10, h = 10;
    expect(gui->adjust_size(plugin, &w, &h) && w == 760 && h == 480, "adjust_size gives the fixed size");
    expect(!gui->set_size(plugin, 800, 600) && gui->set_size(plugin, 760, 480), "set_size: the fixed size only");
    expect(!gui->get_size(plugin, nullptr, &h) && !gui->adjust_size(plugin, &w, nullptr) &&
               !gui->get_resize_hints(plugin, nullptr),
           "null sizes are refused");
    // Names the other platform's API and carries a null handle, so it has to be refused by its API
    // string.
    clap_window wrong{kOtherApi, {nullptr}};
    expect(!gui->set_parent(plugin, &wrong) && !gui->set_parent(plugin, nullptr), "set_parent: another API, null");
    expect(!gui->set_transient(plugin, &wrong), "no transient windows");
    // There is no answer to check; the call only has to be survivable before set_parent.
    gui->suggest_title(plugin, "ignored");
    expect(!gui->show(plugin) && !gui->hide(plugin), "show and hide before set_parent");
    gui->destroy(plugin);
  }
  // Also reached when create failed, in which case this is the first destroy and there was never
  // an editor.
  gui->destroy(plugin);  // twice: nothing left to destroy
#if !defined(_WIN32)
  expect(hooks.fds == 0 && hooks.timers == 0, "nothing left registered in the host's run loop");
  // The hooks are a local of this function, so the host must drop its pointer before they go out
  // of scope.
  host.runLoop = nullptr;
#endif
}

#if defined(VANTORELLE_GUIKIT)
namespace {

// The host's posix-fd-support and timer-support on the run loop.
class LoopHooks final : public RunLoopHooks {
 public:
  // Fetches the plug-in's side of both extensions, through which the loop calls back. Where one is
  // null, the matching add function refuses the registration.
  LoopHooks(guikit::RunLoop& loop, const clap_plugin* plugin) : loop_(loop), plugin_(plugin) {
    fds_ = static_cast<const clap_plugin_posix_fd_support*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    timers_ = static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
  }
  // A descriptor can be registered once; a second add answers false and leaves the first in place.
  // The callback captures its pointers by value and does not go through this object.
  bool addDescriptor(int fd) override {
    if (!fds_ || fdIds_.count(fd)) return false;
    const clap_plugin* plugin = plugin_;
    const clap_plugin_posix_fd_support* fds = fds_;
    fdIds_[fd] = loop_.addDescriptor(fd, [plugin, fds, fd] { fds->on_fd(plugin, fd, CLAP_POSIX_FD_READ); });
    return true;
  }
  // The loop has its own ids, so the map turns the descriptor back into one. An unknown descriptor
  // answers false and changes nothing.
  bool removeDescriptor(int fd) override {
    auto it = fdIds_.find(fd);
    if (it == fdIds_.end()) return false;
    loop_.remove(it->second);
    fdIds_.erase(it);
    return true;
  }
  // The plug-in gets an id from next_, starting at 1 and not reused after a removal, while the
  // loop's own id stays in the map. on_timer is called with the plug-in's id.
  bool addTimer(uint32_t ms, clap_id& id) override {
    if (!timers_) return false;
    id = next_++;
    const clap_plugin* plugin = plugin_;
    const clap_plugin_timer_support* timers = timers_;
    const clap_id timer = id;
    timerIds_[id] = loop_.addTimer(static_cast<int>(ms), [plugin, timers, timer] { timers->on_timer(plugin, timer); });
    return true;
  }
  bool removeTimer(clap_id id) override {
    auto it = timerIds_.find(id);
    if (it == timerIds_.end()) return false;
    loop_.remove(it->second);
    timerIds_.erase(it);
    return true;
  }
  // Zero once each descriptor and timer added has been removed again.
  size_t registered() const { return fdIds_.size() + timerIds_.size(); }

 private:
  guikit::RunLoop& loop_;
  const clap_plugin* plugin_;
  const clap_plugin_posix_fd_support* fds_ = nullptr;
  const clap_plugin_timer_support* timers_ = nullptr;
  std::map<int, int> fdIds_;
  std::map<clap_id, int> timerIds_;
  clap_id next_ = 1;
};

// What the host heard from the plug-in's output events, from process (on
// the processing thread) or flush (on this one).
void hear(guikit::Heard& heard, const std::vector<OutEvent>& events) {
  // Each event becomes a letter and its parameter id, so a complete gesture on parameter 0 reads
  // "b0 v0 e0" in the expectations below. An unexpected type is kept as '?' and spoils the
  // comparison.
  for (const OutEvent& e : events)
    heard.add(e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'b'
              : e.type == CLAP_EVENT_PARAM_GESTURE_END ? 'e'
              : e.type == CLAP_EVENT_PARAM_VALUE       ? 'v'
                                                       : '?',
              e.id);
}

// One editor in one parent window. The instance, display and loop are borrowed and must outlive
// it. A scale of 0 or less means set_scale is not called, and the layout is then computed at 1.
class GuiSession {
 public:
  GuiSession(Instance& p, guikit::Display& display, guikit::RunLoop& loop, double scale)
      : p_(p), gui_(guiOf(p)), display_(display), loop_(loop), layout_(scale > 0 ? scale : 1.0), scale_(scale) {}
  ~GuiSession() { close(); }

  // Follows the order of a host: create, scale, size, a parent window of that size, set_parent,
  // show. A false return may leave an editor or parent behind, which close or the destructor
  // clears away.
  bool open() {
    const clap_plugin* plugin = p_.get();
    if (!gui_ || !gui_->create(plugin, kApi, false)) return false;
    created_ = true;
    if (scale_ > 0) gui_->set_scale(plugin, scale_);
    gui_->can_resize(plugin);
    uint32_t w = 0, h = 0;
    gui_->get_size(plugin, &w, &h);
    parent_ = display_.createParent(0, 0, static_cast<int>(w), static_cast<int>(h));
    clap_window window{kApi, {nullptr}};
#if defined(_WIN32)
    window.win32 = reinterpret_cast<void*>(parent_);
#else
    window.x11 = static_cast<unsigned long>(parent_);
#endif
    if (!gui_->set_parent(plugin, &window) || !gui_->show(plugin)) return false;
    loop_.pump(3.0, [this] { return display_.firstChild(parent_) != 0; });
    // Asked again because the pump also ends when its 3 seconds run out.
    return display_.firstChild(parent_) != 0;
  }

  // Normally the editor goes before its parent. With parentFirst the parent window is destroyed
  // under a living editor and the loop runs briefly, so gui->destroy then meets a window that is
  // already gone. The handle and the flag are reset, so a second close, as from the destructor,
  // does nothing.
  void close(bool parentFirst = false) {
    if (parentFirst && parent_) {
      display_.destroy(parent_);
      parent_ = 0;
      loop_.pump(0.05);
    }
    if (created_) gui_->destroy(p_.get());
    created_ = false;
    if (parent_) display_.destroy(parent_);
    parent_ = 0;
  }

  // Coordinates are in the parent window and lose their fraction: 10.7 becomes 10.
  std::vector<uint32_t> pixels(const ve::Rect& r) {
    return guikit::pixelsOf(display_, parent_, static_cast<int>(r.x0), static_cast<int>(r.y0), static_cast<int>(r.x1),
                            static_cast<int>(r.y1));
  }
  const clap_plugin_gui* gui() const { return gui_; }
  guikit::Window parent() const { return parent_; }
  const ve::Layout& layout() const { return layout_; }

 private:
  Instance& p_;
  const clap_plugin_gui* gui_;
  guikit::Display& display_;
  guikit::RunLoop& loop_;
  ve::Layout layout_;
  double scale_;
  guikit::Window parent_ = 0;
  bool created_ = false;
};

// The steps build on each other in one editor. heard is cleared before each gesture, so the
// strings compared hold that step's events alone.
void checkInWindow(Instance& p, guikit::Display& display, guikit::RunLoop& loop, guikit::Heard& heard,
                   const GuiOptions& options, const LoopHooks& hooks) {
  GuiSession s(p, display, loop, options.scale);
  const bool opened = s.open();
  expect(opened, "the editor opens in the host's window");
  if (!opened) return;
  const ve::Layout& l = s.layout();
  loop.pump(0.5);
  // Each step waits (up to 3 s) for what it should bring: a loaded machine
  // delays the events, never reorders them.
  auto until = [&](const std::function<bool()>& done) { loop.pump(3.0, done); };
  // Counts single events, not gestures: a begin, a value and an end make 3.
  auto events = [&](size_t n) { return [&heard, n] { return heard.size() >= n; }; };
  guikit::Geometry g;
  expect(display.geometry(display.firstChild(s.parent()), g) && g.width == l.width() && g.height == l.height(),
         "the editor's window has its size (" + std::to_string(g.width) + "x" + std::to_string(g.height) + ")");
  const std::vector<uint32_t> title = s.pixels(l.scaled({24, 12, 140, 36}));
  expect(std::count(title.begin(), title.end(), 0xE8E6E3u) > 0, "the editor draws (its title)");

  const ve::ControlPlace dryWet = l.control(5);
  // The distance goes through l.px, so the same 50 layout units upwards are dragged at each scale
  // and one expected value serves them all.
  heard.clear();
  guikit::drag(display, loop, dryWet.centreX, dryWet.knobY, -l.px(50));
  until([&] { return heard.ended(); });
  expect(heard.bracketed(5), "a drag is one gesture of values: " + heard.kinds());
  expect(std::fabs(p.value(5) - 0.75) < 1e-6, "the drag moved Dry/Wet to 0.75: " + std::to_string(p.value(5)));

  // A change from the host's side (an automation event) repaints.
  const ve::Rect distanceBox = l.control(6).valueBox;
  // Taken before the change is sent; the comparison below needs the old picture.
  const std::vector<uint32_t> before = s.pixels(distanceBox);
  EventList change;
  change.add(0, 6, 0.5);
  if (options.process) {
    // The processing thread owns process; the host's flush is for when it is inactive.
    std::vector<unsigned char> state;
    // The state is seven floats in 28 bytes. It is read, only index 6 is replaced and it is loaded
    // back, so the 0.75 just dragged into index 5 is kept.
    p.save(state, 28);
    float values[7];
    std::memcpy(values, state.data(), 28);
    values[6] = 0.5f;
    p.load(hostkit::chunkOf(values), 28);
  } else {
    p.flush(change);
  }
  until([&] { return s.pixels(distanceBox) != before; });
  expect(s.pixels(distanceBox) != before, "a value the host sets shows");

  const ve::ControlPlace rt60 = l.control(0);
  heard.clear();
  guikit::wheel(display, loop, rt60.centreX, rt60.knobY, true);
  until(events(3));
  expect(heard.kinds() == "b0 v0 e0" && static_cast<float>(p.value(0)) == vantorelle::smallestValueForStep(0, 7),
         "a wheel notch is one step: " + heard.kinds());

  const ve::Rect predelayBox = l.control(4).valueBox;
  heard.clear();
  guikit::click(display, loop, 0.5f * (predelayBox.x0 + predelayBox.x1), 0.5f * (predelayBox.y0 + predelayBox.y1));
  display.type("2000\n");
  until(events(3));
  // The expected value comes from the same text parser the parameter table offers, and both sides
  // are compared as floats, so no tolerance is needed.
  float typed = 0;
  vantorelle::parseParameterText(4, "2000", typed);
  expect(heard.kinds() == "b4 v4 e4" && static_cast<float>(p.value(4)) == typed, "a typed predelay: " + heard.kinds());

  // guiCheck compares the saved Dry/Wet with this same preset 3 at its end. The steps after this
  // one drag only parameters 2 and 1, so that value survives; a new step that moves parameter 5
  // would break it.
  const int32_t chosen = 3;
  heard.clear();
  const ve::Rect button = l.presetButton();
  const ve::Rect item = l.menuItem(chosen);
  // The picture with the menu closed. The second click waits until this area changes, since before
  // that it would land on whatever lies under the menu.
  const std::vector<uint32_t> closed = s.pixels(item);
  guikit::click(display, loop, button.x0 + l.px(20), 0.5f * (button.y0 + button.y1));
  until([&] { return s.pixels(item) != closed; });  // the menu is open
  guikit::click(display, loop, item.x0 + l.px(60), item.y0 + l.px(15));
  // Seven parameters with a begin, a value and an end each.
  until(events(21));
  bool values = true;
  for (int32_t i = 0; i < 7; ++i)
    values = values && static_cast<float>(p.value(static_cast<clap_id>(i))) ==
                           vantorelle::parameterValue(ve::kFactoryPresets[chosen].values, i);
  expect(heard.kinds() == "b0 v0 e0 b1 v1 e1 b2 v2 e2 b3 v3 e3 b4 v4 e4 b5 v5 e5 b6 v6 e6" && values,
         std::string("the presets menu sets ") + ve::kFactoryPresets[chosen].name + ": " + heard.kinds());

  // Rescaled while open.
  const double other = l.scale() == 2.0 ? 1.0 : 2.0;
  s.gui()->set_scale(p.get(), other);
  until([&] { return display.geometry(display.firstChild(s.parent()), g) && g.width == ve::Layout(other).width(); });
  expect(display.geometry(display.firstChild(s.parent()), g) && g.width == ve::Layout(other).width(),
         "a new scale while open resizes the editor's window");
  // Back to the first scale, because the drags below take their coordinates from l, which was laid
  // out for it.
  s.gui()->set_scale(p.get(), l.scale());
  loop.pump(0.1);

  // Hidden mid-drag, shown again, then destroyed mid-drag: every gesture ends.
  heard.clear();
  // The last argument leaves the button down, so hide meets an unfinished gesture. The button is
  // released only after the window is hidden.
  guikit::drag(display, loop, l.control(2).centreX, l.control(2).knobY, -l.px(80), false);
  expect(s.gui()->hide(p.get()), "hide");
  loop.pump(0.1);
  display.button(1, false);
  expect(s.gui()->show(p.get()), "show again");
  guikit::drag(display, loop, l.control(1).centreX, l.control(1).knobY, -l.px(60), false);
  s.close();
  display.button(1, false);
  until([&] { return heard.ended(); });
  const std::string cut = heard.kinds();
  // The record must start with b2, contain e2 and finish with e1; "b2 v2 e2 b1 v1 e1" passes. The
  // number of values between is left open because it depends on how many pointer moves arrive.
  expect(cut.rfind("b2", 0) == 0 && cut.find("e2") != std::string::npos && cut.size() >= 2 &&
             cut.compare(cut.size() - 2, 2, "e1") == 0,
         "hiding or closing mid-drag ends the gesture: " + cut);
  expect(hooks.registered() == 0, "nothing left registered in the host's run loop");
}

}  // namespace

// A failure to load, create or reach the display ends the run at once with 1. After that, failures
// are gathered by expect and turned into the exit code at the end.
int guiCheck(const std::string& path, const GuiOptions& options) {
  Session session(path);
  if (!session.ok()) {
    std::printf("FAIL %s: %s\n", path.c_str(), session.error().c_str());
    return 1;
  }
  std::unique_ptr<Instance> p = session.createFirst();
  if (!p) {
    std::printf("FAIL no instance\n");
    return 1;
  }
  std::string error;
  std::unique_ptr<guikit::Display> display = guikit::Display::open(error);
  if (!display) {
    std::printf("FAIL display: %s\n", error.c_str());
    return 1;
  }
  guikit::RunLoop loop;
  LoopHooks hooks(loop, p->get());
  session.host.runLoop = &hooks;
  guikit::Heard heard;
  // The processing thread uses the block, the empty event list and heard by reference, so they are
  // declared before it and it is stopped before they go.
  Block<float> block(256);
  EventList none;
  guikit::ProcessingThread processing;
  p->activate(44100.0, 1, 512);
  int flushed = 0;  // the flush requests answered (the timer below outlives the branch)
  if (options.process) {
    p->startProcessing();
    processing.start([&] {
      OutputEvents out;
      p->process(block, 256, none, &out);
      hear(heard, out.events);
    });
  } else {
    // Inactive processing: the host flushes on the main thread when asked.
    p->deactivate();
    loop.addTimer(10, [&] {
      // The count is read and stored before the flush. Several requests between two ticks are
      // answered by one flush, and a request made during the flush raises the count again and is
      // answered at the next tick.
      const int asked = session.host.log.flushRequests.load();
      if (asked == flushed) return;
      flushed = asked;
      OutputEvents out;
      p->flush(EventList{}, &out);
      hear(heard, out.events);
    });
  }

  checkInWindow(*p, *display, loop, heard, options, hooks);

  if (options.cycles > 0) {
    guikit::checkCycles(options.cycles, loop, [&](int i) {
      GuiSession s(*p, *display, loop, options.scale);
      if (!s.open()) return false;
      loop.pump(0.03);
      // Odd cycles destroy the parent window first, even ones the editor first.
      s.close(i % 2 == 1);
      return true;
    });
    expect(hooks.registered() == 0, "nothing left registered after the cycles");
  }
  if (options.process) {
    // Stopped before the state is read, so the save below does not run beside a process call.
    processing.stop();
    expect(processing.blocks() > 0, "the processing thread ran");
  }
  std::vector<unsigned char> state;
  float dryWet = 0;
  // Byte 20 is the sixth float, index 5 (5 * 4).
  if (p->save(state, 28) && state.size() == 28) std::memcpy(&dryWet, state.data() + 20, 4);
  expect(dryWet == vantorelle::parameterValue(ve::kFactoryPresets[3].values, 5), "the state holds the edits");
  // The hooks are destroyed before the instance and the session, which were declared earlier, so
  // the host must not keep the pointer.
  session.host.runLoop = nullptr;
  return hostkit::reportChecks("editor: ");
}
#endif  // VANTORELLE_GUIKIT

}  // namespace claphost
