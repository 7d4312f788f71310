/*
 * Presents the reverb engine as a VST 2 effect. Parameter values are kept as atomics that
 * setParameter and setChunk write; each processing call with samples to handle gathers them into
 * one ParameterValues and passes it to the engine with the current sample rate. No lock is taken,
 * so a block may see some values from before a change and some from after. getChunk and setChunk
 * save and restore the same values as little-endian floats in index order. createEffectInstance
 * builds the object and turns failure into null.
 */
#include "plugin/vantorelle.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vantorelle {
namespace {

// One generator seed from the C library's rand: 2^32 - r for the first
// non-zero r drawn (r * (2^32 - 1) modulo 2^32), starting from state 1.
uint32_t drawSeed() {
  // Starting at 1, below 16386, forces a first draw. A draw of 5 gives 4294967291 and ends the
  // loop; a draw of 0 gives 0 and repeats it.
  uint32_t state = 1;
  while (state < 16386) state = static_cast<uint32_t>(std::rand()) * 0xFFFFFFFFu;
  return state;
}

// Shifting makes the byte order independent of the machine: 1.0f has the bits 0x3F800000 and is
// stored as 00 00 80 3F.
void storeLittleEndian(unsigned char* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float loadLittleEndian(const unsigned char* in) {
  uint32_t bits = 0;
  // The cast comes before the shift because a byte promotes to int, where 0x80 shifted by 24 would
  // not fit.
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// The engine's seeds are drawn in the braced initialiser, which evaluates
// left to right: rngL first, then rngR.
Vantorelle::Vantorelle(audioMasterCallback host)
    : AudioEffectX(host, 0, kNumParameters), reverb_{drawSeed(), drawSeed()} {
  for (const ParameterInfo& p : kParameters)
    values_[p.index].store(p.defaultValue, std::memory_order_relaxed);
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

ParameterValues Vantorelle::parameterValues() const {
  auto load = [this](ParameterIndex i) { return values_[i].load(std::memory_order_relaxed); };
  ParameterValues p;
  p.rt60 = load(kParamRT60);
  p.furnish = load(kParamFurnish);
  p.solidWall = load(kParamSolidWall);
  p.reflectWall = load(kParamReflectWall);
  p.predelay = load(kParamPredelay);
  p.dryWet = load(kParamDryWet);
  p.distance = load(kParamDistance);
  return p;
}

void Vantorelle::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
  // Returning before the channel pointers are read means an empty or negative block needs no
  // buffers and leaves the engine's memory alone.
  if (sampleFrames <= 0) return;
  reverb_.processReplacing(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames,
                           parameterValues(), getSampleRate());
}

void Vantorelle::processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) {
  if (sampleFrames <= 0) return;
  reverb_.processDoubleReplacing(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames,
                                 parameterValues(), getSampleRate());
}

void Vantorelle::setParameter(int32_t index, float value) {
  // The value is stored as given, without the limits setChunk applies, so code reading values_
  // must expect values outside 0..1 and NaN.
  if (inRange(index)) values_[index].store(value, std::memory_order_relaxed);
}

float Vantorelle::getParameter(int32_t index) {
  return inRange(index) ? values_[index].load(std::memory_order_relaxed) : 0.0f;
}

void Vantorelle::getParameterName(int32_t index, char* text) {
  if (inRange(index)) vst_strncpy(text, kParameters[index].name, kVstMaxParamStrLen);
}

void Vantorelle::getParameterLabel(int32_t index, char* label) {
  if (inRange(index)) vst_strncpy(label, "", kVstMaxParamStrLen);
}

void Vantorelle::getParameterDisplay(int32_t index, char* text) {
  if (!inRange(index)) return;
  const float value = values_[index].load(std::memory_order_relaxed);
  // Parameters with a step function show the integer it yields; the others show the raw value.
  if (kParameters[index].step)
    int2string(kParameters[index].step(value), text, kVstMaxParamStrLen);
  else
    float2string(value, text, kVstMaxParamStrLen);
}

void Vantorelle::setProgramName(char* name) { vst_strncpy(programName_, name, kVstMaxProgNameLen); }

void Vantorelle::getProgramName(char* name) { vst_strncpy(name, programName_, kVstMaxProgNameLen); }

int32_t Vantorelle::getChunk(void** data, bool /*isPreset*/) {
  // The plug-in owns this buffer. The pointer handed out stays valid until the next getChunk call
  // or the plug-in's destruction, and a failed allocation gives null and size 0.
  chunk_.reset(new (std::nothrow) unsigned char[kChunkSize]());
  *data = chunk_.get();
  if (!chunk_) return 0;
  for (int32_t i = 0; i < kNumParameters; ++i)
    storeLittleEndian(&chunk_[4 * i], values_[i].load(std::memory_order_relaxed));
  return kChunkSize;
}

int32_t Vantorelle::setChunk(void* data, int32_t byteSize, bool /*isPreset*/) {
  // A chunk that is too short changes nothing; bytes beyond kChunkSize are ignored.
  if (!data || byteSize < kChunkSize) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (int32_t i = 0; i < kNumParameters; ++i) {
    float value = loadLittleEndian(bytes + 4 * i);
    // Plain comparisons: a NaN passes both and -0.0 stays -0.0.
    if (value < 0.0f)
      value = 0.0f;
    else if (value > 1.0f)
      value = 1.0f;
    values_[i].store(value, std::memory_order_relaxed);
  }
  // The answer is 0 for accepted and refused chunks alike, so it does not tell the caller which
  // happened.
  return 0;
}

bool Vantorelle::getEffectName(char* name) {
  vst_strncpy(name, "Vantorelle", kVstMaxEffectNameLen);
  return true;
}

bool Vantorelle::getVendorString(char* text) {
  vst_strncpy(text, "fenwhistle", kVstMaxVendorStrLen);
  return true;
}

bool Vantorelle::getProductString(char* text) {
  vst_strncpy(text, "fenwhistle Vantorelle", kVstMaxProductStrLen);
  return true;
}

// The null test must come first, since the lookup reads text as a string.
int32_t Vantorelle::canDo(char* text) { return text && capabilitySet_.count(text) ? 1 : -1; }

AudioEffect* createEffectInstance(audioMasterCallback host) {
  void* storage = ::operator new(sizeof(Vantorelle), std::nothrow);
  if (!storage) return nullptr;
  // Zeroing has to precede construction; afterwards it would wipe the finished object.
  std::memset(storage, 0, sizeof(Vantorelle));
  try {
    // Placement new does not free storage when the constructor throws, so the handler does, and no
    // exception reaches the caller.
    return new (storage) Vantorelle(host);
  } catch (...) {
    ::operator delete(storage);
    return nullptr;
  }
}

}  // namespace vantorelle
