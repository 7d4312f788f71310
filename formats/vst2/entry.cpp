// The library's exported entry point, VSTPluginMain, also exported for older
// hosts as "main" (as "main_macho" on macOS, where those hosts look for that).

#include "formats/vst2/vantorelle.h"

#if defined(_WIN32)
#define VST_EXPORT  // exports are listed in vantorelle.def
#else
#define VST_EXPORT __attribute__((visibility("default")))
#endif

// [main-thread] Creates one plug-in object; null if the host answers 0 to the
// version query or the object cannot be created.
extern "C" VST_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host) {
  try {
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    vantorelle::Vantorelle* plugin = vantorelle::createEffectInstance(host);
    return plugin ? plugin->getAeffect() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

#if defined(__APPLE__)
// The compiler makes no aliases for Mach-O; the assembler does: one more name
// for the same address (exported by the link).
__asm__(".globl _main_macho\n_main_macho = _VSTPluginMain\n");
#elif !defined(_WIN32)
// The same function under the symbol "main". A C++ function cannot be called
// main and return a pointer, so the alias gets its name through an asm label.
extern "C" VST_EXPORT AEffect* legacyMain(audioMasterCallback host) asm("main")
    __attribute__((alias("VSTPluginMain")));
#endif
