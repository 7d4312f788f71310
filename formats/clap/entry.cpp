// The library's one export, the object clap_entry.

#include <cstring>

#include "formats/clap/vantorelle_clap.h"

namespace {

// Nothing global to set up or tear down, so any number of calls, balanced or
// not, is fine.
bool CLAP_ABI entryInit(const char*) { return true; }
void CLAP_ABI entryDeinit() {}

// [thread-safe] The plug-in factory, and nothing for any other id.
const void* CLAP_ABI entryFactory(const char* id) {
  return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &vantorelle::clap::kFactory
                                                            : nullptr;
}

}  // namespace

// A const object has internal linkage in C++ unless declared extern first.
// Windows exports it through entry.def.
extern "C" {
#if !defined(_WIN32)
__attribute__((visibility("default")))
#endif
extern const clap_plugin_entry clap_entry;
}

const clap_plugin_entry clap_entry = {kClapVersion, entryInit, entryDeinit, entryFactory};
