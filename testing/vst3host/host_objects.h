#pragma once
// The host's side of the VST 3 interface, shared by our test hosts, the
// tests and the fuzz targets: a memory stream, parameter change lists, the
// host application object, a component handler, and loading a module from
// a bundle. Host objects live on the caller's stack or heap; their addRef
// and release count but never delete.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/vst3/abi.h"
#include "testing/hostkit/hostkit.h"

namespace vst3host {

// IBStream over a byte vector. limit caps what a read may return (a host
// handing out a stream that ends early); failWrites makes write refuse.
class MemoryStream final : public vst3::IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 PLUGIN_API addRef() override { return ++references_; }
  vst3::uint32 PLUGIN_API release() override { return --references_; }
  vst3::tresult PLUGIN_API read(void* buffer, vst3::int32 numBytes,
                                vst3::int32* numBytesRead) override;
  vst3::tresult PLUGIN_API write(void* buffer, vst3::int32 numBytes,
                                 vst3::int32* numBytesWritten) override;
  vst3::tresult PLUGIN_API seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult PLUGIN_API tell(vst3::int64* pos) override;

  const std::vector<unsigned char>& bytes() const { return bytes_; }
  size_t position() const { return position_; }
  void rewind() { position_ = 0; }
  bool failWrites = false;

 private:
  std::vector<unsigned char> bytes_;
  size_t position_ = 0;
  std::atomic<vst3::uint32> references_{1};
};

class ParamValueQueue final : public vst3::IParamValueQueue {
 public:
  explicit ParamValueQueue(vst3::ParamID id) : id_(id) {}
  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 PLUGIN_API addRef() override { return 1; }
  vst3::uint32 PLUGIN_API release() override { return 1; }
  vst3::ParamID PLUGIN_API getParameterId() override { return id_; }
  vst3::int32 PLUGIN_API getPointCount() override { return static_cast<vst3::int32>(points_.size()); }
  vst3::tresult PLUGIN_API getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                                    vst3::ParamValue& value) override;
  vst3::tresult PLUGIN_API addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                                    vst3::int32& index) override;

 private:
  struct Point {
    vst3::int32 offset;
    vst3::ParamValue value;
  };
  vst3::ParamID id_;
  std::vector<Point> points_;
};

// Queues in the order they were added (a second queue for one id is allowed,
// to play a host that gets this wrong).
class ParameterChanges final : public vst3::IParameterChanges {
 public:
  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 PLUGIN_API addRef() override { return 1; }
  vst3::uint32 PLUGIN_API release() override { return 1; }
  vst3::int32 PLUGIN_API getParameterCount() override {
    return static_cast<vst3::int32>(queues_.size());
  }
  vst3::IParamValueQueue* PLUGIN_API getParameterData(vst3::int32 index) override;
  vst3::IParamValueQueue* PLUGIN_API addParameterData(const vst3::ParamID& id,
                                                      vst3::int32& index) override;

  // The queue for id (the first one, made if missing), and a point in it.
  void add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);
  ParamValueQueue& newQueue(vst3::ParamID id);  // always a new one
  bool empty() const { return queues_.empty(); }
  void clear() { queues_.clear(); }

 private:
  std::vector<std::unique_ptr<ParamValueQueue>> queues_;
};

class HostApplication final : public vst3::IHostApplication {
 public:
  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 PLUGIN_API addRef() override { return 1; }
  vst3::uint32 PLUGIN_API release() override { return 1; }
  vst3::tresult PLUGIN_API getName(vst3::String128 name) override;
  vst3::tresult PLUGIN_API createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;
};

// A message the host makes for the plug-in (createInstance), with its
// attributes (floats and integers only). Deleted at its last release.
class HostMessage final : public vst3::IMessage, public vst3::IAttributeList {
 public:
  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 PLUGIN_API addRef() override { return ++references_; }
  vst3::uint32 PLUGIN_API release() override;
  vst3::FIDString PLUGIN_API getMessageID() override { return id_.c_str(); }
  void PLUGIN_API setMessageID(vst3::FIDString id) override { id_ = id ? id : ""; }
  vst3::IAttributeList* PLUGIN_API getAttributes() override { return this; }
  vst3::tresult PLUGIN_API setInt(AttrID id, vst3::int64 value) override;
  vst3::tresult PLUGIN_API getInt(AttrID id, vst3::int64& value) override;
  vst3::tresult PLUGIN_API setFloat(AttrID id, double value) override;
  vst3::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
  vst3::tresult PLUGIN_API setString(AttrID, const vst3::TChar*) override { return vst3::kResultFalse; }
  vst3::tresult PLUGIN_API getString(AttrID, vst3::TChar*, vst3::uint32) override { return vst3::kResultFalse; }
  vst3::tresult PLUGIN_API setBinary(AttrID, const void*, vst3::uint32) override { return vst3::kResultFalse; }
  vst3::tresult PLUGIN_API getBinary(AttrID, const void*&, vst3::uint32&) override { return vst3::kResultFalse; }

 private:
  std::atomic<vst3::uint32> references_{1};
  std::string id_;
  std::vector<std::pair<std::string, double>> values_;
};

// The user's edits as a host hears them. [main-thread] for the calls; the
// edits may be taken by the processing thread (takeChanges).
struct Edit {
  char kind;  // 'b' begin, 'p' perform, 'e' end
  vst3::ParamID id;
  vst3::ParamValue value;
};

// Records edits; counts references so tests can see them released.
class ComponentHandler final : public vst3::IComponentHandler {
 public:
  vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 PLUGIN_API addRef() override { return ++references; }
  vst3::uint32 PLUGIN_API release() override { return --references; }
  vst3::tresult PLUGIN_API beginEdit(vst3::ParamID id) override;
  vst3::tresult PLUGIN_API performEdit(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult PLUGIN_API endEdit(vst3::ParamID id) override;
  std::vector<Edit> edits() const;  // since the last clearEdits
  void clearEdits();
  // The performed values not yet taken, in order (for the processor).
  std::vector<Edit> takeChanges();
  vst3::tresult PLUGIN_API restartComponent(vst3::int32 flags) override {
    restarts.push_back(flags);
    return vst3::kResultOk;
  }
  std::atomic<vst3::uint32> references{1};
  std::vector<vst3::int32> restarts;

 private:
  void record(const Edit& e);
  mutable std::mutex mutex_;
  std::vector<Edit> edits_, changes_;
};

// The architecture folder of this host's build inside a bundle.
const char* bundleArchitecture();

// Where the module of a bundle for this host's architecture lies:
// BUNDLE/Contents/<arch>/<stem>.so (Linux) or <stem>.vst3 (Windows). A path
// that is not a folder is taken as the module itself.
std::string modulePath(const std::string& bundleOrModule);

using hostkit::nativePath;

// A loaded module: entry function called, factory taken. The exit function
// and the factory's release run when it goes away; the binary itself stays
// loaded for the life of the process.
class Module {
 public:
  bool load(const std::string& bundleOrModule, std::string& error);
  ~Module();
  vst3::IPluginFactory* factory() const { return factory_; }
  // The factory queried for version 2 or 3 (null if it has none); a
  // reference the caller releases.
  vst3::IPluginFactory2* factory2() const;
  vst3::IPluginFactory3* factory3() const;

 private:
  vst3::IPluginFactory* factory_ = nullptr;
  bool (*exit_)() = nullptr;
};

// The symbolic sample size of a host sample type, and a bus pointed at
// channels of that type.
template <typename Sample>
constexpr vst3::int32 sampleSizeOf() {
  return sizeof(Sample) == sizeof(float) ? vst3::kSample32 : vst3::kSample64;
}
template <typename Sample>
void setChannels(vst3::AudioBusBuffers& bus, Sample* const* channels) {
  if constexpr (sizeof(Sample) == sizeof(float))
    bus.channelBuffers32 = const_cast<float**>(channels);
  else
    bus.channelBuffers64 = const_cast<double**>(channels);
}

// Text helpers.
std::string utf8(const vst3::char16* text, size_t max);
std::u16string utf16(const std::string& text);
std::string uidHex(const char* uid);  // the 32 hex digits of the four words

}  // namespace vst3host
