// Reads the LV2 presets of Vantorelle the way an LV2 host does, through lilv
// (on LV2_PATH): the presets listed for the plug-in, each loaded as a state
// and its port values mapped to the engine's parameter values by the LV2
// shell's own mapping. Prints one line per preset in the form of
// `vantorelle-presets values`: the name, then the bit patterns of the seven
// values the engine runs. Fails on a preset whose URI is not the plug-in's
// preset prefix with the name, or whose ports are not the seven controls,
// each once.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "formats/lv2/ports.h"

using namespace vantorelle;

namespace {

std::vector<std::string> uris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
  for (size_t i = 0; i < uris.size(); ++i)
    if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
  uris.push_back(uri);
  return static_cast<LV2_URID>(uris.size());
}

struct PortValues {
  float value[kNumParameters] = {};
  int count[kNumParameters] = {};
  std::string problem;
};

void setValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
  auto& v = *static_cast<PortValues*>(data);
  float f = 0.0f;
  if (type == mapUri(nullptr, LV2_ATOM__Float) && size == 4)
    std::memcpy(&f, value, 4);
  else if (type == mapUri(nullptr, LV2_ATOM__Double) && size == 8) {
    double d;
    std::memcpy(&d, value, 8);
    f = static_cast<float>(d);
  } else if (type == mapUri(nullptr, LV2_ATOM__Int) && size == 4) {
    int32_t i;
    std::memcpy(&i, value, 4);
    f = static_cast<float>(i);
  } else {
    v.problem = std::string("port ") + symbol + " has a value of an unknown type";
    return;
  }
  for (int32_t k = 0; k < kNumParameters; ++k)
    if (std::strcmp(symbol, kParameters[k].symbol) == 0) {
      v.value[k] = f;
      ++v.count[k];
      return;
    }
  v.problem = std::string("unknown port ") + symbol;
}

std::string expectedUri(const std::string& name) {
  std::string uri = lv2::kPresetUriPrefix;
  for (char c : name) uri += c == ' ' ? '-' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return uri;
}

}  // namespace

int main() {
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  LilvNode* uri = lilv_new_uri(world, lv2::kPluginUri);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  if (!plugin) {
    std::fprintf(stderr, "%s is not on the LV2 path\n", lv2::kPluginUri);
    return 1;
  }
  LV2_URID_Map map{nullptr, mapUri};
  LilvNode* presetClass = lilv_new_uri(world, "http://lv2plug.in/ns/ext/presets#Preset");
  LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
  int status = 0, listed = 0;
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    ++listed;
    lilv_world_load_resource(world, preset);
    LilvNodes* labels = lilv_world_find_nodes(world, preset, label, nullptr);
    const std::string name = labels ? lilv_node_as_string(lilv_nodes_get_first(labels)) : "";
    lilv_nodes_free(labels);
    const std::string presetUri = lilv_node_as_uri(preset);
    LilvState* state = lilv_state_new_from_world(world, &map, preset);
    PortValues v;
    if (!state) v.problem = "cannot be loaded";
    else lilv_state_emit_port_values(state, setValue, &v);
    for (int32_t k = 0; k < kNumParameters && v.problem.empty(); ++k)
      if (v.count[k] != 1) v.problem = std::string("port ") + kParameters[k].symbol + " set " +
                                       std::to_string(v.count[k]) + " times";
    if (presetUri != expectedUri(name)) v.problem = "its URI is not " + expectedUri(name);
    if (!v.problem.empty()) {
      std::fprintf(stderr, "preset %s (\"%s\"): %s\n", presetUri.c_str(), name.c_str(), v.problem.c_str());
      status = 1;
    }
    std::printf("%s", name.c_str());
    for (int32_t k = 0; k < kNumParameters; ++k) {
      const float f = lv2::parameterFromPort(k, &v.value[k]);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      std::printf(" 0x%08x", bits);
    }
    std::printf("\n");
    if (state) lilv_state_free(state);
  }
  if (!listed) {
    std::fprintf(stderr, "no presets listed for %s\n", lv2::kPluginUri);
    status = 1;
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  lilv_node_free(uri);
  lilv_world_free(world);
  return status;
}
