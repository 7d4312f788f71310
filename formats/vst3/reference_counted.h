#pragma once
// The reference counting of FUnknown for our objects: a new object holds one
// reference, and the release of the last deletes it. One class implements
// addRef and release for every interface the object derives from (each
// interface's FUnknown slots are overridden by the same two functions).
// [any-thread]: the count is atomic.
#include <atomic>

#include "formats/vst3/abi.h"

namespace vantorelle::vst3shell {

template <typename Object, typename... Interfaces>
class ReferenceCounted : public Interfaces... {
 public:
  vst3::uint32 PLUGIN_API addRef() override { return ++references_; }
  vst3::uint32 PLUGIN_API release() override {
    const vst3::uint32 left = --references_;
    if (left == 0) delete static_cast<Object*>(this);
    return left;
  }

 protected:
  ReferenceCounted() = default;
  ~ReferenceCounted() = default;  // through release() only

 private:
  std::atomic<vst3::uint32> references_{1};
};

}  // namespace vantorelle::vst3shell
