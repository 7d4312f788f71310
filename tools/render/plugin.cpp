/*
 * Wraps one plug-in instance and turns method calls into VST 2 dispatcher opcodes or direct calls
 * through the effect's function pointers. The constructor loads, checks and opens the instance;
 * start must then come before process, and stop or the destructor switches it off. Questions from
 * the plug-in go to hostCallback, which answers from the record that start fills in.
 */
#include "tools/render/plugin.h"

#include <cstring>

#include "formats/vst2/kernel_request.h"
#include "tools/render/error.h"

namespace render {
namespace {

// What the host callback reports; one plug-in per process.
struct HostInfo {
  double rate = 44100.0;
  intptr_t block = 512;
};
// At file scope because hostCallback ignores its effect argument. Until the first start, and so
// during effOpen, it holds 44100 and 512.
HostInfo host;

constexpr intptr_t kProcessLevelOffline = 4;  // audioMasterGetCurrentProcessLevel answer

intptr_t VSTCALLBACK hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr,
                                  float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return static_cast<intptr_t>(host.rate);
    case audioMasterGetBlockSize: return host.block;
    case audioMasterGetCurrentProcessLevel: return kProcessLevelOffline;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "vantorelle-render");
      return 1;
    default: return 0;
  }
}

}  // namespace

Plugin::Plugin(const std::string& path) : path_(path) {
  std::string error;
  const vsthost::Library lib = vsthost::loadLibrary(path, error);
  if (!lib.entry()) throw Error("cannot load plug-in " + path + ": " + error);
  effect_ = vsthost::createEffect(lib, hostCallback, error);
  if (!effect_) throw Error("cannot load plug-in " + path + ": " + error);
  // Tested here because process(float**) calls processReplacing without looking at the flag.
  if (!(effect_->flags & effFlagsCanReplacing))
    throw Error("plug-in " + path + " does not offer replacing processing");
  if (effect_->numInputs < 1 || effect_->numOutputs < 1)
    throw Error("plug-in " + path + " has no audio inputs or outputs");
  // Sent last, so a plug-in refused by the checks above is never opened.
  effect_.dispatch(effOpen);
}

Plugin::~Plugin() { stop(); }  // effect_ closes the instance

bool Plugin::selectKernel(const std::string& name) {
  // The request number travels as the index and the name as the pointer; any answer other than 1
  // counts as a refusal.
  return effect_.dispatch(effVendorSpecific, vantorelle::kSelectKernelRequest, 0,
                          const_cast<char*>(name.c_str())) == 1;
}

bool Plugin::canDouble() const { return effect_->flags & effFlagsCanDoubleReplacing; }

std::string Plugin::name(int index) const { return effect_.text(effGetParamName, index); }

std::string Plugin::display(int index) const {
  const std::string label = effect_.text(effGetParamLabel, index);
  const std::string text = effect_.text(effGetParamDisplay, index);
  return label.empty() ? text : text + " " + label;
}

float Plugin::get(int index) const { return effect_->getParameter(effect_.get(), index); }
void Plugin::set(int index, float value) { effect_->setParameter(effect_.get(), index, value); }

bool Plugin::savesChunks() const { return effect_->flags & effFlagsProgramChunks; }

std::vector<uint8_t> Plugin::chunk(bool preset) const {
  if (!savesChunks()) throw Error("plug-in " + path_ + " does not save its state as a chunk");
  void* data = nullptr;
  const intptr_t size = effect_.dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
  if (size <= 0 || !data) throw Error("plug-in " + path_ + " returned no chunk");
  // The memory belongs to the plug-in, so the bytes are copied out before it can reuse or free
  // them.
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

void Plugin::setChunk(std::vector<uint8_t> bytes, bool preset) {
  if (!savesChunks()) throw Error("plug-in " + path_ + " does not load its state from a chunk");
  effect_.dispatch(effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(bytes.size()), bytes.data());
}

std::string Plugin::programName() const { return effect_.text(effGetProgramName); }

void Plugin::setProgramName(const std::string& name) {
  // Zeroed and one byte longer than the limit, because std::string::copy adds no terminator; a
  // longer name is cut.
  char text[kVstMaxProgNameLen + 1] = {};
  name.copy(text, kVstMaxProgNameLen);
  effect_.dispatch(effSetProgramName, 0, 0, text);
}

void Plugin::start(double rate, int block, bool doublePrecision) {
  // Filled before any dispatch, as the plug-in may ask the host for them while handling the calls
  // below. Rate, block size and precision belong to the switched-off state, so a running instance
  // needs stop first.
  host.rate = rate;
  host.block = block;
  effect_.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  effect_.dispatch(effSetBlockSize, 0, block);
  effect_.dispatch(effSetProcessPrecision, 0, doublePrecision ? 1 : 0);
  effect_.dispatch(effMainsChanged, 0, 1);
  effect_.dispatch(effStartProcess);
  running_ = true;
}

void Plugin::stop() {
  if (!running_) return;
  effect_.dispatch(effStopProcess);
  effect_.dispatch(effMainsChanged, 0, 0);
  running_ = false;
}

// Both arrays need one pointer per plug-in channel, and frames must not exceed the block size
// given to start.
void Plugin::process(float** in, float** out, int frames) {
  effect_->processReplacing(effect_.get(), in, out, frames);
}

// Requires canDouble() and a start with doublePrecision; neither is tested here.
void Plugin::process(double** in, double** out, int frames) {
  effect_->processDoubleReplacing(effect_.get(), in, out, frames);
}

}  // namespace render
