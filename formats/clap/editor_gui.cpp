/*
 * Connects the plug-in's editor to a CLAP host. Creation looks up the host's extensions and builds
 * the editor; the window comes later, when the host hands over its parent, and on Linux its
 * descriptor and a timer are then registered with the host. Edits arrive through the sink methods,
 * are recorded in the shared GuiEdits, and each is followed by a request that the host flush
 * parameters. In the other direction, refresh copies the values in effect and the sample rate into
 * the editor.
 */
#include "formats/clap/editor_gui.h"

#include <new>
#include <string>

namespace vantorelle::clap {
namespace {

#if !defined(_WIN32)
constexpr uint32_t kTimerMilliseconds = 30;
#endif

// The cast is unchecked, so the id has to name the extension whose struct is given as the type.
// Callers must expect null.
template <typename Extension>
const Extension* hostExtension(const clap_host* host, const char* id) {
  return host->get_extension ? static_cast<const Extension*>(host->get_extension(host, id)) : nullptr;
}

}  // namespace

// Keeps references to the exchange, the edits, the rate and the flag, so later changes are seen
// here and all four must outlive this object.
EditorGui::EditorGui(const clap_host* host, ParameterExchange& parameters, GuiEdits& edits,
                     const std::atomic<float>& rate, const bool& activated)
    : host_(host), parameters_(parameters), edits_(edits), rate_(rate), activated_(activated) {}

std::unique_ptr<EditorGui> EditorGui::create(const clap_host* host, ParameterExchange& parameters, GuiEdits& edits,
                                             const std::atomic<float>& rate, const bool& activated) {
  try {
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<EditorGui> gui(new EditorGui(host, parameters, edits, rate, activated));
    gui->hostParams_ = hostExtension<clap_host_params>(host, CLAP_EXT_PARAMS);
#if !defined(_WIN32)
    // Without the host's run loop nothing would service the window.
    gui->hostFds_ = hostExtension<clap_host_posix_fd_support>(host, CLAP_EXT_POSIX_FD_SUPPORT);
    gui->hostTimers_ = hostExtension<clap_host_timer_support>(host, CLAP_EXT_TIMER_SUPPORT);
    if (!gui->hostFds_ || !gui->hostFds_->register_fd || !gui->hostFds_->unregister_fd || !gui->hostTimers_ ||
        !gui->hostTimers_->register_timer || !gui->hostTimers_->unregister_timer) {
      if (const auto* log = hostExtension<clap_host_log>(host, CLAP_EXT_LOG); log && log->log)
        log->log(host, CLAP_LOG_WARNING,
                 "Vantorelle's editor needs the host's posix-fd-support and timer-support: it does not open");
      return nullptr;
    }
#endif
    editor::EditSink& sink = *gui;
    // The 48000 is a starting value: the refresh just below replaces it with the shared rate.
    gui->editor_ = std::make_unique<editor::Editor>(sink, parameters.inEffect(), 48000.0);
    gui->refresh(*gui->editor_);
    return gui;
  } catch (...) {  // out of memory, no thread: no editor, and the host carries on
    return nullptr;
  }
}

EditorGui::~EditorGui() {
  if (editor_) editor_->cancelGestures();  // its end reaches the host with the next flush
#if !defined(_WIN32)
  // The timer and descriptor are taken from the host before the window goes, so that it does not
  // watch a descriptor whose window is closed.
  if (timer_ != CLAP_INVALID_ID) hostTimers_->unregister_timer(host_, timer_);
  if (fd_ >= 0) hostFds_->unregister_fd(host_, fd_);
#endif
  // The window was opened on a reference to the editor, so it goes first.
  window_.reset();
  editor_.reset();
}

bool EditorGui::setScale(double scale) {
  editor_->setScale(scale);
  if (window_) {
    window_->resize();
    idle();
  }
  return true;
}

void EditorGui::size(uint32_t& width, uint32_t& height) const {
  width = static_cast<uint32_t>(editor_->width());
  height = static_cast<uint32_t>(editor_->height());
}

bool EditorGui::setParent(const clap_window& window) {
  if (window_) return false;  // one parent
  try {
#if defined(_WIN32)
    const uintptr_t parent = reinterpret_cast<uintptr_t>(window.win32);
#else
    const uintptr_t parent = window.x11;
#endif
    std::string error;
    window_ = editor::openEditorWindow(parent, *editor_, error);
    if (!window_) return false;
#if !defined(_WIN32)
    const int fd = window_->fileDescriptor();
    // Each failure from here on undoes the earlier steps, so a failed call leaves no window and
    // the host may try again.
    if (!hostFds_->register_fd(host_, fd, CLAP_POSIX_FD_READ)) {
      window_.reset();
      return false;
    }
    fd_ = fd;
    clap_id timer = CLAP_INVALID_ID;
    if (!hostTimers_->register_timer(host_, kTimerMilliseconds, &timer)) {
      hostFds_->unregister_fd(host_, fd_);
      // Back to -1, or the destructor would unregister the descriptor a second time.
      fd_ = -1;
      window_.reset();
      return false;
    }
    timer_ = timer;
#endif
    idle();
    return true;
  } catch (...) {
    window_.reset();
    return false;
  }
}

bool EditorGui::setVisible(bool visible) {
  if (!window_) return false;
  // A hidden window can't finish a drag, so open gestures are ended before it disappears.
  if (!visible) editor_->cancelGestures();
  window_->setVisible(visible);
  return true;
}

void EditorGui::idle() {
  if (window_) window_->idle();
}

void EditorGui::flush() {
  // Without the host's params extension nothing is requested, and the edits stay recorded in
  // GuiEdits.
  if (hostParams_ && hostParams_->request_flush) hostParams_->request_flush(host_);
}

void EditorGui::beginEdit(int32_t index) {
  edits_.begin(index);
  flush();
}

void EditorGui::performEdit(int32_t index, float value) {
  parameters_.showEdit(index, value);
  // Recorded before the flush request, so the edit is already there when the host answers.
  edits_.value(index, value);
  flush();
}

void EditorGui::endEdit(int32_t index) {
  edits_.end(index);
  flush();
}

void EditorGui::refresh(editor::Editor& editor) {
  for (int32_t i = 0; i < kNumParameters; ++i) editor.setValue(i, parameters_.inEffect(i));
  // Relaxed order is enough: the rate is a single value and no other data is read on the strength
  // of it.
  editor.setSampleRate(rate_.load(std::memory_order_relaxed), activated_);
}

}  // namespace vantorelle::clap
