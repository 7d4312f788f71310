// The module's exports: GetPluginFactory everywhere, ModuleEntry and
// ModuleExit on Linux, bundleEntry and bundleExit on macOS, InitDll and
// ExitDll on Windows. Nothing needs setting
// up or tearing down, so the entry and exit functions only answer true, as
// often as a host calls them.

#include "formats/vst3/factory.h"

#if defined(_WIN32)
#define VST3_EXPORT __declspec(dllexport)
#else
#define VST3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// [main-thread]
VST3_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return vantorelle::vst3shell::pluginFactory();
}

#if defined(_WIN32)
VST3_EXPORT bool InitDll() { return true; }
VST3_EXPORT bool ExitDll() { return true; }
#elif defined(__APPLE__)
VST3_EXPORT bool bundleEntry(void* /*CFBundleRef*/) { return true; }
VST3_EXPORT bool bundleExit() { return true; }
#else
VST3_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) { return true; }
VST3_EXPORT bool ModuleExit() { return true; }
#endif

}  // extern "C"
