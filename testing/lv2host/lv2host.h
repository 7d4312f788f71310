#pragma once
// A small LV2 host on lilv: finds a plug-in the way hosts do (the LV2 path,
// LV2_PATH when set), offers the features plug-ins commonly require (URID
// map, options with the block lengths and the rate, bounded block length),
// and connects every port it knows to a buffer of its own.
#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lv2host {

class World {
 public:
  World();  // loads everything on the LV2 path
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  LilvWorld* get() const { return world_; }
  // Null, with a message on stderr, when no plug-in has that URI.
  const LilvPlugin* plugin(const std::string& uri) const;
  LilvNode* uri(const char* text) const { return lilv_new_uri(world_, text); }

 private:
  LilvWorld* world_;
};

// Node ownership for lilv's "caller frees" results.
struct NodeFree {
  void operator()(LilvNode* n) const { lilv_node_free(n); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

// The URID map of a host: `handle` is a std::vector<std::string> of the
// URIs mapped so far, URID i + 1 for the i-th.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);

enum class PortKind { AudioIn, AudioOut, ControlIn, ControlOut, CvIn, CvOut, Other };

struct PortInfo {
  PortKind kind = PortKind::Other;
  std::string symbol, name;
  float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;  // NaN where not given
  bool optional = false;   // lv2:connectionOptional
  bool integer = false;    // lv2:integer
  bool toggled = false;    // lv2:toggled
};
std::vector<PortInfo> ports(const World& world, const LilvPlugin* plugin);

// One instance with a buffer for every audio, CV and control port (controls
// at their defaults). Ports of other kinds stay unconnected; instantiate
// fails when one of them is not optional.
class Instance {
 public:
  Instance(const World& world, const LilvPlugin* plugin, double rate, uint32_t maxBlock);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool ok() const { return instance_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::vector<PortInfo>& portInfo() const { return ports_; }

  void activate();
  void deactivate();
  bool active() const { return active_; }

  // Indices of the audio ports, in port order.
  const std::vector<uint32_t>& audioInputs() const { return audioIn_; }
  const std::vector<uint32_t>& audioOutputs() const { return audioOut_; }
  float* buffer(uint32_t port) { return buffers_[port].data(); }
  float& control(uint32_t port) { return controls_[port]; }
  // Connects a port to memory of the caller's (an audio output to an
  // input's buffer, for in-place processing); reconnect() restores ours.
  void connect(uint32_t port, void* data);
  void reconnect();
  // Runs n frames (at most maxBlock) with the buffers as they are.
  void run(uint32_t n);

 private:
  LilvInstance* instance_ = nullptr;
  std::string error_;
  std::vector<PortInfo> ports_;
  std::vector<std::vector<float>> buffers_;
  std::vector<float> controls_;
  std::vector<uint32_t> audioIn_, audioOut_;
  bool active_ = false;

  // Features: URID map and options (their data must outlive the instance).
  std::vector<std::string> uris_;
  LV2_URID_Map map_{};
  int32_t minBlock_ = 1, maxBlock_ = 0;
  float rate_ = 0.0f;
  std::vector<LV2_Options_Option> options_;
  std::vector<LV2_Feature> features_;
  std::vector<const LV2_Feature*> featureList_;
};

}  // namespace lv2host
