#pragma once
#include <string>

namespace claphost {

// Vantorelle's behaviour as a CLAP host sees it through the file's export.
// Prints one line per failed check; returns the process exit code.
int check(const std::string& path);

}  // namespace claphost
