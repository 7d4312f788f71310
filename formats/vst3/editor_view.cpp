/*
 * Opens the editor inside a parent window the host supplies, closes it again, and settles its size
 * with the host. attached() builds the editor, then the window that works on it, then on Linux
 * hooks the window into the run loop; close() undoes whatever part of that exists, for removed(),
 * the destructor and an attach that fails midway. A change of scale goes through applyScale(),
 * which keeps size_ at the old value until the host agrees. On Linux setFrame() has to come before
 * attached(), because the run loop is asked of the frame.
 */
#include "formats/vst3/editor_view.h"

#include <cstring>
#include <string>

#include "editor/layout.h"
#include "formats/vst3/controller.h"

namespace vantorelle::vst3shell {

using namespace vst3;

namespace {

#if defined(_WIN32)
constexpr const char* kPlatform = kPlatformTypeHWND;
#else
constexpr const char* kPlatform = kPlatformTypeX11EmbedWindowID;
constexpr uint64 kTimerMilliseconds = 30;
#endif

bool sameSize(const ViewRect& a, const ViewRect& b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

}  // namespace

EditorView::EditorView(Controller& controller) : controller_(controller), size_(sizeAt(1.0)) {
  controller_.addRef();
}

EditorView::~EditorView() {
  // The editor still has this view as its sink while close() cancels gestures, and the sink calls
  // the controller, so the reference is given up last.
  close();
  controller_.release();
}

tresult PLUGIN_API EditorView::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // Each interface base carries its own FUnknown, so a query for FUnknown is answered with the
  // IPlugView pointer every time: COM identity needs one address.
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugView::iid))
    *obj = static_cast<IPlugView*>(this);
  else if (sameUid(iid, IPlugViewContentScaleSupport::iid))
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
  else if (sameUid(iid, IParameterFinder::iid))
    *obj = static_cast<IParameterFinder*>(this);
  else {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatform) == 0 ? kResultTrue : kResultFalse;
}

ViewRect EditorView::sizeAt(double scale) const {
  const editor::Layout layout(scale);
  return {0, 0, layout.width(), layout.height()};
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type) {
  // Some hosts never ask isPlatformTypeSupported: the type is checked here.
  if (editor_ || !parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  try {
#if !defined(_WIN32)
    // Without the host's run loop nothing would ever service the window.
    if (!frame_ || frame_->queryInterface(linux_ui::IRunLoop::iid.bytes, reinterpret_cast<void**>(&runLoop_)) != kResultOk ||
        !runLoop_) {
      // Null keeps close() from unregistering at, and releasing, a run loop that was never
      // obtained.
      runLoop_ = nullptr;
      return kResultFalse;
    }
#endif
    const uintptr_t handle = reinterpret_cast<uintptr_t>(parent);
    if (!hostScale_) scale_ = editor::clampScale(editor::systemScale(handle));
    const double rate = controller_.sampleRate();
    editor::EditSink& sink = *this;
    editor_ = std::make_unique<editor::Editor>(sink, kDefaultValues, rate > 0.0 ? rate : 48000.0, scale_);
    // Loads the controller's values before the window opens, so that the defaults passed above are
    // already replaced when it first draws.
    refresh(*editor_);
    std::string error;
    window_ = editor::openEditorWindow(handle, *editor_, error);
    if (!window_) {
      close();
      return kResultFalse;
    }
#if !defined(_WIN32)
    // The descriptor's events and the timer both end in idle(). If the second registration fails,
    // close() takes back the first as well.
    if (runLoop_->registerEventHandler(&handler_, window_->fileDescriptor()) != kResultOk ||
        runLoop_->registerTimer(&handler_, kTimerMilliseconds) != kResultOk) {
      close();
      return kResultFalse;
    }
#endif
    idle();
    // The system's scale (Windows) can differ from the size the host took.
    if (!sameSize(size_, sizeAt(scale_))) applyScale(scale_);
    return kResultOk;
  } catch (...) {  // out of memory, no thread: no editor, and the host carries on
    close();
    return kResultFalse;
  }
}

// Works on a partly built state: each step tests its pointer or resets one that may be null, so a
// second call finds nothing left to do.
void EditorView::close() {
  if (editor_) editor_->cancelGestures();
#if !defined(_WIN32)
  // With both handlers gone, no tick can reach a window that is being destroyed. The release gives
  // back the reference queryInterface took in attached().
  if (runLoop_) {
    runLoop_->unregisterTimer(&handler_);
    runLoop_->unregisterEventHandler(&handler_);
    runLoop_->release();
    runLoop_ = nullptr;
  }
#endif
  // Window before editor, since the window was opened on a reference to it.
  window_.reset();
  editor_.reset();
}

tresult PLUGIN_API EditorView::removed() {
  if (!editor_) return kResultFalse;
  close();
  return kResultOk;
}

tresult PLUGIN_API EditorView::onWheel(float /*distance*/) { return kResultFalse; }  // the window's own wheel

tresult PLUGIN_API EditorView::onKeyDown(char16 key, int16 keyCode, int16 /*modifiers*/) {
  if (!editor_ || !editor_->wantsKeys()) return kResultFalse;
  editor::Key k = editor::Key::character;
  switch (keyCode) {
    case KEY_BACK: k = editor::Key::backspace; break;
    case KEY_RETURN: k = editor::Key::enter; break;
    case KEY_ESCAPE: k = editor::Key::escape; break;
    case KEY_LEFT: k = editor::Key::left; break;
    case KEY_RIGHT: k = editor::Key::right; break;
    case KEY_HOME: k = editor::Key::home; break;
    case KEY_END: k = editor::Key::end; break;
    case KEY_TAB: k = editor::Key::tab; break;
    default:
      // Only printable ASCII counts as typed text: 'A' (0x41) goes on to the editor, while 0x7F or
      // an accented letter is left to the host.
      if (key < 0x20 || key > 0x7E) return kResultFalse;
      break;
  }
  const bool used = editor_->key(k, key);
  idle();
  return used ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::onKeyUp(char16 /*key*/, int16 /*keyCode*/, int16 /*modifiers*/) {
  return editor_ && editor_->wantsKeys() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = size_;
  return kResultOk;
}

tresult PLUGIN_API EditorView::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  // The host agrees to the size we asked for; any other size leaves ours as
  // it is (the editor does not stretch).
  if (resizing_ && sameSize(*newSize, pending_)) {
    size_ = pending_;
    resizing_ = false;
  }
  return kResultTrue;
}

tresult PLUGIN_API EditorView::onFocus(TBool /*state*/) { return kResultOk; }

tresult PLUGIN_API EditorView::setFrame(IPlugFrame* frame) {
  frame_ = frame;  // the host's, outliving the view: no reference kept
  return kResultOk;
}

tresult PLUGIN_API EditorView::canResize() { return kResultFalse; }

// Keeps the host's top left corner and replaces the extent: with a size of 800 by 600, {10, 20,
// 500, 500} becomes {10, 20, 810, 620}.
tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  *rect = {rect->left, rect->top, rect->left + size_.right - size_.left, rect->top + size_.bottom - size_.top};
  return kResultTrue;
}

tresult PLUGIN_API EditorView::setContentScaleFactor(float factor) {
  hostScale_ = true;
  const double scale = editor::clampScale(factor);
  // Compared after clamping, so a factor of 3 while the scale is already 2 asks for no resize.
  if (scale != scale_) applyScale(scale);
  return kResultTrue;
}

void EditorView::applyScale(double scale) {
  scale_ = scale;
  const ViewRect wanted = sizeAt(scale);
  if (editor_) {
    editor_->setScale(scale);
    window_->resize();
    idle();
  }
  if (!frame_ || !editor_) {  // not shown yet: the host reads the new size when it asks
    size_ = wanted;
    return;
  }
  // Both are set before the call because a host may call onSize() from inside resizeView(); that
  // clears resizing_, and the branch below is then skipped. If the host refuses, size_ keeps the
  // old size, and a later onSize() of the pending size still counts.
  pending_ = wanted;
  resizing_ = true;
  ViewRect asked = wanted;
  if (frame_->resizeView(this, &asked) == kResultOk && resizing_) {
    // Accepted without an onSize of the new size.
    size_ = wanted;
    resizing_ = false;
  }
}

tresult PLUGIN_API EditorView::findParameter(int32 xPos, int32 yPos, ParamID& resultTag) {
  // Tested on a fresh Layout at the current scale, so this needs no open editor.
  const editor::Hit hit = editor::Layout(scale_).hitTest(static_cast<float>(xPos), static_cast<float>(yPos), false, 0);
  if (hit.target != editor::Target::control && hit.target != editor::Target::valueBox) return kResultFalse;
  resultTag = static_cast<ParamID>(hit.index);
  return kResultTrue;
}

void EditorView::beginEdit(int32_t index) { controller_.beginEdit(index); }
void EditorView::performEdit(int32_t index, float value) { controller_.performEdit(index, value); }
void EditorView::endEdit(int32_t index) { controller_.endEdit(index); }

void EditorView::refresh(editor::Editor& editor) {
  for (int32_t i = 0; i < kNumParameters; ++i) editor.setValue(i, controller_.value(i));
  const double rate = controller_.sampleRate();
  // Until the controller has a rate, 48000 stands in, and the second argument tells the editor
  // that it is not a real one.
  editor.setSampleRate(rate > 0.0 ? rate : 48000.0, rate > 0.0);
}

void EditorView::idle() {
  if (window_) window_->idle();
}

#if !defined(_WIN32)
tresult PLUGIN_API EditorView::RunLoopHandler::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // Both bases carry an FUnknown; the event handler's serves as the identity. The addRef below
  // counts on the view, so a run loop that holds this pointer keeps the view alive.
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, linux_ui::IEventHandler::iid))
    *obj = static_cast<linux_ui::IEventHandler*>(this);
  else if (sameUid(iid, linux_ui::ITimerHandler::iid))
    *obj = static_cast<linux_ui::ITimerHandler*>(this);
  else {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

void PLUGIN_API EditorView::RunLoopHandler::onFDIsSet(int /*fd*/) { view_.idle(); }
void PLUGIN_API EditorView::RunLoopHandler::onTimer() { view_.idle(); }
#endif

}  // namespace vantorelle::vst3shell
