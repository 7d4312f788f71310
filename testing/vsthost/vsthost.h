#pragma once
// The host side of the VST 2.4 interface, shared by our hosts: loading a
// plug-in binary, calling its entry point, and owning the instance it returns.
//
//   Library lib = loadLibrary(path, error);        // dlopen / LoadLibrary
//   Effect fx = createEffect(lib, callback, error); // entry point, magic checked
//   fx.dispatch(effOpen); ... // fx closes the instance when it goes away

#include <cstdint>
#include <string>

#include "formats/vst2/abi.h"
#include "testing/hostkit/hostkit.h"

namespace vsthost {

// A loaded binary's entry points. The binary stays loaded for the life of the
// process: plug-ins may leave code behind (atexit handlers, thread-locals).
struct Library {
  VstPluginMainProc vstPluginMain = nullptr;
  VstPluginMainProc legacyMain = nullptr;  // the export named "main"
  VstPluginMainProc entry() const { return vstPluginMain ? vstPluginMain : legacyMain; }
};
// Empty entries and a message in error when the binary or its entry is missing.
Library loadLibrary(const std::string& path, std::string& error);

using hostkit::nativePath;

// Short form of the dispatcher.
inline intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                         void* ptr = nullptr, float opt = 0.0f) {
  return e->dispatcher(e, opcode, index, value, ptr, opt);
}
// A text request (names, displays, identity) into a roomy zeroed buffer.
std::string textRequest(AEffect* e, int32_t opcode, int32_t index = 0);

// Owns one plug-in instance and closes it (effClose) when destroyed.
class Effect {
 public:
  Effect() = default;
  explicit Effect(AEffect* effect) : effect_(effect) {}
  Effect(Effect&& other) noexcept : effect_(other.release()) {}
  Effect& operator=(Effect&& other) noexcept;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;
  ~Effect() { close(); }

  AEffect* get() const { return effect_; }
  AEffect* operator->() const { return effect_; }
  explicit operator bool() const { return effect_ != nullptr; }
  AEffect* release();
  void close();  // effClose now; the record is gone afterwards

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) const {
    return vsthost::dispatch(effect_, opcode, index, value, ptr, opt);
  }
  std::string text(int32_t opcode, int32_t index = 0) const {
    return textRequest(effect_, opcode, index);
  }

 private:
  AEffect* effect_ = nullptr;
};

// Calls the entry point with the host callback and checks the record's magic.
// An empty Effect and a message in error when either fails.
Effect createEffect(const Library& lib, audioMasterCallback host, std::string& error);

}  // namespace vsthost
