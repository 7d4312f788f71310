// lv2host: loads an LV2 plug-in through lilv the way a host does and drives it.
//
//   lv2host info URI                       what a host reads from the bundle
//   lv2host probe URI                      info, then impulse blocks from two instances
//   lv2host run URI SCENARIO OUT [--seed N]
//   lv2host gui URI [--scale S] [--cycles N] [--process]
//                                          the plug-in's UI in a window on the display
//
// The output file is the VST test host's (`testhost compare` compares two).
// Plug-ins are found on the LV2 path (LV2_PATH when set). `run` plays a
// scenario to Vantorelle's ports: `param I V` sets the port whose symbol is
// parameter I's, in port units (a stepped parameter's integer, a continuous
// one's value); what LV2 cannot express is refused (chunks, double blocks,
// a second rate, values outside 0..1), invalid rates are ignored as the VST
// build ignores them, and `mains` deactivates or activates.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "testing/lv2host/lv2host.h"
#include "testing/lv2host/ui_check.h"
#include "testing/scenario/scenario.h"
#if defined(VANTORELLE_GUIKIT)
#include "testing/guikit/guikit.h"
#endif

using namespace lv2host;
namespace sc = vantorelle::scenario;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: lv2host info|probe URI\n"
               "       lv2host run URI SCENARIO OUT [--seed N]\n"
               "       lv2host gui URI [--scale S] [--cycles N] [--process]\n");
  return 2;
}

const char* kindName(PortKind k) {
  switch (k) {
    case PortKind::AudioIn: return "audio in";
    case PortKind::AudioOut: return "audio out";
    case PortKind::ControlIn: return "control in";
    case PortKind::ControlOut: return "control out";
    case PortKind::CvIn: return "cv in";
    case PortKind::CvOut: return "cv out";
    case PortKind::Other: return "other";
  }
  return "?";
}

void printNodes(const char* title, const LilvNodes* nodes) {
  std::printf("%s:", title);
  LILV_FOREACH(nodes, i, nodes) std::printf(" %s", lilv_node_as_string(lilv_nodes_get(nodes, i)));
  std::printf("\n");
}

std::string valueOf(const World& world, const LilvPlugin* plugin, const char* predicate) {
  const Node p(world.uri(predicate));
  LilvNodes* values = lilv_plugin_get_value(plugin, p.get());
  std::string s = values ? lilv_node_as_string(lilv_nodes_get_first(values)) : "-";
  lilv_nodes_free(values);
  return s;
}

void printInfo(const World& world, const LilvPlugin* plugin) {
  const Node name(lilv_plugin_get_name(plugin));
  std::printf("%s\nname \"%s\", class %s, version %s.%s\n",
              lilv_node_as_uri(lilv_plugin_get_uri(plugin)), name ? lilv_node_as_string(name.get()) : "",
              lilv_node_as_string(lilv_plugin_class_get_label(lilv_plugin_get_class(plugin))),
              valueOf(world, plugin, LV2_CORE__minorVersion).c_str(),
              valueOf(world, plugin, LV2_CORE__microVersion).c_str());
  std::printf("binary %s\n", lilv_node_as_uri(lilv_plugin_get_library_uri(plugin)));
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
  printNodes("required features", required);
  printNodes("optional features", optional);
  lilv_nodes_free(required);
  lilv_nodes_free(optional);

  const std::vector<PortInfo> info = ports(world, plugin);
  for (size_t i = 0; i < info.size(); ++i) {
    const PortInfo& p = info[i];
    std::printf("  %2zu %-11s %-14s \"%s\"", i, kindName(p.kind), p.symbol.c_str(), p.name.c_str());
    if (p.kind == PortKind::ControlIn || p.kind == PortKind::ControlOut)
      std::printf(" min %g max %g default %g", p.minimum, p.maximum, p.defaultValue);
    std::printf("%s%s%s\n", p.integer ? " integer" : "", p.toggled ? " toggled" : "",
                p.optional ? " optional" : "");
  }

  const Node presetClass(world.uri("http://lv2plug.in/ns/ext/presets#Preset"));
  const Node label(world.uri("http://www.w3.org/2000/01/rdf-schema#label"));
  LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass.get());
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    lilv_world_load_resource(world.get(), preset);
    LilvNodes* labels = lilv_world_find_nodes(world.get(), preset, label.get(), nullptr);
    std::printf("  preset %s \"%s\"\n", lilv_node_as_uri(preset),
                labels ? lilv_node_as_string(lilv_nodes_get_first(labels)) : "");
    lilv_nodes_free(labels);
  }
  lilv_nodes_free(presets);
}

int info(const std::string& uri) {
  World world;
  const LilvPlugin* plugin = world.plugin(uri);
  if (!plugin) return 1;
  printInfo(world, plugin);
  return 0;
}

// For plug-ins we did not write: the description must read sensibly, an
// instance must take its ports, process an impulse to finite output with
// some energy, and a second fresh instance (the C library's rand started
// afresh for each) must give the same samples.
int probe(const std::string& uri) {
  World world;
  const LilvPlugin* plugin = world.plugin(uri);
  if (!plugin) return 1;
  printInfo(world, plugin);
  int failures = 0;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::printf("FAIL %s\n", what.c_str());
      ++failures;
    }
  };
  const uint32_t frames = 512;
  std::vector<std::vector<float>> outputs[2];
  for (auto& out : outputs) {
    std::srand(1);
    Instance instance(world, plugin, 48000.0, frames);
    if (!instance.ok()) {
      std::printf("FAIL %s\n", instance.error().c_str());
      return 1;
    }
    expect(!instance.audioOutputs().empty(), "audio outputs");
    for (const PortInfo& p : instance.portInfo())
      if (p.kind == PortKind::ControlIn)
        expect(!(p.defaultValue < p.minimum) && !(p.defaultValue > p.maximum),
               "default of " + p.symbol + " within its range");
    instance.activate();
    for (int block = 0; block < 4; ++block) {
      for (uint32_t port : instance.audioInputs()) instance.buffer(port)[0] = block == 0 ? 0.5f : 0.0f;
      instance.run(frames);
      for (uint32_t port : instance.audioOutputs())
        out.emplace_back(instance.buffer(port), instance.buffer(port) + frames);
    }
    instance.deactivate();
  }
  double energy = 0.0;
  bool finite = true;
  for (const auto& channel : outputs[0])
    for (float v : channel) {
      finite = finite && std::isfinite(v);
      energy += static_cast<double>(v) * v;
    }
  expect(finite, "processed blocks are finite");
  expect(energy > 0.0, "an impulse gives some output");
  expect(outputs[0] == outputs[1], "two fresh instances give the same output");
  std::printf("4 blocks of %u frames: output energy %g\nprobe: %d failed\n", frames, energy, failures);
  return failures ? 1 : 0;
}

[[noreturn]] void unfit(const sc::Command& c, const std::string& what) {
  throw sc::failureAt(c, what + " does not fit LV2");
}

// The port value that runs as the VST value v does: a stepped parameter's
// integer, a continuous one's value.
float portValueFor(int32_t index, float v) {
  const vantorelle::ParameterInfo& p = vantorelle::kParameters[index];
  return p.step ? static_cast<float>(p.step(v)) : v;
}

int run(const std::string& uri, const std::string& scenarioPath, const std::string& outPath,
        const char* seedOption) {
  try {
    const std::vector<sc::Command> commands = sc::parseFile(scenarioPath);
    const unsigned seed = sc::seedFor(commands, seedOption);
    const uint32_t maxBlock = static_cast<uint32_t>(sc::largestBlock(commands));

    World world;
    const LilvPlugin* plugin = world.plugin(uri);
    if (!plugin) return 1;
    uint32_t controlPort[vantorelle::kNumParameters];
    for (int32_t i = 0; i < vantorelle::kNumParameters; ++i) {
      const Node symbol(lilv_new_string(world.get(), vantorelle::kParameters[i].symbol));
      const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol.get());
      if (!port) throw std::runtime_error(std::string("no port ") + vantorelle::kParameters[i].symbol);
      controlPort[i] = lilv_port_get_index(plugin, port);
    }

    // The instance is made at the first block, with the rate requested
    // before it (the VST default until then); parameters set before it
    // wait in `pending`.
    std::unique_ptr<Instance> instance;
    float rate = 44100.0f;
    std::vector<std::pair<uint32_t, float>> pending;
    bool active = true;
    sc::Output out;
    auto create = [&]() {
      std::srand(seed);
      instance = std::make_unique<Instance>(world, plugin, rate, maxBlock);
      if (!instance->ok()) throw std::runtime_error(instance->error());
      for (const auto& [port, value] : pending) instance->control(port) = value;
      if (active) instance->activate();
      sc::replaySeeds(seed, out);
    };

    sc::InputGenerator input;
    for (const sc::Command& c : commands) {
      switch (c.op) {
        case sc::Op::Rate: {
          const float r = static_cast<float>(c.value);
          if (!(std::isfinite(r) && r > 0.0f)) break;  // ignored, as the VST build does
          if (instance && r != rate) unfit(c, "a second sample rate");
          rate = r;
          break;
        }
        case sc::Op::Param: {
          if (!vantorelle::isParameterIndex(c.index)) break;  // no such parameter: nothing happens
          const float v = static_cast<float>(c.value);
          if (!(v >= 0.0f && v <= 1.0f)) unfit(c, "a value outside 0..1");
          const float portValue = portValueFor(c.index, v);
          if (instance)
            instance->control(controlPort[c.index]) = portValue;
          else
            pending.emplace_back(controlPort[c.index], portValue);
          break;
        }
        case sc::Op::Chunk:
          unfit(c, "a chunk");
        case sc::Op::Input:
          input.start(c);
          break;
        case sc::Op::Process: {
          if (c.doublePrecision) unfit(c, "a double-precision block");
          if (!active) unfit(c, "a block while switched off");
          if (!instance) create();
          const uint32_t n = c.frames > 0 ? static_cast<uint32_t>(c.frames) : 0;
          const std::vector<uint32_t>& ins = instance->audioInputs();
          const std::vector<uint32_t>& outs = instance->audioOutputs();
          if (ins.size() != 2 || outs.size() != 2) throw std::runtime_error("not a stereo effect");
          input.fill(instance->buffer(ins[0]), instance->buffer(ins[1]), n);
          if (c.inPlace)
            for (int k = 0; k < 2; ++k) instance->connect(outs[k], instance->buffer(ins[k]));
          instance->run(n);
          out.append(instance->buffer(c.inPlace ? ins[0] : outs[0]),
                     instance->buffer(c.inPlace ? ins[1] : outs[1]), n);
          if (c.inPlace) instance->reconnect();
          break;
        }
        case sc::Op::Mains:
          active = c.value != 0.0;
          if (instance) active ? instance->activate() : instance->deactivate();
          break;
        case sc::Op::Seed:
          break;  // applied before creation
      }
    }
    if (!instance) create();
    instance.reset();
    sc::writeOutput(outPath, out);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  if (command == "info" && argc == 3) return info(argv[2]);
  if (command == "probe" && argc == 3) return probe(argv[2]);
  if (command == "run" && argc == 5) return run(argv[2], argv[3], argv[4], nullptr);
  if (command == "run" && argc == 7 && std::strcmp(argv[5], "--seed") == 0)
    return run(argv[2], argv[3], argv[4], argv[6]);
#if defined(VANTORELLE_GUIKIT)
  guikit::EditorOptions options;
  if (command == "gui")
    return guikit::parseEditorOptions(argc - 3, argv + 3, options) ? uiCheck(argv[2], options) : usage();
#endif
  return usage();
}
