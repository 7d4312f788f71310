#pragma once
// Vantorelle's editor as a CLAP host sees it: clap.gui's answers without a
// window (part of `check`), and the editor in a window of the host's on the
// test display (`gui`: Xvfb on Linux, wine's virtual desktop on Windows),
// driven with the pointer and the keyboard.
#include <string>

namespace claphost {

class Instance;
class Host;

// APIs, sizes, scales and calls in unexpected orders.
void checkGuiWithoutWindow(Instance& p, Host& host);

struct GuiOptions {
  double scale = 0.0;  // 0: the host sets none
  int cycles = 0;      // open and close this often at the end, half of them with the parent destroyed first
  bool process = false;  // active, a thread processing all the while; else the host flushes
};

// Prints one line per failed check; returns the process exit code.
int guiCheck(const std::string& path, const GuiOptions& options);

}  // namespace claphost
