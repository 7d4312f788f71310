/*
 * Logs every plug-in callback in one process-wide state and replays the seed draw.
 */
#include "tools/testhost/host.h"

#include <cstdlib>
#include <cstring>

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

uint32_t replaySeed() {
  // 1 forces a first draw; the product is the draw negated modulo 2^32: 5 gives 4294967291, 0
  // draws again.
  uint32_t state = 1;
  while (state < 16386) state = static_cast<uint32_t>(std::rand()) * 0xFFFFFFFFu;
  return state;
}

}  // namespace testhost
