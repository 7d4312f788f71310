#pragma once
// The CLAP plug-in linked into the test, reached through clap_entry exactly
// as a host reaches the file's export.
#include <cstdlib>
#include <memory>

#include "formats/clap/abi.h"
#include "testing/claphost/claphost.h"

extern "C" const clap_plugin_entry clap_entry;

namespace vantorelle::clap_testing {

inline const clap_plugin_factory* factory() {
  return static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// srand(seed) right before creation, so that a reference engine built with
// the seeds drawn after the same srand starts identically.
inline std::unique_ptr<claphost::Instance> create(claphost::Host& host, unsigned seed = 1) {
  std::srand(seed);
  const clap_plugin* p = factory()->create_plugin(factory(), host.get(), "com.fenwhistle.vantorelle");
  if (!p) return nullptr;
  auto instance = std::make_unique<claphost::Instance>(p);
  return instance->init() ? std::move(instance) : nullptr;
}

}  // namespace vantorelle::clap_testing
