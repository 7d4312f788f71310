#pragma once
// The plug-in's LV2 UI in a window of the host's on the test display (Xvfb):
// instantiated with the features hosts give, driven with the pointer and the
// keyboard, idled from the host's loop; bad host input without a window.
#include <string>

namespace guikit {
struct EditorOptions;
}

namespace lv2host {

// options.scale is given as ui:scaleFactor; with options.process the
// plug-in runs on a thread, its control ports fed from the UI's writes.
// Prints one line per failed check; returns the process exit code.
using UiOptions = guikit::EditorOptions;
int uiCheck(const std::string& uri, const UiOptions& options);

}  // namespace lv2host
