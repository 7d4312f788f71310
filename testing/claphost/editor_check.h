#pragma once
// Vantorelle's editor as a CLAP host sees it: clap.gui's answers without a
// window (part of `check`), and the editor in a window of the host's on the
// test display (`gui`: Xvfb on Linux, wine's virtual desktop on Windows),
// driven with the pointer and the keyboard.
#include <string>

namespace guikit {
struct EditorOptions;
}

namespace claphost {

class Instance;
class Host;

// APIs, sizes, scales and calls in unexpected orders.
void checkGuiWithoutWindow(Instance& p, Host& host);

// With options.process the plug-in is active, a thread processing all the
// while; else the host flushes. Prints one line per failed check; returns
// the process exit code.
using GuiOptions = guikit::EditorOptions;
int guiCheck(const std::string& path, const GuiOptions& options);

}  // namespace claphost
