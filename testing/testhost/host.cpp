/*
 * Answers the plug-in's calls to the host and logs each opcode and effect pointer in one
 * process-wide state that the checks read.
 */
#include "testing/testhost/host.h"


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

}  // namespace testhost
