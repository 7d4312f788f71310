#pragma once
// Base class of a VST 2.4 plug-in: owns the effect record the host holds and
// turns the host's calls into virtual operations.
//
// Thread tags: [main-thread] is the host's user-interface thread,
// [audio-thread] its processing thread, [any-thread] either. The audio
// thread path never allocates or locks.

#include <atomic>
#include <cstdint>

#include "formats/vst2/aeffect.h"

// Bounded copy: at most maxLen characters of src, the rest of the first
// maxLen bytes zero, and a zero byte at position maxLen (maxLen + 1 bytes are
// written). [any-thread]
void vst_strncpy(char* dst, const char* src, int32_t maxLen);

class AudioEffect {
 public:
  // [main-thread] The sample rate reads 44100 until the host sets one.
  AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
  virtual ~AudioEffect() = default;

  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  AEffect* getAeffect() { return &cEffect; }

  // [main-thread] Routes one host request; unknown requests answer 0.
  virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                              float opt);

  // [audio-thread] Processing; the outputs replace the buffers' contents.
  virtual void processReplacing(float** /*inputs*/, float** /*outputs*/,
                                int32_t /*sampleFrames*/) {}
  virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/,
                                      int32_t /*sampleFrames*/) {}

  // [any-thread] Parameter values as the host sees them, 0..1.
  virtual void setParameter(int32_t /*index*/, float /*value*/) {}
  virtual float getParameter(int32_t /*index*/) { return 0.0f; }

  // [main-thread] Programs and parameter texts (buffers per aeffect.h limits).
  virtual void setProgram(int32_t /*program*/) {}
  virtual void setProgramName(char* /*name*/) {}
  virtual void getProgramName(char* name) { name[0] = 0; }
  virtual void getParameterLabel(int32_t /*index*/, char* /*label*/) {}
  virtual void getParameterDisplay(int32_t /*index*/, char* /*text*/) {}
  virtual void getParameterName(int32_t /*index*/, char* /*text*/) {}

  // [main-thread] State as one opaque block. getChunk returns the size and
  // stores the block's address in *data; the block belongs to the plug-in.
  virtual int32_t getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
  virtual int32_t setChunk(void* /*data*/, int32_t /*byteSize*/, bool /*isPreset*/) { return 0; }

  // [main-thread] Switching off and on.
  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}

  // [main-thread] Only called with a finite rate above 0.
  virtual void setSampleRate(float sampleRate);
  // [any-thread] The latest valid rate the host sent; never asks the host.
  float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }

  // [main-thread] Effect record set-up, for the plug-in's constructor.
  void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
  void setNumInputs(int32_t count) { cEffect.numInputs = count; }
  void setNumOutputs(int32_t count) { cEffect.numOutputs = count; }
  void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
  void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
  void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

  // [any-thread] Display texts: "Huge!" from 100000000 up, otherwise an
  // optional "-" and the decimal digits; cut to maxLen characters.
  static void int2string(int32_t value, char* text, int32_t maxLen);
  // [any-thread] Integer part, ".", then fraction digits (cut off, not
  // rounded) up to maxLen characters; "Huge!" for large magnitudes, "NaN"
  // for a NaN.
  static void float2string(float value, char* text, int32_t maxLen);

 protected:
  audioMasterCallback audioMaster;
  AEffect cEffect;

 private:
  void setFlag(int32_t flag, bool state);

  std::atomic<float> sampleRate{44100.0f};
};
