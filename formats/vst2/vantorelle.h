#pragma once
// The Vantorelle plug-in object: translates between the host and the reverb
// engine. Holds the seven parameters, the program name, the capability set
// and the engine; no signal processing of its own.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/identity.h"
#include "core/parameter_set.h"
#include "core/parameter_table.h"
#include "core/state_chunk.h"
#include "engine/reverb.h"
#include "formats/vst2/audioeffectx.h"

namespace vantorelle {

class Vantorelle : public AudioEffectX {
 public:
  // [main-thread] Draws the two generator seeds from the C library's rand.
  explicit Vantorelle(audioMasterCallback host);
  ~Vantorelle() override;

  // [audio-thread] Snapshots the parameters and the rate, then runs the engine.
  void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
  void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) override;

  // [any-thread] Stored unchanged; out-of-range indices are ignored (get: 0).
  void setParameter(int32_t index, float value) override;
  float getParameter(int32_t index) override;

  // [main-thread] Out-of-range indices leave the buffer untouched.
  void getParameterName(int32_t index, char* text) override;
  void getParameterLabel(int32_t index, char* label) override;
  void getParameterDisplay(int32_t index, char* text) override;

  void setProgramName(char* name) override;  // [main-thread]
  void getProgramName(char* name) override;  // [main-thread]

  // [main-thread] Seven little-endian floats. The buffer handed out stays
  // valid until the next getChunk on this object or its destruction.
  int32_t getChunk(void** data, bool isPreset) override;
  // [main-thread] Clamps each value to 0..1; a null or short block changes
  // nothing. Always returns 0.
  int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

  bool getEffectName(char* name) override;     // [main-thread]
  bool getVendorString(char* text) override;   // [main-thread]
  bool getProductString(char* text) override;  // [main-thread]
  int32_t getVendorVersion() override { return kVendorVersion; }
  int32_t getPlugCategory() override { return kPlugCategEffect; }
  int32_t canDo(char* text) override;  // [main-thread] 1 or -1

  // For tests: the seven values as the engine would see them now.
  ParameterValues parameterValues() const;
  const Reverb& reverb() const { return reverb_; }

 private:
  char programName_[kVstMaxProgNameLen + 1];
  std::set<std::string> capabilitySet_;
  ParameterSet values_;
  Reverb reverb_;
  std::unique_ptr<unsigned char[]> chunk_;  // the buffer of the latest getChunk
};

// Creates one object in zero-filled storage; null when storage or any part
// of the construction fails. [main-thread]
AudioEffect* createEffectInstance(audioMasterCallback host);

}  // namespace vantorelle
