/*
 * Opens a CLAP entry, checks its version, calls init and fetches the factory, all in the
 * constructor, then makes instances from that factory. A step that fails returns with factory_
 * still null, which is what ok() reports, so check ok() before create or createFirst: both call
 * through factory_ without testing it.
 */
#include "testing/claphost/session.h"

namespace claphost {

Session::Session(const std::string& path) : path_(path) {
  entry_ = loadEntry(path, error_);
  if (!entry_) return;
  if (!clapVersionIsCompatible(entry_->clap_version)) {
    error_ = "incompatible CLAP version " + std::to_string(entry_->clap_version.major) + "." +
             std::to_string(entry_->clap_version.minor);
    return;
  }
  const std::string native = nativePath(path);
  if (!entry_->init || !entry_->init(native.c_str())) {
    error_ = "init failed";
    return;
  }
  // Set only once init has succeeded, so the destructor calls deinit for an initialised entry,
  // even one that gave no factory.
  initialised_ = true;
  factory_ = static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!factory_) error_ = "no plug-in factory";
}

Session::~Session() {
  if (initialised_) entry_->deinit();
}

std::unique_ptr<Instance> Session::create(const char* id) {
  const clap_plugin* plugin = factory_->create_plugin(factory_, host.get(), id);
  if (!plugin) {
    error_ = std::string("create_plugin failed for ") + (id ? id : "(null)");
    return nullptr;
  }
  auto instance = std::make_unique<Instance>(plugin);
  if (!instance->init()) {
    error_ = "plugin init failed";
    return nullptr;
  }
  return instance;
}

std::unique_ptr<Instance> Session::createFirst() {
  const clap_plugin_descriptor* d =
      factory_->get_plugin_count(factory_) ? factory_->get_plugin_descriptor(factory_, 0) : nullptr;
  if (!d) {
    error_ = "the factory has no plug-in";
    return nullptr;
  }
  return create(d->id);
}

}  // namespace claphost
