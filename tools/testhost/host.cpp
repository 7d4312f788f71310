#include "tools/testhost/host.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {

HostState& hostState() {
  static HostState state;
  return state;
}

intptr_t VSTCALLBACK hostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*,
                                  float) {
  HostState& state = hostState();
  state.requests.push_back(opcode);
  state.requestEffects.push_back(effect);
  return opcode == audioMasterVersion ? state.version : 0;
}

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
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = dlerror();
    return lib;
  }
  lib.vstPluginMain = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "VSTPluginMain"));
  lib.legacyMain = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "main"));
#endif
  if (!lib.vstPluginMain && !lib.legacyMain) error = path + " exports neither VSTPluginMain nor main";
  return lib;
}

std::string textRequest(AEffect* e, int32_t opcode, int32_t index) {
  char buffer[256] = {};
  dispatch(e, opcode, index, 0, buffer);
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

uint32_t replaySeed() {
  uint32_t state = 1;
  while (state < 16386) state = static_cast<uint32_t>(std::rand()) * 0xFFFFFFFFu;
  return state;
}

}  // namespace testhost
