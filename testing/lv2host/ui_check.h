#pragma once
// The plug-in's LV2 UI in a window of the host's on the test display (Xvfb):
// instantiated with the features hosts give, driven with the pointer and the
// keyboard, idled from the host's loop; bad host input without a window.
#include <string>

namespace lv2host {

struct UiOptions {
  double scale = 0.0;    // ui:scaleFactor; 0: not given
  int cycles = 0;        // open and close this often at the end, half of them with the parent destroyed first
  bool process = false;  // the plug-in runs on a thread, its control ports fed from the UI's writes
};

// Prints one line per failed check; returns the process exit code.
int uiCheck(const std::string& uri, const UiOptions& options);

}  // namespace lv2host
