#pragma once
// The editor as a VST 3 view: IPlugView over the format-free editor and its
// window (X11EmbedWindowID on Linux, HWND on Windows), the host's content
// scale, and which parameter lies under a point. The user's edits go to the
// host as beginEdit/performEdit/endEdit through the controller; the values
// and the rate the editor shows are read from the controller at every tick.
// On Linux the host's run loop (found on its frame) services the window's X
// connection and its timer; a host without one gets no editor.
//
// Every call is [main-thread]. The audio thread never meets the view.
#include <memory>

#include "editor/editor.h"
#include "editor/window/window.h"
#include "formats/vst3/abi.h"
#include "formats/vst3/reference_counted.h"

namespace vantorelle::vst3shell {

class Controller;

class EditorView final : public ReferenceCounted<EditorView, vst3::IPlugView, vst3::IPlugViewContentScaleSupport,
                                                 vst3::IParameterFinder>,
                         private editor::EditSink {
 public:
  // Holds a reference to the controller until it goes.
  explicit EditorView(Controller& controller);

  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;

  vst3::tresult PLUGIN_API isPlatformTypeSupported(vst3::FIDString type) override;
  // A second attach, a null parent or another platform: kResultFalse.
  vst3::tresult PLUGIN_API attached(void* parent, vst3::FIDString type) override;
  vst3::tresult PLUGIN_API removed() override;
  vst3::tresult PLUGIN_API onWheel(float distance) override;
  // Keys only while a value is typed; kResultFalse otherwise, so that the
  // host's own key commands keep working.
  vst3::tresult PLUGIN_API onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult PLUGIN_API onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  // The size the host last agreed to (a rescale's new size once it has).
  vst3::tresult PLUGIN_API getSize(vst3::ViewRect* size) override;
  vst3::tresult PLUGIN_API onSize(vst3::ViewRect* newSize) override;
  vst3::tresult PLUGIN_API onFocus(vst3::TBool state) override;
  vst3::tresult PLUGIN_API setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult PLUGIN_API canResize() override;  // no: the size follows the scale only
  vst3::tresult PLUGIN_API checkSizeConstraint(vst3::ViewRect* rect) override;

  // Clamped to 1..2; the view asks the host for its new size.
  vst3::tresult PLUGIN_API setContentScaleFactor(float factor) override;

  vst3::tresult PLUGIN_API findParameter(vst3::int32 xPos, vst3::int32 yPos, vst3::ParamID& resultTag) override;

 private:
  friend ReferenceCounted;
  ~EditorView();  // through release() only

  // editor::EditSink
  void beginEdit(int32_t index) override;
  void performEdit(int32_t index, float value) override;
  void endEdit(int32_t index) override;
  void refresh(editor::Editor& editor) override;

  void idle();
  void close();  // the window and the editor, after the run loop lets go
  void applyScale(double scale);
  vst3::ViewRect sizeAt(double scale) const;

  Controller& controller_;
  vst3::IPlugFrame* frame_ = nullptr;
  double scale_ = 1.0;
  bool hostScale_ = false;
  vst3::ViewRect size_{};     // what the host knows
  vst3::ViewRect pending_{};  // asked for by resizeView, not yet agreed
  bool resizing_ = false;
  std::unique_ptr<editor::Editor> editor_;
  std::unique_ptr<editor::EditorWindow> window_;

#if !defined(_WIN32)
  // Handed to the host's run loop; its references are the view's.
  class RunLoopHandler final : public vst3::linux_ui::IEventHandler, public vst3::linux_ui::ITimerHandler {
   public:
    explicit RunLoopHandler(EditorView& view) : view_(view) {}
    vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 PLUGIN_API addRef() override { return view_.addRef(); }
    vst3::uint32 PLUGIN_API release() override { return view_.release(); }
    void PLUGIN_API onFDIsSet(int fd) override;
    void PLUGIN_API onTimer() override;

   private:
    EditorView& view_;
  };
  RunLoopHandler handler_{*this};
  vst3::linux_ui::IRunLoop* runLoop_ = nullptr;
#endif
};

}  // namespace vantorelle::vst3shell
