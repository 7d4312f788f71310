/*
 * Tells the host which classes the module offers and creates them on request. One constant table
 * holds both rows: countClasses() gives its length, the info calls take an index into it, and
 * createInstance() goes by class ID instead. The three info calls write the same rows into
 * different structures, clearing each one first so that no field is left unset. The factory itself
 * is a static object that no release can destroy.
 */
#include "formats/vst3/factory.h"

#include <cstring>
#include <new>

#include "core/identity.h"
#include "core/version.h"
#include "formats/vst3/controller.h"
#include "formats/vst3/identity.h"
#include "formats/vst3/parameters.h"
#include "formats/vst3/processor.h"

namespace vantorelle::vst3shell {

using namespace vst3;

namespace {

// One row of the class list. The cid is a reference, so it must name an object that lives as long
// as the table, as the inline constants in identity.h do.
struct ClassText {
  const Uid& cid;
  const char* category;
  const char* name;
  uint32 classFlags;
  const char* subCategories;
};

// The processor and controller never talk to each other directly: all data
// flows through the host, so the processor may run in another process.
const ClassText kClasses[] = {
    {kProcessorUid, kVstAudioEffectClass, kEffectName, kDistributable, kSubCategories},
    {kControllerUid, kVstComponentControllerClass, kControllerName, 0, ""},
};
constexpr int32 kClassCount = static_cast<int32>(sizeof kClasses / sizeof kClasses[0]);

// A template because the three info structures are separate types that share these field names. A
// category too long for its field is cut and still ends in a zero.
template <typename Info>
void fillCommon(const ClassText& c, Info& info) {
  std::memcpy(info.cid, c.cid.bytes, sizeof info.cid);
  info.cardinality = kManyInstances;
  copyToField(c.category, info.category, sizeof info.category);
}

class Factory final : public IPluginFactory3 {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginFactory::iid) ||
        sameUid(iid, IPluginFactory2::iid) || sameUid(iid, IPluginFactory3::iid)) {
      *obj = static_cast<IPluginFactory3*>(this);
      // No addRef on success, unlike in a counted object: the count is fixed at 1 and nothing is
      // ever deleted.
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    if (!info) return kInvalidArgument;
    *info = {};
    copyToField(kVendorName, info->vendor, sizeof info->vendor);
    copyToField(kVendorUrl, info->url, sizeof info->url);
    copyToField(kVendorEmail, info->email, sizeof info->email);
    info->flags = kUnicode;
    return kResultOk;
  }

  int32 PLUGIN_API countClasses() override { return kClassCount; }

  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    if (!info || index < 0 || index >= kClassCount) return kInvalidArgument;
    *info = {};
    fillCommon(kClasses[index], *info);
    copyToField(kClasses[index].name, info->name, sizeof info->name);
    return kResultOk;
  }

  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
    if (!info || index < 0 || index >= kClassCount) return kInvalidArgument;
    const ClassText& c = kClasses[index];
    *info = {};
    fillCommon(c, *info);
    copyToField(c.name, info->name, sizeof info->name);
    info->classFlags = c.classFlags;
    copyToField(c.subCategories, info->subCategories, sizeof info->subCategories);
    copyToField(kVendorName, info->vendor, sizeof info->vendor);
    copyToField(kVersionString, info->version, sizeof info->version);
    copyToField(kVstVersionString, info->sdkVersion, sizeof info->sdkVersion);
    return kResultOk;
  }

  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
    if (!info || index < 0 || index >= kClassCount) return kInvalidArgument;
    const ClassText& c = kClasses[index];
    *info = {};
    fillCommon(c, *info);
    // The sizes here count UTF-16 units, not bytes: sizeof on a field of 64 units would give 128
    // and let the zero fill run past its end.
    copyToUtf16(c.name, info->name, 64);
    info->classFlags = c.classFlags;
    copyToField(c.subCategories, info->subCategories, sizeof info->subCategories);
    copyToUtf16(kVendorName, info->vendor, 64);
    copyToUtf16(kVersionString, info->version, 64);
    copyToUtf16(kVstVersionString, info->sdkVersion, 64);
    return kResultOk;
  }

  // [main-thread] A new object, queried for iid; the creation's reference is
  // dropped, so the host owns the one it receives.
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    FUnknown* object = nullptr;
    // A failed nothrow allocation gives null, but a constructor can still throw; both ways end in
    // kOutOfMemory, since no exception may cross into the host.
    try {
      if (sameUid(cid, kProcessorUid))
        object = static_cast<IComponent*>(new (std::nothrow) Processor());
      else if (sameUid(cid, kControllerUid))
        object = static_cast<IEditController*>(new (std::nothrow) Controller());
      else
        return kNoInterface;
    } catch (...) {
      return kOutOfMemory;
    }
    if (!object) return kOutOfMemory;
    // If the new object does not offer iid, the release below drops its only reference, so a
    // failed call leaves no object behind.
    const tresult result = object->queryInterface(iid, obj);
    object->release();
    return result;
  }

  tresult PLUGIN_API setHostContext(FUnknown* /*context*/) override { return kResultOk; }
};

}  // namespace

IPluginFactory3* pluginFactory() {
  // Built on the first call; C++ makes this initialisation thread-safe, so several threads may
  // arrive at once.
  static Factory factory;
  return &factory;
}

}  // namespace vantorelle::vst3shell
