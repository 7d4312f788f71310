#pragma once
// VST 3 binary interface: the interface and class IDs, the method order of
// each interface, the structs with their layouts and the constants that a
// host and this plug-in exchange.
//
// What a host does with it:
//   - scanning: loads the module, calls GetPluginFactory and reads the class
//     infos (IPluginFactory, 2 and 3);
//   - inserting: createInstance(processor) -> IComponent, initialize; asks
//     getControllerClassId and creates the controller (IEditController);
//   - showing knobs: getParameterInfo, getParamStringByValue;
//   - saving or loading a project: IComponent::getState / setState, then
//     IEditController::setComponentState with the same bytes;
//   - playing: setupProcessing, setActive(true), setProcessing(true), then
//     IAudioProcessor::process with audio and parameter queues.
//
// Interfaces are classes of pure virtual methods only (no virtual destructor,
// which would shift every slot), in the slot order of the interface; every
// method uses PLUGIN_API. Only what this plug-in and its test hosts use is
// declared here.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define PLUGIN_API __stdcall  // ignored by the compiler on 64-bit Windows
#else
#define PLUGIN_API
#endif

namespace vst3 {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8;
using tresult = int32;
using char16 = char16_t;  // UTF-16 on every platform, never wchar_t
using TChar = char16;
using TUID = char[16];
using FIDString = const char*;
using String128 = TChar[128];
using ParamID = uint32;
using ParamValue = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using SpeakerArrangement = uint64;

// Result codes: COM HRESULTs on Windows, small numbers elsewhere. Compare
// with == kResultOk, never with < 0.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte interface or class ID, written as four 32-bit words. In memory:
// on Windows the COM GUID layout (l1 little-endian, the two halves of l2
// each little-endian, l3 and l4 big-endian), elsewhere all four big-endian.
struct Uid {
  char bytes[16];
};

constexpr char byteOf(uint32 word, int shift) { return static_cast<char>((word >> shift) & 0xFF); }

constexpr Uid makeUidComOrder(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  return {{byteOf(l1, 0), byteOf(l1, 8), byteOf(l1, 16), byteOf(l1, 24),  //
           byteOf(l2, 16), byteOf(l2, 24), byteOf(l2, 0), byteOf(l2, 8),  //
           byteOf(l3, 24), byteOf(l3, 16), byteOf(l3, 8), byteOf(l3, 0),  //
           byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8), byteOf(l4, 0)}};
}

constexpr Uid makeUidBigEndian(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  return {{byteOf(l1, 24), byteOf(l1, 16), byteOf(l1, 8), byteOf(l1, 0),  //
           byteOf(l2, 24), byteOf(l2, 16), byteOf(l2, 8), byteOf(l2, 0),  //
           byteOf(l3, 24), byteOf(l3, 16), byteOf(l3, 8), byteOf(l3, 0),  //
           byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8), byteOf(l4, 0)}};
}

constexpr Uid makeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
#if defined(_WIN32)
  return makeUidComOrder(l1, l2, l3, l4);
#else
  return makeUidBigEndian(l1, l2, l3, l4);
#endif
}

// Compares an ID the host passed (16 raw bytes) with one of ours.
inline bool sameUid(const char* a, const Uid& b) {
  if (!a) return false;
  for (int i = 0; i < 16; ++i)
    if (a[i] != b.bytes[i]) return false;
  return true;
}

// ---- Constants ----------------------------------------------------------

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1u << 0 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum ComponentFlags : uint32 { kDistributable = 1u << 0, kSimpleModeSupported = 1u << 1 };
enum FactoryFlags : int32 { kNoFlags = 0, kClassesDiscardable = 1 << 0, kUnicode = 1 << 4 };
enum ParameterFlags : int32 {
  kCanAutomate = 1 << 0,
  kIsReadOnly = 1 << 1,
  kIsWrapAround = 1 << 2,
  kIsList = 1 << 3,
  kIsHidden = 1 << 4,
  kIsProgramChange = 1 << 15,
  kIsBypass = 1 << 16,
};
enum SeekModes : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr SpeakerArrangement kSpeakerArrEmpty = 0;
inline constexpr SpeakerArrangement kSpeakerArrMono = 1ull << 19;  // not 1
inline constexpr SpeakerArrangement kSpeakerArrStereo = 3;         // L | R

inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char* kVstVersionString = "VST 3.7.14";

// ---- Structs (default layout is the ABI on every target we build) ------

struct PFactoryInfo {
  char vendor[64];
  char url[256];
  char email[128];
  int32 flags;
};

struct PClassInfo {
  TUID cid;
  int32 cardinality;
  char category[32];
  char name[64];
};

struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char category[32];
  char name[64];
  uint32 classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char category[32];
  char16 name[64];
  uint32 classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  uint64 silenceFlags;  // bit n: channel n is all zeros
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

class IParameterChanges;
class IEventList;
struct ProcessContext;  // not read: we ask for none of its fields

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;  // 0 continuous, N: N + 1 discrete values
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

// ---- Interfaces ---------------------------------------------------------

class FUnknown {
 public:
  virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 PLUGIN_API addRef() = 0;
  virtual uint32 PLUGIN_API release() = 0;
  static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

// [main-thread]
class IPluginBase : public FUnknown {
 public:
  virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
  virtual tresult PLUGIN_API terminate() = 0;
  static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// [main-thread] (the host may scan from any one thread at a time)
class IPluginFactory : public FUnknown {
 public:
  virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 PLUGIN_API countClasses() = 0;
  virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
  virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
  static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
  static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
  static constexpr Uid iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// The host's stream for one getState/setState call; not kept. [main-thread]
class IBStream : public FUnknown {
 public:
  // The count pointers may be null; a short count means the stream ended.
  virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult PLUGIN_API tell(int64* pos) = 0;
  static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// [main-thread]
class IComponent : public IPluginBase {
 public:
  virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
  virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
  virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index,
                                        BusInfo& bus) = 0;
  virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index,
                                         TBool state) = 0;
  virtual tresult PLUGIN_API setActive(TBool state) = 0;
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;
  static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// process [audio-thread]; setProcessing [any-thread]; the rest [main-thread],
// while the processor is switched off.
class IAudioProcessor : public FUnknown {
 public:
  virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                               SpeakerArrangement& arr) = 0;
  virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 PLUGIN_API getLatencySamples() = 0;
  virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
  virtual tresult PLUGIN_API process(ProcessData& data) = 0;
  virtual uint32 PLUGIN_API getTailSamples() = 0;
  static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// [main-thread]
class IProcessContextRequirements : public FUnknown {
 public:
  virtual uint32 PLUGIN_API getProcessContextRequirements() = 0;
  static constexpr Uid iid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

// The host's, for edits a controller reports. [main-thread]
class IComponentHandler : public FUnknown {
 public:
  virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
  virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
  virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
  static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IPlugView;

// [main-thread]
class IEditController : public IPluginBase {
 public:
  virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;
  virtual int32 PLUGIN_API getParameterCount() = 0;
  virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                   String128 string) = 0;
  virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                                   ParamValue& valueNormalized) = 0;
  virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
  virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
  static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

// The host's points of one parameter in one process call; valid during the
// call only. [audio-thread]
class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID PLUGIN_API getParameterId() = 0;
  virtual int32 PLUGIN_API getPointCount() = 0;
  virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
  static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

// The host's queues of one process call; valid during the call only.
// [audio-thread]
class IParameterChanges : public FUnknown {
 public:
  virtual int32 PLUGIN_API getParameterCount() = 0;
  virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
  virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
  static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

// The host context handed to initialize. [main-thread]
class IHostApplication : public FUnknown {
 public:
  virtual tresult PLUGIN_API getName(String128 name) = 0;
  virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;
  static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

// ---- The editor --------------------------------------------------------
//
// What a host does with it:
//   - opening: controller->createView("editor"), view->setFrame(frame),
//     optionally setContentScaleFactor, getSize, then attached(parent, type)
//     with the host's window; on Linux the frame also answers IRunLoop, which
//     services our X connection and our timer;
//   - closing: removed(), setFrame(nullptr), release().
// Every call [main-thread].

inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

struct ViewRect {
  int32 left, top, right, bottom;
};

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
  virtual tresult PLUGIN_API removed() = 0;
  virtual tresult PLUGIN_API onWheel(float distance) = 0;
  virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
  virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
  virtual tresult PLUGIN_API onFocus(TBool state) = 0;
  virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
  virtual tresult PLUGIN_API canResize() = 0;
  virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
  static constexpr Uid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

// The host's, given by setFrame.
class IPlugFrame : public FUnknown {
 public:
  virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
  static constexpr Uid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

// On the view: the host's scale of its window (1.5 = 150 %).
class IPlugViewContentScaleSupport : public FUnknown {
 public:
  virtual tresult PLUGIN_API setContentScaleFactor(float factor) = 0;
  static constexpr Uid iid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

// On the view: which parameter lies under a point (hardware controllers).
class IParameterFinder : public FUnknown {
 public:
  virtual tresult PLUGIN_API findParameter(int32 xPos, int32 yPos, ParamID& resultTag) = 0;
  static constexpr Uid iid = makeUid(0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383);
};

// Key codes of onKeyDown (consecutive from 1) and its modifier bits.
enum VirtualKeyCodes : int16 {
  KEY_BACK = 1, KEY_TAB, KEY_CLEAR, KEY_RETURN, KEY_PAUSE, KEY_ESCAPE, KEY_SPACE, KEY_NEXT, KEY_END,
  KEY_HOME, KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_PAGEUP, KEY_PAGEDOWN
};

namespace linux_ui {  // Steinberg::Linux

// Ours, handed to the host's run loop: the host calls them on its UI thread.
class IEventHandler : public FUnknown {
 public:
  virtual void PLUGIN_API onFDIsSet(int fd) = 0;
  static constexpr Uid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown {
 public:
  virtual void PLUGIN_API onTimer() = 0;
  static constexpr Uid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

// The host's, found on its IPlugFrame. It keeps our handlers' pointers
// without a reference: unregister before they go.
class IRunLoop : public FUnknown {
 public:
  virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, int fd) = 0;
  virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
  virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;
  static constexpr Uid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

}  // namespace linux_ui

// ---- Messages between the processor and the controller -----------------
//
// The host connects the two when both answer IConnectionPoint (through its
// own proxies, possibly across processes) and carries messages between
// them; a message is made by the host's IHostApplication::createInstance.
// Every call [main-thread].

class IAttributeList : public FUnknown {
 public:
  using AttrID = const char*;
  virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;
  virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;
  virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;
  virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;
  virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;
  virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
  static constexpr Uid iid = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

class IMessage : public FUnknown {
 public:
  virtual FIDString PLUGIN_API getMessageID() = 0;
  virtual void PLUGIN_API setMessageID(FIDString id) = 0;
  virtual IAttributeList* PLUGIN_API getAttributes() = 0;
  static constexpr Uid iid = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

class IConnectionPoint : public FUnknown {
 public:
  virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;
  virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0;
  virtual tresult PLUGIN_API notify(IMessage* message) = 0;
  static constexpr Uid iid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

// The module's exports (C linkage, undecorated names).
using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
using ModuleEntryProc = bool (*)(void* sharedLibraryHandle);  // Linux
using ModuleExitProc = bool (*)();                            // Linux
using InitDllProc = bool (*)();                               // Windows
using ExitDllProc = bool (*)();                               // Windows

// ---- Layouts ------------------------------------------------------------

#define VST3_OFFSET(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type " layout: " #field)

static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo size");
VST3_OFFSET(PFactoryInfo, url, 64);
VST3_OFFSET(PFactoryInfo, email, 320);
VST3_OFFSET(PFactoryInfo, flags, 448);
static_assert(sizeof(PClassInfo) == 116, "PClassInfo size");
VST3_OFFSET(PClassInfo, cardinality, 16);
VST3_OFFSET(PClassInfo, category, 20);
VST3_OFFSET(PClassInfo, name, 52);
static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2 size");
VST3_OFFSET(PClassInfo2, classFlags, 116);
VST3_OFFSET(PClassInfo2, subCategories, 120);
VST3_OFFSET(PClassInfo2, vendor, 248);
VST3_OFFSET(PClassInfo2, version, 312);
VST3_OFFSET(PClassInfo2, sdkVersion, 376);
static_assert(sizeof(PClassInfoW) == 696, "PClassInfoW size");
VST3_OFFSET(PClassInfoW, name, 52);
VST3_OFFSET(PClassInfoW, classFlags, 180);
VST3_OFFSET(PClassInfoW, subCategories, 184);
VST3_OFFSET(PClassInfoW, vendor, 312);
VST3_OFFSET(PClassInfoW, version, 440);
VST3_OFFSET(PClassInfoW, sdkVersion, 568);
static_assert(sizeof(BusInfo) == 276, "BusInfo size");
VST3_OFFSET(BusInfo, channelCount, 8);
VST3_OFFSET(BusInfo, name, 12);
VST3_OFFSET(BusInfo, busType, 268);
VST3_OFFSET(BusInfo, flags, 272);
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo size");
static_assert(sizeof(ViewRect) == 16, "ViewRect size");
static_assert(sizeof(ParameterInfo) == 792, "ParameterInfo size");
VST3_OFFSET(ParameterInfo, title, 4);
VST3_OFFSET(ParameterInfo, shortTitle, 260);
VST3_OFFSET(ParameterInfo, units, 516);
VST3_OFFSET(ParameterInfo, stepCount, 772);
VST3_OFFSET(ParameterInfo, defaultNormalizedValue, 776);
VST3_OFFSET(ParameterInfo, unitId, 784);
VST3_OFFSET(ParameterInfo, flags, 788);

// The structs with 64-bit members or pointers: one layout for the 64-bit
// targets, one for the 32-bit targets that align doubles and 64-bit
// integers to 8 (Windows, and ARM by its procedure call standard). 32-bit
// x86 Linux aligns them to 4 and is not a target.
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(ProcessSetup) == 24, "ProcessSetup size");
VST3_OFFSET(ProcessSetup, sampleRate, 16);
static_assert(sizeof(AudioBusBuffers) == 24, "AudioBusBuffers size");
VST3_OFFSET(AudioBusBuffers, silenceFlags, 8);
VST3_OFFSET(AudioBusBuffers, channelBuffers32, 16);
static_assert(sizeof(ProcessData) == 80, "ProcessData size");
VST3_OFFSET(ProcessData, inputs, 24);
VST3_OFFSET(ProcessData, outputs, 32);
VST3_OFFSET(ProcessData, inputParameterChanges, 40);
VST3_OFFSET(ProcessData, outputParameterChanges, 48);
VST3_OFFSET(ProcessData, inputEvents, 56);
VST3_OFFSET(ProcessData, outputEvents, 64);
VST3_OFFSET(ProcessData, processContext, 72);
#elif defined(_WIN32) || defined(__ARM_EABI__)
static_assert(sizeof(ProcessSetup) == 24, "ProcessSetup size");
VST3_OFFSET(ProcessSetup, sampleRate, 16);
static_assert(sizeof(AudioBusBuffers) == 24, "AudioBusBuffers size");
VST3_OFFSET(AudioBusBuffers, silenceFlags, 8);
VST3_OFFSET(AudioBusBuffers, channelBuffers32, 16);
static_assert(sizeof(ProcessData) == 48, "ProcessData size");
VST3_OFFSET(ProcessData, inputs, 20);
VST3_OFFSET(ProcessData, outputs, 24);
VST3_OFFSET(ProcessData, inputParameterChanges, 28);
VST3_OFFSET(ProcessData, outputParameterChanges, 32);
VST3_OFFSET(ProcessData, inputEvents, 36);
VST3_OFFSET(ProcessData, outputEvents, 40);
VST3_OFFSET(ProcessData, processContext, 44);
#else
#error "no VST 3 layout for this target"
#endif
VST3_OFFSET(ProcessData, numSamples, 8);
VST3_OFFSET(ProcessData, numOutputs, 16);
#undef VST3_OFFSET

}  // namespace vst3
