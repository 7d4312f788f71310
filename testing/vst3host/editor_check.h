#pragma once
// Vantorelle's editor as a VST 3 host sees it: the view's answers without a
// window (part of `check`), and the editor in a window of the host's on the
// test display (`gui`: Xvfb on Linux, wine's virtual desktop on Windows),
// driven with the pointer and the keyboard.
#include <string>

namespace guikit {
struct EditorOptions;
}

namespace vst3host {

class Plugin;

// Sizes, scales, platform types and calls in unexpected orders.
void checkEditorWithoutWindow(Plugin& p);

// With options.process a thread processes audio all the while. Prints one
// line per failed check; returns the process exit code.
using GuiOptions = guikit::EditorOptions;
int guiCheck(const std::string& bundle, const GuiOptions& options);

}  // namespace vst3host
