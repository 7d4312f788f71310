// The bundle's shared object exports only this: the host asks for
// descriptors by index until it receives null.
#include "formats/lv2/shell.h"

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? vantorelle::lv2::descriptor() : nullptr;
}

#if defined(__GLIBCXX__)
// The C++ runtime is linked into the object, and its exception pool is
// allocated when the object is loaded. Released when the host unloads the
// object, so that loading and unloading it again and again leaks nothing.
namespace __gnu_cxx {
void __freeres() noexcept;
}
__attribute__((destructor)) static void releaseRuntime() { __gnu_cxx::__freeres(); }
#endif
