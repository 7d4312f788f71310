// Shared libraries that are not working plug-ins, for the loader's errors.
#include <cstddef>

#if defined(NULL_ENTRY)
// An entry point that creates nothing, as when a plug-in refuses the host.
extern "C" __attribute__((visibility("default"))) void* VSTPluginMain(void*) { return nullptr; }
#else
// No entry point at all.
extern "C" __attribute__((visibility("default"))) int notAPlugin() { return 0; }
#endif
