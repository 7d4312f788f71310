#pragma once
// The test host's side of the VST 2.4 interface: loading a plug-in binary
// through its exported entry point, the host callback, and thin helpers for
// the dispatcher.

#include <cstdint>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace testhost {

// What the host callback answers and what it was asked.
struct HostState {
  intptr_t version = 2400;  // answer to audioMasterVersion; 0 plays an old host
  std::vector<int32_t> requests;
  std::vector<AEffect*> requestEffects;
};
HostState& hostState();
intptr_t VSTCALLBACK hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);

// A loaded binary. Stays loaded for the life of the process.
struct Library {
  VstPluginMainProc vstPluginMain = nullptr;
  VstPluginMainProc legacyMain = nullptr;  // the export named "main"
};
// Empty entries and a message in error when the binary or its entry is missing.
Library loadLibrary(const std::string& path, std::string& error);

// Paths given on the command line are Unix paths; a Windows build running
// under wine reaches them through drive Z:.
std::string nativePath(const std::string& path);

// Short forms of the dispatcher.
inline intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                         void* ptr = nullptr, float opt = 0.0f) {
  return e->dispatcher(e, opcode, index, value, ptr, opt);
}
std::string textRequest(AEffect* e, int32_t opcode, int32_t index = 0);

// The generator seed rule, replayed with the same C library rand.
uint32_t replaySeed();

}  // namespace testhost
