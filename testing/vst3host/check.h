#pragma once
#include <string>

namespace vst3host {

// Vantorelle's behaviour as a VST 3 host sees it through the module's
// exports. Prints one line per failed check; returns the process exit code.
// Without `editor` (a build that has none, as on macOS) createView must
// answer null.
int check(const std::string& path, bool editor = true);

}  // namespace vst3host
