/*
 * Loads a VST 2 binary, calls its entry point and manages the returned instance through a
 * move-only owner. The Library from loadLibrary feeds createEffect, whose Effect sends effClose
 * once, unless release gives the pointer away first.
 */
#include "testing/vsthost/vsthost.h"

namespace vsthost {

Library loadLibrary(const std::string& path, std::string& error) {
  Library lib;
  const hostkit::Binary binary = hostkit::loadBinary(path, error);
  if (!binary) return lib;
  lib.vstPluginMain = reinterpret_cast<VstPluginMainProc>(binary.symbol("VSTPluginMain"));
  lib.legacyMain = reinterpret_cast<VstPluginMainProc>(binary.symbol("main"));
  if (!lib.entry()) error = path + " exports neither VSTPluginMain nor main";
  return lib;
}

std::string textRequest(AEffect* e, int32_t opcode, int32_t index) {
  char buffer[256] = {};
  dispatch(e, opcode, index, 0, buffer);
  // Forces a terminator into the last byte, in case the plug-in filled all 256.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

Effect& Effect::operator=(Effect&& other) noexcept {
  if (this != &other) {
    close();
    effect_ = other.release();
  }
  return *this;
}

AEffect* Effect::release() {
  AEffect* e = effect_;
  effect_ = nullptr;
  return e;
}

void Effect::close() {
  // release() empties effect_ before effClose goes out, so a second close, or the destructor after
  // it, does nothing.
  if (effect_) vsthost::dispatch(release(), effClose);
}

Effect createEffect(const Library& lib, audioMasterCallback host, std::string& error) {
  if (!lib.entry()) {
    error = "no entry point";
    return Effect();
  }
  AEffect* e = lib.entry()(host);
  if (!e) {
    error = "the entry point returned null";
    return Effect();
  }
  if (e->magic != kEffectMagic) {
    error = "the entry point returned a record without the VST magic";
    return Effect();  // not ours to close: its dispatcher cannot be trusted
  }
  return Effect(e);
}

}  // namespace vsthost
