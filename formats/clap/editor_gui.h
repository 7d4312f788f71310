#pragma once
// The editor behind clap.gui: embedded only (X11 on Linux, Win32 on
// Windows), its window made at set_parent. The user's edits go into
// GuiEdits, and request_flush asks the host to pass them on; the editor
// shows the values in effect and the rate of the last activation. On Linux
// the host's posix-fd-support and timer-support service the window; a host
// without both gets no editor (create answers false). The presets menu is
// how CLAP users reach the factory presets.
//
// Every call is [main-thread].
#include <atomic>
#include <memory>

#include "editor/editor.h"
#include "editor/window/window.h"
#include "formats/clap/abi.h"
#include "formats/clap/gui_edits.h"
#include "formats/clap/parameter_exchange.h"

namespace vantorelle::clap {

class EditorGui final : private editor::EditSink {
 public:
  // Null when the host lacks what the editor needs (Linux: fd and timer
  // support) or memory or a thread cannot be had.
  static std::unique_ptr<EditorGui> create(const clap_host* host, ParameterExchange& parameters, GuiEdits& edits,
                                           const std::atomic<float>& rate, const bool& activated);
  ~EditorGui() override;  // ends an open gesture; unregisters; the host's window may be gone

  bool setScale(double scale);
  void size(uint32_t& width, uint32_t& height) const;
  bool setParent(const clap_window& window);
  bool setVisible(bool visible);
  void idle();                 // from the host's fd or timer callback
  bool ownsTimer(clap_id id) const { return timer_ == id; }

 private:
  EditorGui(const clap_host* host, ParameterExchange& parameters, GuiEdits& edits, const std::atomic<float>& rate,
            const bool& activated);

  // editor::EditSink
  void beginEdit(int32_t index) override;
  void performEdit(int32_t index, float value) override;
  void endEdit(int32_t index) override;
  void refresh(editor::Editor& editor) override;
  void flush();

  const clap_host* host_;
  const clap_host_params* hostParams_ = nullptr;
  const clap_host_posix_fd_support* hostFds_ = nullptr;
  const clap_host_timer_support* hostTimers_ = nullptr;
  ParameterExchange& parameters_;
  GuiEdits& edits_;
  const std::atomic<float>& rate_;
  const bool& activated_;
  std::unique_ptr<editor::Editor> editor_;
  std::unique_ptr<editor::EditorWindow> window_;
  int fd_ = -1;
  clap_id timer_ = CLAP_INVALID_ID;
};

}  // namespace vantorelle::clap
