#pragma once
// The module's class factory: the processor and the controller.
#include "formats/vst3/abi.h"

namespace vantorelle::vst3shell {

// The one factory object; its addRef and release count nothing (it is
// static). [any-thread]
vst3::IPluginFactory3* pluginFactory();

}  // namespace vantorelle::vst3shell
