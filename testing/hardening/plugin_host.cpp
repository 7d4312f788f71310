/*
 * Creates a plug-in object with a stub as its host callback and keeps its effect record, through
 * which the object is later closed.
 */
#include "testing/hardening/plugin_host.h"

#include <cstdio>
#include <cstdlib>

namespace vantorelle::hardening {

intptr_t VSTCALLBACK stubHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

PluginHost::PluginHost() {
  Vantorelle* object = createEffectInstance(stubHost);
  // Later calls use effect_ unchecked.
  if (!object) {
    std::fprintf(stderr, "cannot create the plug-in object\n");
    std::abort();
  }
  effect_ = object->getAeffect();
}

PluginHost::~PluginHost() { dispatch(effClose); }

Vantorelle& PluginHost::plugin() const {
  return *Vantorelle::of(effect_);
}

}  // namespace vantorelle::hardening
