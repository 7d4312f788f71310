#include "formats/vst2/vantorelle.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/display_text.h"
#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/seeds.h"
#include "core/state_chunk.h"
#include "engine/kernel.h"
#include "formats/vst2/kernel_request.h"

namespace vantorelle {
namespace {

// The effect record's entries. Each is a C boundary: no exception may pass
// it, so each catches everything and answers neutrally.

// [main-thread] effClose destroys the object; every other request is routed.
intptr_t VSTCALLBACK dispatchEffect(AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt) {
  try {
    if (opcode == effClose) {
      destroyEffectInstance(Vantorelle::of(e));
      return 1;
    }
    return Vantorelle::of(e)->dispatcher(opcode, index, value, ptr, opt);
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
    Vantorelle::of(e)->processReplacing(inputs, outputs, sampleFrames);
  } catch (...) {
  }
}

// [audio-thread]
void VSTCALLBACK processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs,
                                              int32_t sampleFrames) {
  try {
    Vantorelle::of(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
  } catch (...) {
  }
}

// [any-thread]
void VSTCALLBACK setParameterEffect(AEffect* e, int32_t index, float value) {
  Vantorelle::of(e)->setParameter(index, value);
}

// [any-thread]
float VSTCALLBACK getParameterEffect(AEffect* e, int32_t index) {
  return Vantorelle::of(e)->getParameter(index);
}

// The host passes sizes as pointer-sized integers; the chunk interface takes
// 32 bits. Saturate so that a huge size never turns negative or small.
int32_t toInt32(intptr_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

// The engine's seeds are drawn in the braced initialiser, which evaluates
// left to right: rngL first, then rngR.
Vantorelle::Vantorelle(audioMasterCallback host)
    : effect_(), host_(host), reverb_{drawSeed(), drawSeed()} {
  capabilitySet_.insert("plugAsChannelInsert");
  capabilitySet_.insert("plugAsSend");
  capabilitySet_.insert("x2in2out");
  effect_.magic = kEffectMagic;
  effect_.dispatcher = dispatchEffect;
  effect_.process = processEffect;
  effect_.setParameter = setParameterEffect;
  effect_.getParameter = getParameterEffect;
  effect_.numPrograms = 0;
  effect_.numParams = kNumParameters;
  effect_.numInputs = 2;
  effect_.numOutputs = 2;
  effect_.flags = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing;
  effect_.ioRatio = 1.0f;
  effect_.object = this;
  effect_.uniqueID = kUniqueID;
  effect_.version = 1;
  effect_.processReplacing = processReplacingEffect;
  effect_.processDoubleReplacing = processDoubleReplacingEffect;
  boundedCopy(programName_, "Default", kVstMaxProgNameLen);
}

intptr_t Vantorelle::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt) {
  // Requests with a text or block pointer do nothing without one.
  auto* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effSetProgramName:  // [main-thread]
      if (text) setProgramName(text);
      return 0;
    case effGetProgramName:  // [main-thread]
      if (text) getProgramName(text);
      return 0;
    case effGetParamLabel:  // [main-thread]
      if (text) getParameterLabel(index, text);
      return 0;
    case effGetParamDisplay:  // [main-thread]
      if (text) getParameterDisplay(index, text);
      return 0;
    case effGetParamName:  // [main-thread]
      if (text) getParameterName(index, text);
      return 0;
    case effSetSampleRate:  // [main-thread]
      setSampleRate(opt);
      return 0;
    case effMainsChanged:  // [main-thread]
      if (value) resume();
      return 0;
    case effGetChunk:  // [main-thread]
      return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:  // [main-thread]
      return setChunk(ptr, toInt32(value), index != 0);
    case effCanBeAutomated:  // [main-thread] Every parameter is automatable.
      return 1;
    case effGetPlugCategory:  // [main-thread]
      return getPlugCategory();
    case effGetEffectName:  // [main-thread]
      return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString:  // [main-thread]
      return text && getVendorString(text) ? 1 : 0;
    case effGetProductString:  // [main-thread]
      return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:  // [main-thread]
      return getVendorVersion();
    case effCanDo:  // [main-thread] A null text names no capability: no.
      return text ? canDo(text) : -1;
    case effGetTailSize:  // [main-thread] No tail length declared.
      return 0;
    case effGetVstVersion:  // [any-thread]
      return 2400;
    case effVendorSpecific:  // [main-thread] Only the kernel path request (kernel_request.h).
      return index == kSelectKernelRequest && text ? selectKernelPath(text) : 0;
    default:  // effOpen, effSetProgram (there are no programs), effGetProgram, ...
      return 0;
  }
}

void Vantorelle::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
  if (sampleFrames <= 0) return;
  reverb_.processReplacing(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames,
                           parameterValues(), getSampleRate());
}

void Vantorelle::processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) {
  if (sampleFrames <= 0) return;
  reverb_.processDoubleReplacing(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames,
                                 parameterValues(), getSampleRate());
}

void Vantorelle::getParameterName(int32_t index, char* text) const {
  if (isParameterIndex(index)) boundedCopy(text, kParameters[index].name, kVstMaxParamStrLen);
}

void Vantorelle::getParameterLabel(int32_t index, char* label) const {
  if (isParameterIndex(index)) boundedCopy(label, "", kVstMaxParamStrLen);
}

void Vantorelle::getParameterDisplay(int32_t index, char* text) const {
  if (!isParameterIndex(index)) return;
  static_assert(kDisplayLength == kVstMaxParamStrLen);
  char display[kDisplayLength + 1];
  formatParameterDisplay(index, values_.get(index), display);
  boundedCopy(text, display, kVstMaxParamStrLen);
}

void Vantorelle::setProgramName(const char* name) {
  boundedCopy(programName_, name, kVstMaxProgNameLen);
}

void Vantorelle::getProgramName(char* name) const {
  boundedCopy(name, programName_, kVstMaxProgNameLen);
}

int32_t Vantorelle::getChunk(void** data, bool /*isPreset*/) {
  chunk_.reset(new (std::nothrow) unsigned char[kChunkSize]());
  *data = chunk_.get();
  if (!chunk_) return 0;
  encodeChunk(values_.snapshot(), *reinterpret_cast<unsigned char(*)[kChunkSize]>(chunk_.get()));
  return kChunkSize;
}

int32_t Vantorelle::setChunk(const void* data, int32_t byteSize, bool /*isPreset*/) {
  if (!data || byteSize < kChunkSize) return 0;
  values_.assign(decodeChunk(*static_cast<const unsigned char(*)[kChunkSize]>(data)));
  return 0;
}

bool Vantorelle::getEffectName(char* name) const {
  boundedCopy(name, kEffectName, kVstMaxEffectNameLen);
  return true;
}

bool Vantorelle::getVendorString(char* text) const {
  boundedCopy(text, kVendorName, kVstMaxVendorStrLen);
  return true;
}

bool Vantorelle::getProductString(char* text) const {
  boundedCopy(text, kProductName, kVstMaxProductStrLen);
  return true;
}

int32_t Vantorelle::getVendorVersion() const { return kVendorVersion; }

int32_t Vantorelle::getPlugCategory() const { return kPlugCategEffect; }

// kernelPathNamed compares with strcmp against the known names, so it reads
// the host's text no further than the longest of them and its end.
int32_t Vantorelle::selectKernelPath(const char* name) {
  KernelPath path;
  if (!kernelPathNamed(name, path) || !kernelPathAvailable(path)) return 0;
  reverb_.pinKernelPath(path);
  return 1;
}

int32_t Vantorelle::canDo(const char* text) const {
  return text && capabilitySet_.count(text) ? 1 : -1;
}

void Vantorelle::setSampleRate(float rate) {
  if (std::isfinite(rate) && rate > 0.0f) sampleRate_.store(rate, std::memory_order_relaxed);
}

void Vantorelle::resume() {
  if (canDo("receiveVstMidiEvent") == 1 && host_)
    host_(&effect_, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}

Vantorelle* createEffectInstance(audioMasterCallback host) {
  void* storage = ::operator new(sizeof(Vantorelle), std::nothrow);
  if (!storage) return nullptr;
  std::memset(storage, 0, sizeof(Vantorelle));
  try {
    return new (storage) Vantorelle(host);
  } catch (...) {
    ::operator delete(storage);
    return nullptr;
  }
}

void destroyEffectInstance(Vantorelle* plugin) {
  if (!plugin) return;
  plugin->~Vantorelle();
  ::operator delete(plugin);
}

}  // namespace vantorelle
