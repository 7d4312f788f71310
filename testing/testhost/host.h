#pragma once
// The test host's side of the VST 2.4 interface: the host callback that
// records what it is asked, on top of the shared loading helpers.

#include <cstdint>
#include <string>
#include <vector>

#include "testing/vsthost/vsthost.h"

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

// Loading, the dispatcher and text requests: the hosts' shared part.
using vsthost::dispatch;
using vsthost::Library;
using vsthost::loadLibrary;
using vsthost::nativePath;
using vsthost::textRequest;

}  // namespace testhost
