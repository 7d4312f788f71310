#include "formats/vst2/audioeffect.h"

#include <cmath>
#include <limits>

#include "core/display_text.h"

namespace {

AudioEffect* toEffect(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

// The functions the effect record points at. Each one is a C boundary: no
// exception may pass it, so each catches everything and answers neutrally.

// [main-thread]
intptr_t VSTCALLBACK dispatchEffect(AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt) {
  try {
    AudioEffect* effect = toEffect(e);
    if (opcode == effClose) {
      effect->close();
      delete effect;
      return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

// [audio-thread] The deprecated accumulating process: adds nothing.
void VSTCALLBACK processEffect(AEffect*, float**, float**, int32_t) {}

// [audio-thread]
void VSTCALLBACK processReplacingEffect(AEffect* e, float** inputs, float** outputs,
                                        int32_t sampleFrames) {
  try {
    toEffect(e)->processReplacing(inputs, outputs, sampleFrames);
  } catch (...) {
  }
}

// [audio-thread]
void VSTCALLBACK processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs,
                                              int32_t sampleFrames) {
  try {
    toEffect(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
  } catch (...) {
  }
}

// [any-thread]
void VSTCALLBACK setParameterEffect(AEffect* e, int32_t index, float value) {
  try {
    toEffect(e)->setParameter(index, value);
  } catch (...) {
  }
}

// [any-thread]
float VSTCALLBACK getParameterEffect(AEffect* e, int32_t index) {
  try {
    return toEffect(e)->getParameter(index);
  } catch (...) {
    return 0.0f;
  }
}

// The host passes sizes as pointer-sized integers; the chunk interface takes
// 32 bits. Saturate so that a huge size never turns negative or small.
int32_t toInt32(intptr_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

void vst_strncpy(char* dst, const char* src, int32_t maxLen) {
  vantorelle::boundedCopy(dst, src, maxLen);
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : audioMaster(audioMaster), cEffect() {
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = dispatchEffect;
  cEffect.process = processEffect;
  cEffect.setParameter = setParameterEffect;
  cEffect.getParameter = getParameterEffect;
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  cEffect.object = this;
  cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = processReplacingEffect;
  cEffect.processDoubleReplacing = processDoubleReplacingEffect;
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
  // Requests with a text or block pointer do nothing without one.
  switch (opcode) {
    case effOpen:  // [main-thread]
      open();
      return 0;
    case effSetProgram:  // [main-thread]
      setProgram(toInt32(value));
      return 0;
    case effSetProgramName:  // [main-thread]
      if (ptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:  // [main-thread]
      if (ptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:  // [main-thread]
      if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:  // [main-thread]
      if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:  // [main-thread]
      if (ptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:  // [main-thread] A rate that is not finite and > 0 is ignored.
      if (std::isfinite(opt) && opt > 0.0f) setSampleRate(opt);
      return 0;
    case effMainsChanged:  // [main-thread]
      if (value)
        resume();
      else
        suspend();
      return 0;
    case effGetChunk:  // [main-thread]
      return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:  // [main-thread]
      return setChunk(ptr, toInt32(value), index != 0);
    default:
      return 0;
  }
}

void AudioEffect::setSampleRate(float rate) { sampleRate.store(rate, std::memory_order_relaxed); }

void AudioEffect::setFlag(int32_t flag, bool state) {
  if (state)
    cEffect.flags |= flag;
  else
    cEffect.flags &= ~flag;
}

void AudioEffect::int2string(int32_t value, char* text, int32_t maxLen) {
  vantorelle::formatInteger(value, text, maxLen);
}

void AudioEffect::float2string(float value, char* text, int32_t maxLen) {
  vantorelle::formatDecimal(value, text, maxLen);
}
