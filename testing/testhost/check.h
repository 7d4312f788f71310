#pragma once
#include <string>

namespace testhost {

// Vantorelle's behaviour as a host sees it through the binary interface.
// Prints one line per failed check; returns the process exit code.
int check(const std::string& path);

}  // namespace testhost
