#pragma once
#include <string>

namespace vst3host {

// Vantorelle's behaviour as a VST 3 host sees it through the module's
// exports. Prints one line per failed check; returns the process exit code.
int check(const std::string& path);

}  // namespace vst3host
