// A host written against the SDK's own declarations: it loads the module,
// reaches every interface by the SDK's IDs and calls through the SDK's
// vtables, and hands the plug-in host objects (stream, parameter changes)
// built on the SDK's classes. What our declarations got wrong (an ID's
// bytes, a slot, a calling convention, a layout) fails here.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "testing/vst3-sdk-check/facts.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace sdkcheck {
namespace {

// Shared by all the checks in this file and returned by driveWithSdkDeclarations(). It is never
// reset, so a second drive in one process would add to it.
int failures = 0;
// Points at the caller's counter. expect() writes through it without a test, so it must be set
// before the first check.
int* checkCount = nullptr;

void expect(bool ok, const std::string& what) {
  ++*checkCount;
  if (!ok) {
    ++failures;
    std::printf("FAIL (SDK declarations) %s\n", what.c_str());
  }
}

// The size is taken from the type, because an array parameter is really a pointer and sizeof(a)
// would give the pointer's size instead of 16.
bool same(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// An in-memory stream the test keeps on its stack. Copying one copies both the bytes and the read
// position.
class Stream : public IBStream {
 public:
  std::vector<unsigned char> bytes;
  // The position for read(), seek() and tell(). write() appends to the end and leaves it alone, so
  // a stream that was just written, or a copy of it, reads from the beginning without a seek.
  size_t at = 0;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (same(iid, FUnknown_iid) || same(iid, IBStream_iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The test owns the object, so no count is kept: a release by the plug-in must not destroy
  // something that lives on the stack.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override {
    // A read near the end is cut short and still returns kResultOk; the caller learns of it from
    // got. With 9 bytes stored, a request for 28 delivers 9.
    const size_t k = std::min(static_cast<size_t>(n), bytes.size() - at);
    std::memcpy(buffer, bytes.data() + at, k);
    at += k;
    if (got) *got = static_cast<int32>(k);
    return kResultOk;
  }
  tresult PLUGIN_API write(void* buffer, int32 n, int32* written) override {
    const auto* p = static_cast<const unsigned char*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
    if (written) *written = n;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
    // The new position counts from the start, from the current position or from the end, depending
    // on the mode.
    at = static_cast<size_t>(mode == kIBSeekSet ? pos : mode == kIBSeekCur ? at + pos : bytes.size() + pos);
    if (result) *result = static_cast<int64>(at);
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override {
    *pos = static_cast<int64>(at);
    return kResultOk;
  }
};

// A queue holding exactly one point for one parameter, which is all the offset test needs.
class Queue : public IParamValueQueue {
 public:
  Queue(ParamID id, int32 offset, ParamValue value) : id_(id), offset_(offset), value_(value) {}
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  ParamID PLUGIN_API getParameterId() override { return id_; }
  int32 PLUGIN_API getPointCount() override { return 1; }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
    // Index 0 is the only point, in agreement with getPointCount().
    if (index != 0) return kResultFalse;
    offset = offset_;
    value = value_;
    return kResultTrue;
  }
  // The queue only feeds input to the plug-in, so points from the plug-in are refused.
  tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

 private:
  ParamID id_;
  int32 offset_;
  ParamValue value_;
};

class Changes : public IParameterChanges {
 public:
  // Held by value, and getParameterData() hands out pointers into this vector. The list must be
  // complete before it goes to process(), since adding a queue could move the others.
  std::vector<Queue> queues;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 i) override { return &queues.at(i); }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
};

struct Loaded {
  IPluginFactory* factory = nullptr;
};

std::string modulePath(std::string path) {
#if defined(_WIN32)
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // a Unix path under wine
#endif
  struct stat info;
  // A path that is no folder, or does not exist, comes back unchanged: the caller may name the
  // module file directly, and a wrong path fails later in the loader.
  if (stat(path.c_str(), &info) != 0 || !(info.st_mode & S_IFDIR)) return path;
#if defined(_WIN32) && defined(_WIN64)
  // The 64-bit case has to be tested first, because _WIN32 is also defined in 64-bit builds.
  return path + "/Contents/x86_64-win/Vantorelle.vst3";
#elif defined(_WIN32)
  return path + "/Contents/x86-win/Vantorelle.vst3";
#elif defined(__aarch64__)
  return path + "/Contents/aarch64-linux/Vantorelle.so";
#elif defined(__arm__)
  return path + "/Contents/armv7l-linux/Vantorelle.so";
#elif defined(__riscv) && __riscv_xlen == 64
  return path + "/Contents/riscv64-linux/Vantorelle.so";
#elif defined(__x86_64__)
  return path + "/Contents/x86_64-linux/Vantorelle.so";
#else
#error "no bundle folder for this architecture"
#endif
}

IPluginFactory* load(const std::string& bundle) {
  using GetFactory = IPluginFactory*(PLUGIN_API*)();
  const std::string path = modulePath(bundle);
#if defined(_WIN32)
  HMODULE m = LoadLibraryA(path.c_str());
  if (!m) return nullptr;
  // On Windows the InitDll export is optional, so a module without it goes on to the factory. When
  // present it is called before the factory is requested.
  auto init = reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(m, "InitDll")));
  if (init) init();
  auto get = reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(m, "GetPluginFactory")));
#else
  // RTLD_NOW resolves the module's symbols right away, so a missing one fails the load instead of
  // a later call.
  void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m) return nullptr;
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(m, "ModuleEntry"));
  // On Linux, unlike Windows, the entry function is required. It gets the module handle and must
  // agree before the factory may be requested.
  if (!entry || !entry(m)) return nullptr;
  auto get = reinterpret_cast<GetFactory>(dlsym(m, "GetPluginFactory"));
#endif
  return get ? get() : nullptr;
}

// Owns the three interfaces of one plug-in instance. The pointers start as null and the destructor
// skips null ones, so open() may give up at any step and leave the cleanup to it.
struct Instance {
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  ~Instance() {
    // The processor is a second interface of the component, so it is only released. The
    // terminate() calls belong to the controller and the component, each before its own last
    // release.
    if (processor) processor->release();
    if (controller) controller->terminate(), controller->release();
    if (component) component->terminate(), component->release();
  }
};

bool open(IPluginFactory* factory, const TUID cid, Instance& in) {
  void* obj = nullptr;
  if (factory->createInstance(cid, IComponent_iid, &obj) != kResultOk) return false;
  // Each pointer is stored as soon as it is obtained, so that the destructor releases it even if
  // the next step fails.
  in.component = static_cast<IComponent*>(obj);
  if (in.component->initialize(nullptr) != kResultOk) return false;
  if (in.component->queryInterface(IAudioProcessor_iid, &obj) != kResultOk) return false;
  in.processor = static_cast<IAudioProcessor*>(obj);
  // The host does not assume the controller's class: the component names it, and the same factory
  // then creates it.
  TUID controllerId;
  if (in.component->getControllerClassId(controllerId) != kResultOk ||
      factory->createInstance(controllerId, IEditController_iid, &obj) != kResultOk)
    return false;
  in.controller = static_cast<IEditController*>(obj);
  if (in.controller->initialize(nullptr) != kResultOk) return false;
  // Blocks of up to 512 frames are announced; the longest one processed below has 300.
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  SpeakerArrangement stereo = SpeakerArr::kStereo, stereoOut = SpeakerArr::kStereo;
  // The order of the && chain is the order of the calls: bus layout and setup while inactive, then
  // activation, then processing. The first refusal stops the rest.
  return in.processor->setBusArrangements(&stereo, 1, &stereoOut, 1) == kResultTrue &&
         in.processor->setupProcessing(setup) == kResultOk && in.component->setActive(true) == kResultOk &&
         in.processor->setProcessing(true) == kResultOk;
}

tresult process(Instance& in, float* l, float* r, int32 n, IParameterChanges* changes) {
  float* channels[2] = {l, r};
  AudioBusBuffers bus{};
  bus.numChannels = 2;
  bus.channelBuffers32 = channels;
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = n;
  data.numInputs = data.numOutputs = 1;
  // One bus serves as input and output, so the block is processed in place and l and r hold the
  // result afterwards.
  data.inputs = data.outputs = &bus;
  data.inputParameterChanges = changes;
  return in.processor->process(data);
}

std::string text(IEditController* c, ParamID id, ParamValue v) {
  String128 s{};
  c->getParamStringByValue(id, v, s);
  std::string out;
  // Stops at the terminator or after 128 units. Each unit is narrowed to one char, which is enough
  // for the plain ASCII digits expected here.
  for (int i = 0; i < 128 && s[i]; ++i) out += static_cast<char>(s[i]);
  return out;
}

}  // namespace

int driveWithSdkDeclarations(const std::string& bundle, int& checks) {
  checkCount = &checks;
  IPluginFactory* factory = load(bundle);
  expect(factory != nullptr, "loading " + bundle);
  // Without a factory nothing else can be asked, so the drive ends with the one failure counted.
  if (!factory) return failures;
  void* obj = nullptr;
  expect(factory->queryInterface(IPluginFactory3_iid, &obj) == kResultOk, "IPluginFactory3");
  auto* f3 = static_cast<IPluginFactory3*>(obj);
  PClassInfo2 info2{};
  PClassInfoW infoW{};
  expect(f3 && f3->getClassInfo2(0, &info2) == kResultOk &&
             std::string(info2.subCategories) == "Fx|Reverb" && std::string(info2.category) == kVstAudioEffectClass,
         "getClassInfo2");
  expect(f3 && f3->getClassInfoUnicode(0, &infoW) == kResultOk && infoW.name[0] == 'V', "getClassInfoUnicode");
  PFactoryInfo factoryInfo{};
  expect(factory->getFactoryInfo(&factoryInfo) == kResultOk && factoryInfo.flags == PFactoryInfo::kUnicode,
         "getFactoryInfo");

  // The generator is seeded with the same number before each creation, so that both instances
  // start alike. The sample-by-sample comparison of a and b further down depends on this.
  std::srand(4);
  Instance a;
  expect(open(factory, info2.cid, a), "creating and switching on a processor and its controller");
  std::srand(4);
  Instance b;
  expect(open(factory, info2.cid, b), "a second instance");
  // open() fills the controller pointer late, so a null one means that this instance never got as
  // far as processing.
  if (!a.controller || !b.controller) return failures;
  obj = nullptr;
  expect(a.component->queryInterface(IProcessContextRequirements_iid, &obj) == kResultOk && obj &&
             static_cast<IProcessContextRequirements*>(obj)->getProcessContextRequirements() == 0,
         "IProcessContextRequirements");
  if (obj) static_cast<FUnknown*>(obj)->release();
  BusInfo bus{};
  // One character is enough to tell the two buses apart: index 7 of "Stereo Out" is the O.
  expect(a.component->getBusInfo(kAudio, kOutput, 0, bus) == kResultOk && bus.channelCount == 2 &&
             bus.flags == BusInfo::kDefaultActive && bus.name[7] == 'O',
         "getBusInfo");
  expect(a.processor->canProcessSampleSize(kSample64) == kResultTrue, "canProcessSampleSize");
  expect(a.processor->getLatencySamples() == 0 && a.processor->getTailSamples() > 0, "latency and tail");

  ParameterInfo p{};
  // The default is a float widened to double. Comparing with the double 0.65 would fail, because
  // 0.65f widens to a slightly smaller number.
  expect(a.controller->getParameterCount() == 7 && a.controller->getParameterInfo(0, p) == kResultOk &&
             p.stepCount == 9 && p.defaultNormalizedValue == static_cast<double>(0.65f) &&
             p.flags == ParameterInfo::kCanAutomate && p.title[0] == 'R',
         "getParameterInfo");
  // The nearest float to 0.7 is about 0.69999999, and the expected text cuts it after six decimals
  // instead of rounding, hence 0.699999.
  expect(text(a.controller, 4, 0.5) == "1024" && text(a.controller, 5, 0.7) == "0.699999",
         "getParamStringByValue");
  TChar typed[] = {'7', 0};
  ParamValue v = 0;
  expect(a.controller->getParamValueByString(0, typed, v) == kResultOk && text(a.controller, 0, v) == "7",
         "getParamValueByString");
  expect(a.controller->normalizedParamToPlain(0, 1.0) == 9.0 && a.controller->getParamNormalized(5) == 0.5,
         "plain values and getParamNormalized");

  // A point at offset 100 in our parameter changes, against a block split there.
  std::vector<float> l(300), r(300);
  for (int i = 0; i < 300; ++i) l[i] = std::sin(i * 0.1f), r[i] = std::cos(i * 0.07f);
  std::vector<float> l2 = l, r2 = r;
  Changes atOffset, atStart;
  // The same change of parameter 5 to 1.0, once at offset 100 of a 300-frame block and once at the
  // start of a block that begins at frame 100.
  atOffset.queues.emplace_back(5, 100, 1.0);
  atStart.queues.emplace_back(5, 0, 1.0);
  expect(process(a, l.data(), r.data(), 300, &atOffset) == kResultOk, "process with a point inside");
  process(b, l2.data(), r2.data(), 100, nullptr);
  process(b, l2.data() + 100, r2.data() + 100, 200, &atStart);
  // Exact equality is asked for, so the change must take effect at precisely frame 100 and
  // splitting a block must not alter a single sample.
  expect(l == l2 && r == r2, "a point at offset 100 equals a block split there");
  ProcessData flush{};
  expect(a.processor->process(flush) == kResultOk, "a call with no buffers");

  Stream saved;
  expect(a.component->getState(&saved) == kResultOk && saved.bytes.size() == 28, "getState: 28 bytes");
  float dryWet;
  // The state is seven four-byte floats, so parameter 5 starts at byte 5 * 4 = 20.
  std::memcpy(&dryWet, saved.bytes.data() + 20, 4);
  expect(dryWet == 1.0f, "the point's value is in the state");
  // Each reader gets its own copy, because reading moves a stream's position and a second reader
  // would find the first one's copy used up.
  Stream forController = saved, forComponent = saved;
  expect(b.controller->setComponentState(&forController) == kResultOk &&
             b.controller->getParamNormalized(5) == 1.0,
         "setComponentState");
  expect(b.component->setState(&forComponent) == kResultOk, "setState");
  Stream junk;
  // Starts with the tag of a VST 2.4 bank but announces a body of one byte, so recognizing the tag
  // alone must not be enough to accept it.
  junk.bytes = {'C', 'c', 'n', 'K', 0, 0, 0, 1, 'x'};
  expect(b.component->setState(&junk) == kResultFalse, "setState refuses foreign bytes");
  // Undoes the last two steps of open() in reverse. Termination and release follow when the two
  // instances leave scope.
  for (Instance* in : {&a, &b}) {
    in->processor->setProcessing(false);
    in->component->setActive(false);
  }
  if (f3) f3->release();
  return failures;
}

}  // namespace sdkcheck
