// The LV2 editor: a UI of its own binary in the bundle (ui:X11UI), talking to
// the plug-in only through its ports: write_function for the user's values,
// touch for the gestures around them, port_event for the host's changes.
// The host's idle calls (ui:idleInterface) service the X connection and the
// editor's clock. The UI may live in another process than the plug-in: it
// shares nothing with it.
//
// Every function is called on the host's UI thread.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <string>

#include "editor/editor.h"
#include "editor/window/window.h"
#include "formats/lv2/ports.h"

namespace vantorelle::lv2 {
namespace {

class Ui final : private editor::EditSink {
 public:
  Ui(LV2UI_Write_Function write, LV2UI_Controller controller) : write_(write), controller_(controller) {}
  ~Ui() override {
    if (editor_) editor_->cancelGestures();  // the host hears each touch's end
    window_.reset();
    editor_.reset();
  }

  // False, and nothing made, without a parent window or a way to make one.
  bool open(const LV2_Feature* const* features, LV2UI_Widget* widget) {
    uintptr_t parent = 0;
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    const LV2UI_Resize* resize = nullptr;
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
      const char* uri = (*f)->URI;
      if (!uri) continue;
      if (std::strcmp(uri, LV2_UI__parent) == 0) parent = reinterpret_cast<uintptr_t>((*f)->data);
      if (std::strcmp(uri, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>((*f)->data);
      if (std::strcmp(uri, LV2_OPTIONS__options) == 0) options = static_cast<const LV2_Options_Option*>((*f)->data);
      if (std::strcmp(uri, LV2_UI__resize) == 0) resize = static_cast<const LV2UI_Resize*>((*f)->data);
      if (std::strcmp(uri, LV2_UI__touch) == 0) touch_ = static_cast<const LV2UI_Touch*>((*f)->data);
    }
    if (!parent) return false;
    double scale = 1.0, rate = 0.0;
    readOptions(map, options, scale, rate);
    ParameterValues values = kDefaultValues;  // until the host's port_event says otherwise
    editor::EditSink& sink = *this;
    editor_ = std::make_unique<editor::Editor>(sink, values, rate > 0.0 ? rate : 48000.0, scale);
    editor_->setSampleRate(rate > 0.0 ? rate : 48000.0, rate > 0.0);
    std::string error;
    window_ = editor::openEditorWindow(parent, *editor_, error);
    if (!window_) return false;
    *widget = reinterpret_cast<LV2UI_Widget>(window_->handle());
    if (resize && resize->ui_resize) resize->ui_resize(resize->handle, editor_->width(), editor_->height());
    window_->idle();
    return true;
  }

  // A control port's value, in port units: the parameter's value for the
  // editor (a stepped port's integer as the smallest value of its step).
  void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || !buffer || port < kFirstControlPort || port >= kNumPorts) return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    const int32_t index = static_cast<int32_t>(port - kFirstControlPort);
    editor_->setValue(index, parameterFromPort(index, &v));
  }

  // Non-zero once the window is gone (the host's went with it).
  int idle() {
    if (!window_) return 1;
    window_->idle();
    return window_->gone() ? 1 : 0;
  }
  int show(bool visible) {
    if (!window_) return 1;
    if (!visible) editor_->cancelGestures();
    window_->setVisible(visible);
    return 0;
  }

 private:
  // ui:scaleFactor and param:sampleRate, where the host gives them as floats.
  static void readOptions(const LV2_URID_Map* map, const LV2_Options_Option* options, double& scale, double& rate) {
    if (!map || !map->map || !options) return;
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    const LV2_URID scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID rateKey = map->map(map->handle, LV2_PARAMETERS__sampleRate);
    for (const LV2_Options_Option* o = options; o->key || o->value; ++o) {
      if (o->type != floatType || o->size != sizeof(float) || !o->value) continue;
      float v;
      std::memcpy(&v, o->value, sizeof v);
      if (o->key == scaleKey) scale = v;
      if (o->key == rateKey) rate = v;
    }
  }

  // The port value a parameter value writes: a stepped port's integer.
  static float portValue(int32_t index, float value) {
    const ParameterInfo& p = kParameters[index];
    return p.step ? static_cast<float>(p.step(value)) : value;
  }

  void beginEdit(int32_t index) override {
    if (touch_ && touch_->touch) touch_->touch(touch_->handle, kFirstControlPort + index, true);
  }
  void performEdit(int32_t index, float value) override {
    const float v = portValue(index, value);
    write_(controller_, kFirstControlPort + index, sizeof v, 0, &v);
  }
  void endEdit(int32_t index) override {
    if (touch_ && touch_->touch) touch_->touch(touch_->handle, kFirstControlPort + index, false);
  }

  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Touch* touch_ = nullptr;
  std::unique_ptr<editor::Editor> editor_;
  std::unique_ptr<editor::EditorWindow> window_;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (!pluginUri || std::strcmp(pluginUri, kPluginUri) != 0 || !write || !widget) return nullptr;
  try {
    auto ui = std::make_unique<Ui>(write, controller);
    if (!ui->open(features, widget)) return nullptr;
    return ui.release();
  } catch (...) {  // out of memory, no thread: no editor, and the host carries on
    return nullptr;
  }
}

void cleanup(LV2UI_Handle handle) { delete static_cast<Ui*>(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  static_cast<Ui*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) { return static_cast<Ui*>(handle)->idle(); }
int show(LV2UI_Handle handle) { return static_cast<Ui*>(handle)->show(true); }
int hide(LV2UI_Handle handle) { return static_cast<Ui*>(handle)->show(false); }

const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Show_Interface kShow = {show, hide};

const void* extensionData(const char* uri) {
  if (!uri) return nullptr;
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
  return nullptr;
}

}  // namespace
}  // namespace vantorelle::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  using namespace vantorelle::lv2;
  static const LV2UI_Descriptor descriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};
  return index == 0 ? &descriptor : nullptr;
}

#if defined(__GLIBCXX__)
// As the plug-in's object: the linked-in C++ runtime's exception pool goes
// when the host unloads the UI.
namespace __gnu_cxx {
void __freeres() noexcept;
}
__attribute__((destructor)) static void releaseRuntime() { __gnu_cxx::__freeres(); }
#endif
