#pragma once
#include <string>

namespace claphost {

// Vantorelle's behaviour as a CLAP host sees it through the file's export.
// Prints one line per failed check; returns the process exit code. Without
// `editor` (a build that has none, as on macOS) the plug-in must offer no GUI.
int check(const std::string& path, bool editor = true);

}  // namespace claphost
