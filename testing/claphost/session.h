#pragma once
// One loaded .clap file as a host holds it: the entry initialised, the plug-in
// factory, and instances created from it. deinit runs when the session ends.
#include <memory>
#include <string>

#include "testing/claphost/claphost.h"

namespace claphost {

class Session {
 public:
  // Loads, checks the entry's version, calls init and gets the factory;
  // ok() false and error() set when any of it fails.
  explicit Session(const std::string& path);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return factory_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  const clap_plugin_entry* entry() const { return entry_; }
  const clap_plugin_factory* factory() const { return factory_; }

  // create_plugin with this session's host, then init; null on failure.
  std::unique_ptr<Instance> create(const char* id);
  std::unique_ptr<Instance> createFirst();  // the factory's first plug-in
  Host host;

 private:
  std::string path_, error_;
  const clap_plugin_entry* entry_ = nullptr;
  const clap_plugin_factory* factory_ = nullptr;
  bool initialised_ = false;
};

}  // namespace claphost
