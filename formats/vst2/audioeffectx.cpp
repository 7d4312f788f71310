/*
 * Answers the identity and capability requests itself and passes other opcodes to
 * AudioEffect::dispatcher, whose effMainsChanged case comes back through the virtual resume below.
 */
#include "formats/vst2/audioeffectx.h"

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
  switch (opcode) {
    case effCanBeAutomated:  // [main-thread] Every parameter is automatable.
      return 1;
    case effGetPlugCategory:  // [main-thread]
      return getPlugCategory();
    case effGetEffectName:  // [main-thread]
      // The null test short-circuits, so an override never receives a null buffer.
      return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:  // [main-thread]
      return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:  // [main-thread]
      return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:  // [main-thread]
      return getVendorVersion();
    case effCanDo:  // [main-thread] A null text names no capability: no.
      return ptr ? canDo(static_cast<char*>(ptr)) : -1;
    case effGetTailSize:  // [main-thread] No tail length declared.
      return 0;
    case effGetVstVersion:  // [any-thread]
      return 2400;
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

void AudioEffectX::resume() {
  // canDo takes a non-const char*, which a string literal does not convert to, hence the array.
  static char receiveMidi[] = "receiveVstMidiEvent";
  // Only an exact 1 counts: the default canDo answers 0, so without an override the host is not
  // called.
  if (canDo(receiveMidi) == 1 && audioMaster)
    audioMaster(getAeffect(), audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}
