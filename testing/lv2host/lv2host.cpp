/*
 * Hosts one LV2 plug-in on lilv: World finds it by URI, ports describes its ports, and Instance
 * instantiates it with those descriptions, allocates memory for the ports and connects them.
 * Buffers, controls and port descriptions share the port index. A caller checks ok(), calls
 * activate(), fills buffers and controls, then calls run(). The plug-in keeps raw pointers into
 * the Instance's members, so that memory must stay in place as long as the plug-in lives.
 */
#include "testing/lv2host/lv2host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>

namespace lv2host {

World::World() : world_(lilv_world_new()) { lilv_world_load_all(world_); }

World::~World() { lilv_world_free(world_); }

const LilvPlugin* World::plugin(const std::string& text) const {
  // Frees the URI node on return. The plug-in returned belongs to the world and must not be used
  // after the World is gone.
  const Node node(uri(text.c_str()));
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node.get());
  if (!p) std::fprintf(stderr, "no LV2 plug-in %s on the LV2 path\n", text.c_str());
  return p;
}

std::vector<PortInfo> ports(const World& world, const LilvPlugin* plugin) {
  const uint32_t n = lilv_plugin_get_num_ports(plugin);
  // lilv writes one float per port into each array, so all three need n elements.
  std::vector<float> minimum(n), maximum(n), defaults(n);
  lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
  const Node input(world.uri(LV2_CORE__InputPort)), output(world.uri(LV2_CORE__OutputPort));
  const Node audio(world.uri(LV2_CORE__AudioPort)), control(world.uri(LV2_CORE__ControlPort));
  const Node cv(world.uri(LV2_CORE__CVPort));
  const Node optional(world.uri(LV2_CORE__connectionOptional));
  const Node integer(world.uri(LV2_CORE__integer)), toggled(world.uri(LV2_CORE__toggled));
  std::vector<PortInfo> result(n);
  for (uint32_t i = 0; i < n; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    PortInfo& info = result[i];
    const bool in = lilv_port_is_a(plugin, port, input.get());
    const bool out = lilv_port_is_a(plugin, port, output.get());
    // A port needs both a direction and a known type; otherwise kind keeps its initial Other, as
    // for an atom port.
    if (lilv_port_is_a(plugin, port, audio.get()) && (in || out))
      info.kind = in ? PortKind::AudioIn : PortKind::AudioOut;
    else if (lilv_port_is_a(plugin, port, control.get()) && (in || out))
      info.kind = in ? PortKind::ControlIn : PortKind::ControlOut;
    else if (lilv_port_is_a(plugin, port, cv.get()) && (in || out))
      info.kind = in ? PortKind::CvIn : PortKind::CvOut;
    info.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    // lilv hands this node to the caller to free, unlike the symbol's node above, which stays with
    // the port.
    const Node name(lilv_port_get_name(plugin, port));
    info.name = name ? lilv_node_as_string(name.get()) : "";
    info.minimum = minimum[i];
    info.maximum = maximum[i];
    info.defaultValue = defaults[i];
    info.optional = lilv_port_has_property(plugin, port, optional.get());
    info.integer = lilv_port_has_property(plugin, port, integer.get());
    info.toggled = lilv_port_has_property(plugin, port, toggled.get());
  }
  return result;
}

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
  auto& uris = *static_cast<std::vector<std::string>*>(handle);
  // URIDs start at 1 because LV2 reserves 0 for "no URID". A URI seen before gets its old number
  // again, so the numbers stay stable as the list grows.
  for (size_t i = 0; i < uris.size(); ++i)
    if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
  uris.emplace_back(uri);
  return static_cast<LV2_URID>(uris.size());
}

// Ends either with every port connected or with a null instance_ and a reason in error_. It does
// not activate the plug-in.
Instance::Instance(const World& world, const LilvPlugin* plugin, double rate, uint32_t maxBlock)
    : ports_(ports(world, plugin)), maxBlock_(static_cast<int32_t>(maxBlock)),
      rate_(static_cast<float>(rate)) {
  map_.handle = &uris_;
  map_.map = mapUri;
  // With an empty map this becomes URID 1, the float type 2 and the first option key 3.
  const LV2_URID intType = mapUri(&uris_, LV2_ATOM__Int);
  const LV2_URID floatType = mapUri(&uris_, LV2_ATOM__Float);
  auto option = [&](const char* key, LV2_URID type, const void* value) {
    // The option stores the address of a member, not its value. One size fits both types, as
    // int32_t and float take four bytes each.
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, mapUri(&uris_, key), sizeof(int32_t), type, value});
  };
  option(LV2_BUF_SIZE__minBlockLength, intType, &minBlock_);
  option(LV2_BUF_SIZE__maxBlockLength, intType, &maxBlock_);
  option(LV2_BUF_SIZE__nominalBlockLength, intType, &maxBlock_);
  option(LV2_PARAMETERS__sampleRate, floatType, &rate_);
  // The zero key and null value end the array; the plug-in gets no count.
  options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
  // options_ must be complete by now: a later push_back could move its storage and leave this
  // pointer dangling. The same holds for features_ before the loop below takes its addresses.
  features_ = {{LV2_URID__map, &map_},
               {LV2_OPTIONS__options, options_.data()},
               {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
  for (const LV2_Feature& f : features_) featureList_.push_back(&f);
  featureList_.push_back(nullptr);

  // Checked before instantiating, since reconnect() gives such ports a null pointer, which LV2
  // allows only for optional ones.
  for (const PortInfo& p : ports_)
    if (p.kind == PortKind::Other && !p.optional) {
      error_ = "port " + p.symbol + " is of a kind this host does not connect";
      return;
    }
  instance_ = lilv_plugin_instantiate(plugin, rate, featureList_.data());
  if (!instance_) {
    error_ = "instantiate returned null";
    return;
  }
  // The binary stays loaded for the life of the process, as in the VST host:
  // unloading it would leave what it holds (a static C++ runtime's emergency
  // pool, for one) unreachable, which the leak checker reports.
  if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(plugin)), nullptr)) {
    // Opens the already loaded library once more just to set RTLD_NODELETE, so lilv's own close no
    // longer unloads it. The handle is not needed.
    dlopen(path, RTLD_NOW | RTLD_NODELETE);
    lilv_free(path);
  }
  // One entry per port, whatever its kind, so a port index works directly in both vectors; entries
  // a kind does not use stay empty or 0.
  buffers_.resize(ports_.size());
  controls_.resize(ports_.size(), 0.0f);
  for (uint32_t i = 0; i < ports_.size(); ++i) {
    const PortInfo& p = ports_[i];
    // Falls back from the default to the minimum to 0: a port with no default and a minimum of 20
    // starts at 20.
    if (p.kind == PortKind::ControlIn)
      controls_[i] = !std::isnan(p.defaultValue) ? p.defaultValue
                     : !std::isnan(p.minimum)    ? p.minimum
                                                 : 0.0f;
    if (p.kind == PortKind::AudioIn || p.kind == PortKind::AudioOut || p.kind == PortKind::CvIn ||
        p.kind == PortKind::CvOut)
      buffers_[i].assign(maxBlock, 0.0f);
    if (p.kind == PortKind::AudioIn) audioIn_.push_back(i);
    if (p.kind == PortKind::AudioOut) audioOut_.push_back(i);
  }
  reconnect();
}

Instance::~Instance() {
  // After a failed construction there is nothing to undo. Otherwise LV2 wants an active instance
  // deactivated before it is freed.
  if (!instance_) return;
  if (active_) lilv_instance_deactivate(instance_);
  lilv_instance_free(instance_);
}

void Instance::activate() {
  // The flag makes repeated calls harmless, as LV2 does not allow activating twice without a
  // deactivate in between.
  if (!active_) lilv_instance_activate(instance_);
  active_ = true;
}

void Instance::deactivate() {
  if (active_) lilv_instance_deactivate(instance_);
  active_ = false;
}

void Instance::connect(uint32_t port, void* data) { lilv_instance_connect_port(instance_, port, data); }

void Instance::reconnect() {
  // Control ports get the address of a single float, audio and CV ports a block of maxBlock
  // samples. Running over all ports undoes every earlier connect().
  for (uint32_t i = 0; i < ports_.size(); ++i) {
    const PortKind k = ports_[i].kind;
    if (k == PortKind::ControlIn || k == PortKind::ControlOut)
      connect(i, &controls_[i]);
    else if (k != PortKind::Other)
      connect(i, buffers_[i].data());
    else
      connect(i, nullptr);
  }
}

// The caller must have called activate() first, as LV2 requires.
void Instance::run(uint32_t n) { lilv_instance_run(instance_, n); }

}  // namespace lv2host
