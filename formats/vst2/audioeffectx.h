#pragma once
// Extended base class of a VST 2.4 plug-in: identity, capabilities and the
// double-precision processing declared on top of AudioEffect.

#include "formats/vst2/audioeffect.h"

class AudioEffectX : public AudioEffect {
 public:
  using AudioEffect::AudioEffect;

  // [main-thread] Adds the extended requests, then falls back to the base.
  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float opt) override;

  // [main-thread] Identity texts into the host's buffer (limits in aeffect.h);
  // true when written.
  virtual bool getEffectName(char* /*name*/) { return false; }
  virtual bool getVendorString(char* /*text*/) { return false; }
  virtual bool getProductString(char* /*text*/) { return false; }
  virtual int32_t getVendorVersion() { return 0; }
  virtual int32_t getPlugCategory() { return kPlugCategUnknown; }
  // [main-thread] 1 for yes, -1 for no, 0 for don't know.
  virtual int32_t canDo(char* /*text*/) { return 0; }

  // [main-thread] Asks for MIDI input only if the plug-in says it takes it.
  void resume() override;
};
