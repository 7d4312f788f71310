/*
 * Loads a plug-in binary, looks up its two entry points, and creates an effect that an Effect
 * object then owns. Failures come back as an empty Library or Effect with the reason in error.
 * Modules are not unloaded here, so the entry pointers stay valid after loadLibrary returns.
 */
#include "tools/vsthost/vsthost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vsthost {

std::string nativePath(const std::string& path) {
#if defined(_WIN32)
  if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
  return path;
}

Library loadLibrary(const std::string& path, std::string& error) {
  Library lib;
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(nativePath(path).c_str());
  if (!module) {
    error = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
    return lib;
  }
  // FARPROC to the entry's type, through void* (GetProcAddress's convention).
  auto entry = [module](const char* name) {
    return reinterpret_cast<VstPluginMainProc>(
        reinterpret_cast<void*>(GetProcAddress(module, name)));
  };
  lib.vstPluginMain = entry("VSTPluginMain");
  lib.legacyMain = entry("main");
#else
  // A bare file name would make dlopen search the library path instead.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps the
  // plug-in's symbols from resolving references in libraries loaded later.
  void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = dlerror();
    return lib;
  }
  lib.vstPluginMain = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "VSTPluginMain"));
  lib.legacyMain = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "main"));
#endif
  if (!lib.entry()) error = path + " exports neither VSTPluginMain nor main";
  return lib;
}

std::string textRequest(AEffect* e, int32_t opcode, int32_t index) {
  char buffer[256] = {};
  dispatch(e, opcode, index, 0, buffer);
  // Ends the text even if the plug-in filled all 256 bytes.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

Effect& Effect::operator=(Effect&& other) noexcept {
  if (this != &other) {
    // The old effect is closed first; release() then empties other, leaving one owner.
    close();
    effect_ = other.release();
  }
  return *this;
}

AEffect* Effect::release() {
  AEffect* e = effect_;
  effect_ = nullptr;
  return e;
}

void Effect::close() {
  // release() clears effect_ before effClose is sent, so a second close() does nothing.
  if (effect_) vsthost::dispatch(release(), effClose);
}

Effect createEffect(const Library& lib, audioMasterCallback host, std::string& error) {
  if (!lib.entry()) {
    error = "no entry point";
    return Effect();
  }
  AEffect* e = lib.entry()(host);
  if (!e) {
    error = "the entry point returned null";
    return Effect();
  }
  if (e->magic != kEffectMagic) {
    error = "the entry point returned a record without the VST magic";
    return Effect();  // not ours to close: its dispatcher cannot be trusted
  }
  return Effect(e);
}

}  // namespace vsthost
