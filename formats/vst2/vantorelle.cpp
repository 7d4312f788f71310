#include "formats/vst2/vantorelle.h"

#include <cstring>
#include <new>

#include "core/seeds.h"

namespace vantorelle {
// The engine's seeds are drawn in the braced initialiser, which evaluates
// left to right: rngL first, then rngR.
Vantorelle::Vantorelle(audioMasterCallback host)
    : AudioEffectX(host, 0, kNumParameters), reverb_{drawSeed(), drawSeed()} {
  for (const ParameterInfo& p : kParameters) values_.set(p.index, p.defaultValue);
  capabilitySet_.insert("plugAsChannelInsert");
  capabilitySet_.insert("plugAsSend");
  capabilitySet_.insert("x2in2out");
  setNumInputs(2);
  setNumOutputs(2);
  setUniqueID(kUniqueID);
  canProcessReplacing(true);
  canDoubleReplacing(true);
  programsAreChunks(true);
  vst_strncpy(programName_, "Default", kVstMaxProgNameLen);
}

Vantorelle::~Vantorelle() = default;

ParameterValues Vantorelle::parameterValues() const { return values_.snapshot(); }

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

void Vantorelle::setParameter(int32_t index, float value) { values_.set(index, value); }

float Vantorelle::getParameter(int32_t index) { return values_.get(index); }

void Vantorelle::getParameterName(int32_t index, char* text) {
  if (isParameterIndex(index)) vst_strncpy(text, kParameters[index].name, kVstMaxParamStrLen);
}

void Vantorelle::getParameterLabel(int32_t index, char* label) {
  if (isParameterIndex(index)) vst_strncpy(label, "", kVstMaxParamStrLen);
}

void Vantorelle::getParameterDisplay(int32_t index, char* text) {
  if (!isParameterIndex(index)) return;
  static_assert(kDisplayLength == kVstMaxParamStrLen);
  char display[kDisplayLength + 1];
  formatParameterDisplay(index, values_.get(index), display);
  vst_strncpy(text, display, kVstMaxParamStrLen);
}

void Vantorelle::setProgramName(char* name) { vst_strncpy(programName_, name, kVstMaxProgNameLen); }

void Vantorelle::getProgramName(char* name) { vst_strncpy(name, programName_, kVstMaxProgNameLen); }

int32_t Vantorelle::getChunk(void** data, bool /*isPreset*/) {
  chunk_.reset(new (std::nothrow) unsigned char[kChunkSize]());
  *data = chunk_.get();
  if (!chunk_) return 0;
  encodeChunk(values_.snapshot(), *reinterpret_cast<unsigned char(*)[kChunkSize]>(chunk_.get()));
  return kChunkSize;
}

int32_t Vantorelle::setChunk(void* data, int32_t byteSize, bool /*isPreset*/) {
  if (!data || byteSize < kChunkSize) return 0;
  values_.assign(decodeChunk(*static_cast<const unsigned char(*)[kChunkSize]>(data)));
  return 0;
}

bool Vantorelle::getEffectName(char* name) {
  vst_strncpy(name, kEffectName, kVstMaxEffectNameLen);
  return true;
}

bool Vantorelle::getVendorString(char* text) {
  vst_strncpy(text, kVendorName, kVstMaxVendorStrLen);
  return true;
}

bool Vantorelle::getProductString(char* text) {
  vst_strncpy(text, kProductName, kVstMaxProductStrLen);
  return true;
}

int32_t Vantorelle::canDo(char* text) { return text && capabilitySet_.count(text) ? 1 : -1; }

AudioEffect* createEffectInstance(audioMasterCallback host) {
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

}  // namespace vantorelle
