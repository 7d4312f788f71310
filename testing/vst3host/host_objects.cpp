/*
 * Gives a plug-in the objects a host would hand it, and finds and opens the plug-in's module.
 * State passes through the stream, parameter points travel as queues inside a change list, and
 * edits reach the handler, which keeps one list to look at and another to be drained for the
 * processor. Interface lookups share one helper, except in the message, which offers two
 * interfaces and frees itself. Module::load runs the entry function before it asks for the
 * factory, and the destructor goes the other way: factory first, exit function last.
 */
#include "testing/vst3host/host_objects.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vst3host {

using namespace vst3;

namespace {

// Callers name Interface explicitly, so that their this is converted to the interface pointer
// before it is stored as void*. An unknown id nulls *obj, so the caller is not left with a stale
// pointer.
template <typename Interface>
tresult answer(Interface* self, const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, Interface::iid)) {
    *obj = self;
    self->addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj) {
  return answer<IBStream>(this, iid, obj);
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
  // A seek may have put the position past the end; without this test the unsigned subtraction
  // would wrap to a huge count. Such a read gives 0 bytes and still answers kResultOk, as does any
  // read at the end.
  const size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  const size_t n = static_cast<size_t>(numBytes) < left ? static_cast<size_t>(numBytes) : left;
  if (n) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (failWrites) return kResultFalse;
  if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
  const auto* p = static_cast<const unsigned char*>(buffer);
  // A write after a seek past the end first fills the gap with zeros: with 4 bytes held and the
  // position at 10, writing 2 bytes zeroes bytes 4 to 9 and leaves 12.
  if (position_ > bytes_.size()) bytes_.resize(position_);
  // Bytes inside the stream are overwritten and the rest appended, so one write may do both.
  for (int32 i = 0; i < numBytes; ++i, ++position_) {
    if (position_ < bytes_.size())
      bytes_[position_] = p[i];
    else
      bytes_.push_back(p[i]);
  }
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = mode == kIBSeekSet   ? 0
               : mode == kIBSeekCur ? static_cast<int64>(position_)
               : mode == kIBSeekEnd ? static_cast<int64>(bytes_.size())
                                    : -1;
  // An unknown mode has base -1 and is refused here together with targets before the start. A
  // target past the end is allowed: from the end of 10 bytes, -4 gives 6 and +4 gives 14. A
  // refused seek moves nothing.
  if (base < 0 || base + pos < 0) return kInvalidArgument;
  position_ = static_cast<size_t>(base + pos);
  if (result) *result = static_cast<int64>(position_);
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = static_cast<int64>(position_);
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  return answer<IParamValueQueue>(this, iid, obj);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  sampleOffset = points_[index].offset;
  value = points_[index].value;
  return kResultTrue;
}

// Points stay in the order of the calls, neither sorted nor merged, so whoever fills a queue must
// add rising offsets if the plug-in is to see them that way.
tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  index = getPointCount();
  points_.push_back({sampleOffset, value});
  return kResultTrue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return answer<IParameterChanges>(this, iid, obj);
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  return index >= 0 && index < getParameterCount() ? queues_[index].get() : nullptr;
}

// If newQueue has made several queues for one id, the first is found, and later points go there.
// The queues are held by pointer, so one handed out stays valid while the list grows, until clear.
IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (size_t i = 0; i < queues_.size(); ++i)
    if (queues_[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return queues_[i].get();
    }
  index = getParameterCount();
  return &newQueue(id);
}

void ParameterChanges::add(ParamID id, int32 offset, ParamValue value) {
  int32 index, at;
  addParameterData(id, index)->addPoint(offset, value, at);
}

ParamValueQueue& ParameterChanges::newQueue(ParamID id) {
  queues_.push_back(std::make_unique<ParamValueQueue>(id));
  return *queues_.back();
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
  return answer<IHostApplication>(this, iid, obj);
}

tresult PLUGIN_API HostApplication::getName(String128 name) {
  const std::u16string text = u"vst3host";
  // The loop runs one step past the text to write the terminating zero: 8 characters, 9 elements
  // written.
  for (size_t i = 0; i <= text.size(); ++i) name[i] = i < text.size() ? text[i] : 0;
  return kResultOk;
}

// The message starts with one reference, which belongs to the caller; its last release deletes it.
tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // Messages only, as the SDK's hosts make them.
  if (!sameUid(cid, IMessage::iid) || !sameUid(iid, IMessage::iid)) return kResultFalse;
  *obj = static_cast<IMessage*>(new HostMessage);
  return kResultOk;
}

// The message has two interface bases at different addresses, so each id needs its own cast.
// FUnknown is answered with the IMessage side, whichever side was asked, so that the object keeps
// one identity.
tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IMessage::iid))
    *obj = static_cast<IMessage*>(this);
  else if (sameUid(iid, IAttributeList::iid))
    *obj = static_cast<IAttributeList*>(this);
  else {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 PLUGIN_API HostMessage::release() {
  // The count is copied because the member is gone after the delete.
  const uint32 left = --references_;
  if (left == 0) delete this;
  return left;
}

// Integers share the list of doubles, so they come back exact up to 2^53, and getInt cuts off the
// fraction of a value set as a float: 2.7 reads as 2.
tresult PLUGIN_API HostMessage::setInt(AttrID id, int64 value) { return setFloat(id, static_cast<double>(value)); }

tresult PLUGIN_API HostMessage::getInt(AttrID id, int64& value) {
  double v = 0;
  const tresult r = getFloat(id, v);
  if (r == kResultOk) value = static_cast<int64>(v);
  return r;
}

tresult PLUGIN_API HostMessage::setFloat(AttrID id, double value) {
  if (!id) return kInvalidArgument;
  // The stored id is a std::string, so ids match by content and not by pointer. A repeated set
  // replaces the value, which keeps one entry per id.
  for (auto& entry : values_)
    if (entry.first == id) {
      entry.second = value;
      return kResultOk;
    }
  values_.emplace_back(id, value);
  return kResultOk;
}

tresult PLUGIN_API HostMessage::getFloat(AttrID id, double& value) {
  if (!id) return kInvalidArgument;
  for (const auto& entry : values_)
    if (entry.first == id) {
      value = entry.second;
      return kResultOk;
    }
  return kResultFalse;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
  return answer<IComponentHandler>(this, iid, obj);
}

// Begin and end go only to edits_, a performed value to both lists. They are emptied separately:
// clearEdits takes nothing from the processor, and takeChanges leaves the record whole.
void ComponentHandler::record(const Edit& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  edits_.push_back(e);
  if (e.kind == 'p') changes_.push_back(e);
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
  record({'b', id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
  record({'p', id, value});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
  record({'e', id, 0.0});
  return kResultOk;
}

std::vector<Edit> ComponentHandler::edits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return edits_;
}

void ComponentHandler::clearEdits() {
  std::lock_guard<std::mutex> lock(mutex_);
  edits_.clear();
}

std::vector<Edit> ComponentHandler::takeChanges() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Edit> taken;
  // The swap empties changes_ without copying the entries, so the lock is held only briefly and
  // each change is handed out once.
  taken.swap(changes_);
  return taken;
}

const char* bundleArchitecture() {
#if defined(_WIN32) && defined(_WIN64)
  // _WIN32 is defined for 64-bit builds too, so the pair must be tested first.
  return "x86_64-win";
#elif defined(_WIN32)
  return "x86-win";
#elif defined(__x86_64__)
  return "x86_64-linux";
#elif defined(__aarch64__)
  return "aarch64-linux";
#elif defined(__arm__)
  return "armv7l-linux";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64-linux";
#else
#error "no bundle folder for this architecture"
#endif
}

std::string modulePath(const std::string& bundleOrModule) {
  std::string bundle = bundleOrModule;
  while (bundle.size() > 1 && (bundle.back() == '/' || bundle.back() == '\\')) bundle.pop_back();
  struct stat info;
  if (stat(nativePath(bundle).c_str(), &info) != 0 || !(info.st_mode & S_IFDIR)) return bundle;
  const size_t slash = bundle.find_last_of("/\\");
  std::string stem = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
  // Only the last extension goes: out/A.b.vst3/ on 64-bit x86 Linux gives
  // out/A.b.vst3/Contents/x86_64-linux/A.b.so. The trailing slash had to go first, or the stem
  // would be empty.
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
#if defined(_WIN32)
  const char* extension = ".vst3";
#else
  const char* extension = ".so";
#endif
  return bundle + "/Contents/" + bundleArchitecture() + "/" + stem + extension;
}

bool Module::load(const std::string& bundleOrModule, std::string& error) {
  const std::string path = modulePath(bundleOrModule);
  const hostkit::Binary binary = hostkit::loadBinary(path, error);
  if (!binary) return false;
  GetFactoryProc getFactory = nullptr;
#if defined(_WIN32)
  auto entry = reinterpret_cast<InitDllProc>(binary.symbol("InitDll"));
  exit_ = reinterpret_cast<ExitDllProc>(binary.symbol("ExitDll"));
  // InitDll may be missing on Windows, but if it is there it must answer true. On Linux both entry
  // and exit are required.
  if (entry && !entry()) {
    error = path + ": InitDll answered false";
    return false;
  }
#else
  auto entry = reinterpret_cast<ModuleEntryProc>(binary.symbol("ModuleEntry"));
  exit_ = reinterpret_cast<ModuleExitProc>(binary.symbol("ModuleExit"));
  if (!entry || !exit_) {
    error = path + " does not export ModuleEntry and ModuleExit";
    return false;
  }
  if (!entry(binary.handle)) {
    error = path + ": ModuleEntry answered false";
    return false;
  }
#endif
  getFactory = reinterpret_cast<GetFactoryProc>(binary.symbol("GetPluginFactory"));
  if (!getFactory) {
    error = path + " does not export GetPluginFactory under its plain name";
    return false;
  }
  factory_ = getFactory();
  if (!factory_) {
    error = path + ": GetPluginFactory returned null";
    return false;
  }
  return true;
}

Module::~Module() {
  // The release runs code inside the module, so it has to come before the exit function. A module
  // that never loaded has both pointers null and skips both.
  if (factory_) factory_->release();
  if (exit_) exit_();
}

IPluginFactory2* Module::factory2() const {
  void* obj = nullptr;
  if (!factory_ || factory_->queryInterface(IPluginFactory2::iid.bytes, &obj) != kResultOk)
    return nullptr;
  return static_cast<IPluginFactory2*>(obj);
}

IPluginFactory3* Module::factory3() const {
  void* obj = nullptr;
  if (!factory_ || factory_->queryInterface(IPluginFactory3::iid.bytes, &obj) != kResultOk)
    return nullptr;
  return static_cast<IPluginFactory3*>(obj);
}

// Stops at max even without a terminating zero. Units beyond ASCII become '?', so a surrogate pair
// shows as two.
std::string utf8(const char16* text, size_t max) {
  std::string out;
  for (size_t i = 0; i < max && text[i] != 0; ++i)
    out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

std::u16string utf16(const std::string& text) {
  std::u16string out;
  // Each byte becomes one unit, so only ASCII text is carried over faithfully. The unsigned type
  // matters: a signed 0xE9 would widen to 0xFFE9.
  for (unsigned char c : text) out += static_cast<char16>(c);
  return out;
}

std::string uidHex(const char* uid) {
  auto b = [uid](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(uid[i])); };
#if defined(_WIN32)
  // On Windows the first 8 bytes lie in COM's GUID order, one little-endian 32-bit word and two
  // 16-bit ones: 01 02 03 04 05 06 07 08 reads as 04030201 06050807. Elsewhere the same bytes read
  // straight through, as 01020304 05060708.
  const uint32_t l1 = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
  const uint32_t l2 = (b(4) | b(5) << 8) << 16 | (b(6) | b(7) << 8);
#else
  const uint32_t l1 = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  const uint32_t l2 = b(4) << 24 | b(5) << 16 | b(6) << 8 | b(7);
#endif
  const uint32_t l3 = b(8) << 24 | b(9) << 16 | b(10) << 8 | b(11);
  const uint32_t l4 = b(12) << 24 | b(13) << 16 | b(14) << 8 | b(15);
  char text[33];
  std::snprintf(text, sizeof text, "%08X%08X%08X%08X", l1, l2, l3, l4);
  return text;
}

}  // namespace vst3host
