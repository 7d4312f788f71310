#pragma once
// The editor's own window inside a host's: an X11 child window through an
// xcb connection of its own on Linux, a Win32 child window on Windows. Thin:
// it hands the pointer and keys to the Editor, and shows the pixels the
// Editor draws. Every call is [main-thread] (the host's UI thread).
//
// Linux: the host's run loop calls idle() when fileDescriptor() is readable
// and from a timer of about 30 Hz. Windows: the window's own timer does.
#include <cstdint>
#include <memory>
#include <string>

#include "editor/editor.h"

namespace vantorelle::editor {

class EditorWindow {
 public:
  virtual ~EditorWindow() = default;

  // Takes the editor's size (after a new scale).
  virtual void resize() = 0;
  // Shown when made; a host may hide it and show it again.
  virtual void setVisible(bool visible) = 0;
  // Handles what has arrived, moves the editor's clock on, and shows what it
  // drew since.
  virtual void idle() = 0;
  // The connection to the X server for the host's run loop; -1 on Windows.
  virtual int fileDescriptor() const = 0;
  // Our window: an X11 Window id or an HWND.
  virtual uintptr_t handle() const = 0;
  // Destroyed behind our back (with the host's window); the editor stays
  // safe to close.
  virtual bool gone() const = 0;
};

// A child window of `parent` (an X11 Window id or an HWND) at the editor's
// size, showing `editor`, which must outlive it. Null, with the reason in
// `error`, where none can be made: no X server, no X library, a parent that
// does not exist, a screen without 24-bit colour.
std::unique_ptr<EditorWindow> openEditorWindow(uintptr_t parent, Editor& editor, std::string& error);

// Seconds of a steady clock, for Editor::tick.
double steadySeconds();

// The screen's scale (its DPI over 96) where the host does not say: 1 on X11
// (Xft.dpi is the toolkit's business), the window's DPI on Windows.
double systemScale(uintptr_t parent);

}  // namespace vantorelle::editor
