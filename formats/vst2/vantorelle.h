#pragma once
// The VST 2.4 plug-in object: the effect record a host drives (abi.h tells
// what a host does with it), the seven values, the program name, the
// capability set and the engine. Each dispatcher request and each
// effect-record entry is answered here, onto the format-free core and the
// engine; no signal processing of its own.
//
// Thread tags: [main-thread] is the host's user-interface thread,
// [audio-thread] its processing thread, [any-thread] either. The audio path
// never allocates; nothing takes a lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/parameter_set.h"
#include "engine/reverb.h"
#include "formats/vst2/abi.h"

namespace vantorelle {

class Vantorelle {
 public:
  // [main-thread] Draws the two generator seeds from the C library's rand.
  explicit Vantorelle(audioMasterCallback host);
  Vantorelle(const Vantorelle&) = delete;
  Vantorelle& operator=(const Vantorelle&) = delete;

  AEffect* getAeffect() { return &effect_; }
  static Vantorelle* of(AEffect* effect) { return static_cast<Vantorelle*>(effect->object); }

  // Routes one request, each tagged with its thread where it is answered;
  // requests not handled answer 0 and touch nothing. effClose is answered by
  // the effect record's entry, which destroys the object.
  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  // [audio-thread] Snapshots the parameters and the rate, then runs the engine.
  void processReplacing(float** inputs, float** outputs, int32_t sampleFrames);
  void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames);

  // [any-thread] Stored unchanged; out-of-range indices are ignored (get: 0).
  void setParameter(int32_t index, float value) { values_.set(index, value); }
  float getParameter(int32_t index) const { return values_.get(index); }

  // [main-thread] Out-of-range indices leave the buffer untouched.
  void getParameterName(int32_t index, char* text) const;
  void getParameterLabel(int32_t index, char* label) const;
  void getParameterDisplay(int32_t index, char* text) const;

  void setProgramName(const char* name);         // [main-thread]
  void getProgramName(char* name) const;         // [main-thread]

  // [main-thread] Seven little-endian floats. The buffer handed out stays
  // valid until the next getChunk on this object or its destruction; 0 and
  // a null buffer when none can be had.
  int32_t getChunk(void** data, bool isPreset);
  // [main-thread] Clamps each value to 0..1; a null or short block changes
  // nothing. Always returns 0.
  int32_t setChunk(const void* data, int32_t byteSize, bool isPreset);

  bool getEffectName(char* name) const;     // [main-thread]
  bool getVendorString(char* text) const;   // [main-thread]
  bool getProductString(char* text) const;  // [main-thread]
  int32_t getVendorVersion() const;         // [main-thread]
  int32_t getPlugCategory() const;          // [main-thread]
  int32_t canDo(const char* text) const;    // [main-thread] 1 or -1, never 0
  // [main-thread] The engine on the kernel path of that name from its next
  // block: 1, or 0 for a path it lacks (kernel_request.h).
  int32_t selectKernelPath(const char* name);

  // [main-thread] A rate that is not finite and above 0 is ignored.
  void setSampleRate(float rate);
  // [any-thread] The latest valid rate the host sent (44100 before any);
  // never asks the host.
  float getSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

  // [main-thread] Switching on asks for MIDI input only where canDo says the
  // plug-in takes it (it does not); nothing resets the reverb.
  void resume();

  // For tests: the seven values as the engine would see them now.
  ParameterValues parameterValues() const { return values_.snapshot(); }
  const Reverb& reverb() const { return reverb_; }

 private:
  AEffect effect_;
  audioMasterCallback host_;
  std::atomic<float> sampleRate_{44100.0f};
  char programName_[kVstMaxProgNameLen + 1];
  std::set<std::string> capabilitySet_;
  ParameterSet values_;  // at the defaults from the start
  Reverb reverb_;
  std::unique_ptr<unsigned char[]> chunk_;  // the buffer of the latest getChunk
};

// Creates one object in zero-filled storage; null when storage or any part
// of the construction fails. [main-thread]
Vantorelle* createEffectInstance(audioMasterCallback host);

// Destroys an object made by createEffectInstance and releases its storage.
// [main-thread]
void destroyEffectInstance(Vantorelle* plugin);

}  // namespace vantorelle
