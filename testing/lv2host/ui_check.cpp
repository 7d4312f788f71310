// The plug-in's LV2 UI as a host shows it: found through lilv (ui:X11UI, its
// binary in the bundle), instantiated with a parent window on the test
// display, URID map, options (scale, rate), resize and touch, serviced by
// idle calls from the host's loop; its writes and touches recorded as a host
// hears them and, with --process, fed to the plug-in's control ports on a
// processing thread.
#include "testing/lv2host/ui_check.h"

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/parameter_table.h"
#include "editor/layout.h"
#include "editor/presets.h"
#include "formats/lv2/ports.h"
#include "testing/guikit/guikit.h"
#include "testing/hostkit/hostkit.h"
#include "testing/lv2host/lv2host.h"

namespace lv2host {

using hostkit::expect;
namespace ve = vantorelle::editor;
namespace vl = vantorelle::lv2;

namespace {

// The UI's binary and URI as lilv finds them for the plug-in.
bool findUi(const World& world, const LilvPlugin* plugin, std::string& binary, std::string& uri) {
  // lilv hands this collection to the caller, so it is freed below. The binary and URI are copied
  // into the caller's strings before that, since the nodes they come from belong to it.
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  const Node x11(world.uri(LV2_UI__X11UI));
  bool found = false;
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    if (!lilv_ui_is_a(ui, x11.get())) continue;
    // Parsing gives an allocated path, or null when the URI is not a local file. The search stops
    // at the first X11 UI either way, so a null path makes the result false even though uri has
    // been set.
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    if (path) binary = path;
    lilv_free(path);
    uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
    found = path != nullptr;
    break;
  }
  lilv_uis_free(uis);
  return found;
}

// The host's side of the UI: its features, the ports' values as the host
// holds them (atomics the processing thread reads).
class UiHost {
 public:
  // The structures filled in here point back into this object: the map at uris_, the options at
  // scale_ and rate_, resize and touch at the object itself. It therefore has to stay at one
  // address for as long as a UI uses it.
  UiHost(double scale, double rate) : scale_(static_cast<float>(scale)), rate_(static_cast<float>(rate)) {
    map_.handle = &uris_;
    map_.map = mapUri;
    const LV2_URID floatType = mapUri(&uris_, LV2_ATOM__Float);
    // A scale of zero or less leaves the option out, so the UI has to choose for itself. UiSession
    // then assumes 1.0 for its own layout.
    if (scale_ > 0)
      options_.push_back({LV2_OPTIONS_INSTANCE, 0, mapUri(&uris_, LV2_UI__scaleFactor), sizeof(float), floatType, &scale_});
    options_.push_back(
        {LV2_OPTIONS_INSTANCE, 0, mapUri(&uris_, LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rate_});
    // An option with key 0 and no value ends the array. Nothing may be appended after it, because
    // features() hands out the vector's data pointer.
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    resize_ = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                 auto* self = static_cast<UiHost*>(h);
                 self->width = w;
                 self->height = hgt;
                 return 0;
               }};
    touch_ = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                static_cast<UiHost*>(h)->heard.add(grabbed ? 'b' : 'e', port);
              }};
    // Ports below kFirstControlPort start at 0. The others start at their parameter's default,
    // looked up by an index that counts from the first control port.
    for (uint32_t i = 0; i < vl::kNumPorts; ++i) ports_[i].store(i >= vl::kFirstControlPort ? vl::portDefault(i - vl::kFirstControlPort) : 0.0f);
  }

  // The features for a UI in `parent` (0: none given).
  std::vector<const LV2_Feature*> features(guikit::Window parent) {
    // The list is rebuilt on each call and the returned pointers refer to its elements, so a
    // result must be used before features() is called again. The idle feature carries no data; its
    // presence tells the UI that the host will call idle.
    list_ = {{LV2_URID__map, &map_},
             {LV2_OPTIONS__options, options_.data()},
             {LV2_UI__resize, &resize_},
             {LV2_UI__touch, &touch_},
             {LV2_UI__idleInterface, nullptr}};
    // The window number itself travels as the data pointer, as ui:parent defines it. It has to be
    // appended before the addresses are taken below, since growing the vector can move its
    // elements.
    if (parent) list_.push_back({LV2_UI__parent, reinterpret_cast<void*>(parent)});
    std::vector<const LV2_Feature*> pointers;
    for (const LV2_Feature& f : list_) pointers.push_back(&f);
    pointers.push_back(nullptr);
    return pointers;
  }

  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    auto* self = static_cast<UiHost*>(controller);
    // Protocol 0 means one plain float. A write in another form is counted instead of stored, and
    // checkInWindow requires that count to be zero at the end.
    if (protocol != 0 || size != sizeof(float) || port >= vl::kNumPorts || !buffer) {
      self->badWrites.fetch_add(1);
      return;
    }
    float v;
    std::memcpy(&v, buffer, sizeof v);
    // The value is stored before the event is recorded, so a check that waits for the event finds
    // the new value in the port.
    self->ports_[port].store(v);
    self->heard.add('v', port);
  }
  float port(uint32_t i) const { return ports_[i].load(); }
  void setPort(uint32_t i, float v) { ports_[i].store(v); }

  // Touches ('b', 'e') and writes ('v') of ports, in order.
  guikit::Heard heard;
  // Both stay 0 until the UI calls the resize feature.
  int width = 0, height = 0;
  std::atomic<int> badWrites{0};

 private:
  float scale_, rate_;
  std::vector<std::string> uris_;
  LV2_URID_Map map_{};
  std::vector<LV2_Options_Option> options_;
  LV2UI_Resize resize_{};
  LV2UI_Touch touch_{};
  std::vector<LV2_Feature> list_;
  std::atomic<float> ports_[vl::kNumPorts];
};

// One UI instance in a parent window, idled from the run loop at 30 Hz.
class UiSession {
 public:
  UiSession(const LV2UI_Descriptor* d, const std::string& bundle, UiHost& host, guikit::Display& display,
            guikit::RunLoop& loop, double scale)
      : d_(d), bundle_(bundle), host_(host), display_(display), loop_(loop), layout_(scale > 0 ? scale : 1.0) {}
  ~UiSession() { close(); }

  // Returns true only when the first child of the parent window is the widget that instantiate
  // reported. On failure, whatever was already made stays in the members, and the destructor's
  // close() releases it.
  bool open() {
    parent_ = display_.createParent(0, 0, layout_.width(), layout_.height());
    const std::vector<const LV2_Feature*> features = host_.features(parent_);
    LV2UI_Widget widget = nullptr;
    handle_ = d_->instantiate(d_, vl::kPluginUri, bundle_.c_str(), UiHost::write, &host_, &widget, features.data());
    if (!handle_) return false;
    widget_ = reinterpret_cast<guikit::Window>(widget);
    idle_ = static_cast<const LV2UI_Idle_Interface*>(d_->extension_data(LV2_UI__idleInterface));
    if (!idle_) return false;
    // 33 ms gives about 30 calls a second. A nonzero result from idle means that the UI has
    // closed; it is recorded here, while cleanup is left to close().
    timer_ = loop_.addTimer(33, [this] {
      if (handle_ && idle_->idle(handle_) != 0) closedItself = true;
    });
    // The host tells the UI every control port's value after instantiate.
    for (uint32_t i = vl::kFirstControlPort; i < vl::kNumPorts; ++i) portEvent(i, host_.port(i));
    loop_.pump(3.0, [this] { return display_.firstChild(parent_) != 0; });
    return display_.firstChild(parent_) == widget_;
  }

  // Needs a live handle, so call it between a successful instantiate and close(). Size 4 with
  // format 0 is the plain float form that write() expects in the other direction.
  void portEvent(uint32_t port, float value) { d_->port_event(handle_, port, sizeof value, 0, &value); }

  // The timer goes before cleanup so that idle cannot run on a freed handle, and the parent
  // normally goes last, while the UI can still destroy its own child window. Each member is zeroed
  // once released, which makes a second call, such as the destructor's, harmless.
  void close(bool parentFirst = false) {
    if (parentFirst && parent_) {
      display_.destroy(parent_);
      parent_ = 0;
      // The timer is still running here, so 0.1 s leaves room for about three idle calls in which
      // the UI can find its window gone.
      loop_.pump(0.1);
    }
    if (timer_) loop_.remove(timer_);
    timer_ = 0;
    if (handle_) d_->cleanup(handle_);
    handle_ = nullptr;
    if (parent_) display_.destroy(parent_);
    parent_ = 0;
  }

  std::vector<uint32_t> pixels(const ve::Rect& r) {
    return guikit::pixelsOf(display_, parent_, static_cast<int>(r.x0), static_cast<int>(r.y0), static_cast<int>(r.x1),
                            static_cast<int>(r.y1));
  }
  LV2UI_Handle handle() const { return handle_; }
  guikit::Window parent() const { return parent_; }
  const ve::Layout& layout() const { return layout_; }
  bool closedItself = false;

 private:
  const LV2UI_Descriptor* d_;
  std::string bundle_;
  UiHost& host_;
  guikit::Display& display_;
  guikit::RunLoop& loop_;
  // Worked out separately from the UI with the editor's own layout code. It tells the checks where
  // to click and what size to expect.
  ve::Layout layout_;
  guikit::Window parent_ = 0, widget_ = 0;
  LV2UI_Handle handle_ = nullptr;
  const LV2UI_Idle_Interface* idle_ = nullptr;
  int timer_ = 0;
};

// The port value a parameter value is written as.
float portOf(int32_t index, float value) {
  const vantorelle::ParameterInfo& p = vantorelle::kParameters[index];
  return p.step ? static_cast<float>(p.step(value)) : value;
}

void checkWithoutWindow(const LV2UI_Descriptor* d, const std::string& bundle) {
  UiHost host(1.0, 48000.0);
  LV2UI_Widget widget = nullptr;
  const std::vector<const LV2_Feature*> none = host.features(0);
  expect(d->instantiate(d, vl::kPluginUri, bundle.c_str(), UiHost::write, &host, &widget, none.data()) == nullptr,
         "no UI without a parent window");
  // Any nonzero window number puts the parent feature in the list. The next two refusals must then
  // come from the wrong plug-in URI and the missing write function, not from a missing parent.
  const std::vector<const LV2_Feature*> some = host.features(1);
  expect(d->instantiate(d, "urn:other:plugin", bundle.c_str(), UiHost::write, &host, &widget, some.data()) == nullptr,
         "no UI for another plug-in");
  expect(d->instantiate(d, vl::kPluginUri, bundle.c_str(), nullptr, &host, &widget, some.data()) == nullptr,
         "no UI without a write function");
  expect(d->extension_data(LV2_UI__idleInterface) && d->extension_data(LV2_UI__showInterface) &&
             !d->extension_data("urn:other") && !d->extension_data(nullptr),
         "idle and show interfaces");
}

void checkInWindow(const LV2UI_Descriptor* d, const std::string& bundle, UiHost& host, guikit::Display& display,
                   guikit::RunLoop& loop, double scale) {
  // The steps share one session and one host, so each starts from the values the previous ones
  // left. The record is cleared before each gesture so that only its own events are compared.
  UiSession s(d, bundle, host, display, loop, scale);
  const bool opened = s.open();
  expect(opened, "the UI opens in the host's window");
  if (!opened) return;
  const ve::Layout& l = s.layout();
  expect(host.width == l.width() && host.height == l.height(),
         "the UI tells the host its size (" + std::to_string(host.width) + "x" + std::to_string(host.height) + ")");
  loop.pump(0.5);
  // Each step waits (up to 3 s) for what it should bring: a loaded machine
  // delays the events, never reorders them.
  auto until = [&](const std::function<bool()>& done) { loop.pump(3.0, done); };
  // The count is a lower bound. Surplus events that have arrived by then still show up in the
  // exact comparison of kinds() that follows.
  auto events = [&](size_t n) { return [&host, n] { return host.heard.size() >= n; }; };
  const std::vector<uint32_t> title = s.pixels(l.scaled({24, 12, 140, 36}));
  expect(std::count(title.begin(), title.end(), 0xE8E6E3u) > 0, "the UI draws (its title)");

  // A control's port is kFirstControlPort plus its parameter index. The strings expected below
  // show parameter 0 on port 4, so Dry/Wet, index 5, is port 9.
  const uint32_t dryWetPort = vl::kFirstControlPort + 5;
  const ve::ControlPlace dryWet = l.control(5);
  host.heard.clear();
  // Negative y is upwards. The distance is scaled with the layout, so the same 0.75 is expected at
  // every scale.
  guikit::drag(display, loop, dryWet.centreX, dryWet.knobY, -l.px(50));
  until([&] { return host.heard.ended(); });
  expect(host.heard.bracketed(dryWetPort), "a drag is one touch of writes: " + host.heard.kinds());
  expect(std::fabs(host.port(dryWetPort) - 0.75f) < 1e-6f,
         "the drag wrote Dry/Wet 0.75: " + std::to_string(host.port(dryWetPort)));

  // Bad port events change nothing; a good one shows.
  const ve::Rect distanceBox = l.control(6).valueBox;
  // The five calls below are wrong in one respect each: eight bytes instead of four, format 1, a
  // port past the end, a port that is not a control, and a null buffer. The 0.5 they carry is the
  // value sent correctly afterwards, which has to change these pixels.
  const std::vector<uint32_t> before = s.pixels(distanceBox);
  const double wide = 0.5;
  d->port_event(s.handle(), vl::kFirstControlPort + 6, sizeof wide, 0, &wide);
  const float f = 0.5f;
  d->port_event(s.handle(), vl::kFirstControlPort + 6, sizeof f, 1, &f);
  d->port_event(s.handle(), 99, sizeof f, 0, &f);
  d->port_event(s.handle(), 0, sizeof f, 0, &f);
  d->port_event(s.handle(), vl::kFirstControlPort + 6, sizeof f, 0, nullptr);
  // A fixed wait, because there is no event to wait for when nothing should happen.
  loop.pump(0.2);
  expect(s.pixels(distanceBox) == before, "port events of another size, format or port are ignored");
  // The host's own copy is set as well, so that the processing thread and the UI hold the same
  // value.
  host.setPort(vl::kFirstControlPort + 6, 0.5f);
  s.portEvent(vl::kFirstControlPort + 6, 0.5f);
  until([&] { return s.pixels(distanceBox) != before; });
  expect(s.pixels(distanceBox) != before, "a value the host sends shows");

  const ve::ControlPlace rt60 = l.control(0);
  host.heard.clear();
  guikit::wheel(display, loop, rt60.centreX, rt60.knobY, true);
  until(events(3));
  // Parameter 0 is stepped, so its port carries a whole number and can be compared exactly.
  expect(host.heard.kinds() == "b4 v4 e4" && host.port(vl::kFirstControlPort) == 7.0f,
         "a wheel notch writes the next step: " + host.heard.kinds());

  const ve::Rect predelayBox = l.control(4).valueBox;
  host.heard.clear();
  guikit::click(display, loop, 0.5f * (predelayBox.x0 + predelayBox.x1), 0.5f * (predelayBox.y0 + predelayBox.y1));
  // The newline commits the typed text; the port is expected to receive the number as typed.
  display.type("2000\n");
  until(events(3));
  expect(host.heard.kinds() == "b8 v8 e8" && host.port(vl::kFirstControlPort + 4) == 2000.0f,
         "a typed predelay: " + host.heard.kinds());

  const int32_t chosen = 3;
  host.heard.clear();
  const ve::Rect button = l.presetButton();
  const ve::Rect item = l.menuItem(chosen);
  // Taken where the item will appear while the menu is still shut. A difference from it later
  // shows that the menu has been drawn and can be clicked.
  const std::vector<uint32_t> closed = s.pixels(item);
  guikit::click(display, loop, button.x0 + l.px(20), 0.5f * (button.y0 + button.y1));
  until([&] { return s.pixels(item) != closed; });  // the menu is open
  guikit::click(display, loop, item.x0 + l.px(60), item.y0 + l.px(15));
  // Seven parameters with a begin, a value and an end each make 21 events.
  until(events(21));
  bool values = true;
  // Preset values are converted with portOf first, because a stepped parameter is written to its
  // port as an integer.
  for (int32_t i = 0; i < 7; ++i)
    values = values && host.port(vl::kFirstControlPort + i) ==
                           portOf(i, vantorelle::parameterValue(ve::kFactoryPresets[chosen].values, i));
  expect(host.heard.kinds() == "b4 v4 e4 b5 v5 e5 b6 v6 e6 b7 v7 e7 b8 v8 e8 b9 v9 e9 b10 v10 e10" && values,
         std::string("the presets menu writes ") + ve::kFactoryPresets[chosen].name + ": " + host.heard.kinds());

  // Hidden and shown (showInterface); closed mid-drag: the touch ends.
  const auto* show = static_cast<const LV2UI_Show_Interface*>(d->extension_data(LV2_UI__showInterface));
  // The null test comes first, and show follows hide so that the window is visible again for the
  // drag below.
  expect(show && show->hide(s.handle()) == 0 && show->show(s.handle()) == 0, "hide and show");
  host.heard.clear();
  // The last argument leaves the button pressed, so the session closes in the middle of a touch.
  // The button is released afterwards so that it does not stay down for later sessions on this
  // display.
  guikit::drag(display, loop, l.control(1).centreX, l.control(1).knobY, -l.px(60), false);
  s.close();
  display.button(1, false);
  const std::string cut = host.heard.kinds();
  // The number of writes in between is left open: "b5 v5 v5 e5" passes, for instance. The length
  // is tested before the last two characters are compared.
  expect(cut.rfind("b5", 0) == 0 && cut.size() >= 2 && cut.compare(cut.size() - 2, 2, "e5") == 0,
         "closing mid-drag ends the touch: " + cut);
  expect(host.badWrites.load() == 0, "every write is one float of a port");
}

}  // namespace

int uiCheck(const std::string& uri, const UiOptions& options) {
  World world;
  const LilvPlugin* plugin = world.plugin(uri);
  if (!plugin) return 1;
  std::string binary, uiUri;
  if (!findUi(world, plugin, binary, uiUri)) {
    std::printf("FAIL no X11 UI for %s\n", uri.c_str());
    return 1;
  }
  // RTLD_NOW makes an unresolved symbol fail at this point instead of during a later call. A
  // failed load leaves library, entry and d null, which the check below reports.
  void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry = library ? reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"))
                             : nullptr;
  const LV2UI_Descriptor* d = entry ? entry(0) : nullptr;
  // entry(1) must be null, so the binary may describe just one UI. It is reached only when
  // entry(0) gave a descriptor.
  expect(d && d->URI && uiUri == d->URI && entry(1) == nullptr, "the UI binary describes the UI the bundle names");
  if (!d) return hostkit::reportChecks("ui: ");
  char* bundlePath = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr);
  const std::string bundle = bundlePath ? bundlePath : "";
  lilv_free(bundlePath);

  // Runs before the display is opened, since these calls are all expected to be refused.
  checkWithoutWindow(d, bundle);
  std::string error;
  std::unique_ptr<guikit::Display> display = guikit::Display::open(error);
  if (!display) {
    std::printf("FAIL display: %s\n", error.c_str());
    return 1;
  }
  guikit::RunLoop loop;
  // The rate given to the UI matches the one the plug-in instance below is created with.
  UiHost host(options.scale, 44100.0);

  // The plug-in, its control ports fed from the host's values, on a thread.
  Instance dsp(world, plugin, 44100.0, 256);
  guikit::ProcessingThread processing;
  if (options.process && dsp.ok()) {
    dsp.activate();
    processing.start([&] {
      // Runs before each block of 256 frames. The thread takes its values from the host's atomics,
      // so the UI's writes reach the plug-in without a lock.
      for (uint32_t i = vl::kFirstControlPort; i < vl::kNumPorts; ++i) dsp.control(i) = host.port(i);
      dsp.run(256);
    });
  }

  checkInWindow(d, bundle, host, *display, loop, options.scale);

  if (options.cycles > 0)
    guikit::checkCycles(options.cycles, loop, [&](int i) {
      // Every cycle makes a new session on the same host, so port values carry over. If open()
      // fails, the destructor closes what was made.
      UiSession s(d, bundle, host, *display, loop, options.scale);
      if (!s.open()) return false;
      loop.pump(0.03);
      // Half of the time the host's window goes first: the UI notices at its next idle.
      s.close(i % 2 == 1);
      return true;
    });
  if (options.process && dsp.ok()) {
    // The thread uses both dsp and host, so it is stopped before its block count is read and
    // before either is destroyed.
    processing.stop();
    expect(processing.blocks() > 0, "the processing thread ran");
  }
  return hostkit::reportChecks("ui: ");
}

}  // namespace lv2host
