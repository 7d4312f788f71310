// The bundle's shared object exports only this: the host asks for
// descriptors by index until it receives null.
#include "lv2/shell.h"

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? vantorelle::lv2::descriptor() : nullptr;
}
