// The built bundle as hosts read it, through lilv: the plug-in, its class,
// features and version, and every port with its range and default.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <string>

#include "core/parameter_table.h"
#include "core/version.h"

using namespace vantorelle;

namespace {

// Loads every LV2 bundle on the search path into one lilv world and checks what a host would read
// about this plug-in there. The suite set-up finds the plug-in by its URI once, and the tests then
// only query that shared result, so they can run in any order. Identity, features and version are
// compared with fixed values or project constants. The port test walks the ports by index and ties
// each control to its row in the parameter table, so the bundle's text and the compiled table
// cannot drift apart unnoticed.
class Bundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = lilv_world_new();
    lilv_world_load_all(world_);  // LV2_PATH: this tree's lv2/ and the system's specifications
    LilvNode* uri = lilv_new_uri(world_, "urn:fenwhistle:vantorelle");
    // Gives null when no loaded bundle has this URI. Each test therefore asserts plugin_ first,
    // which ends that test before lilv is handed a null plug-in.
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
  }
  static void TearDownTestSuite() { lilv_world_free(world_); }

  // Returns the first value as text, or an empty string if the predicate has none, so a missing
  // entry shows up as a failed comparison. The text is copied into s before the nodes that own it
  // are freed.
  static std::string value(const char* predicate) {
    LilvNode* p = lilv_new_uri(world_, predicate);
    LilvNodes* values = lilv_plugin_get_value(plugin_, p);
    std::string s = values ? lilv_node_as_string(lilv_nodes_get_first(values)) : "";
    lilv_nodes_free(values);
    lilv_node_free(p);
    return s;
  }
  // Asks about port classes and port properties alike, so one helper serves both AudioPort, a
  // class, and integer, a property.
  static bool portIs(const LilvPort* port, const char* uri) {
    LilvNode* n = lilv_new_uri(world_, uri);
    const bool is = lilv_port_is_a(plugin_, port, n) || lilv_port_has_property(plugin_, port, n);
    lilv_node_free(n);
    return is;
  }

  static LilvWorld* world_;
  // Belongs to world_: it is not freed separately and is invalid once the world is.
  static const LilvPlugin* plugin_;
};
LilvWorld* Bundle::world_ = nullptr;
const LilvPlugin* Bundle::plugin_ = nullptr;

TEST_F(Bundle, ThePluginIsAReverbFromThisTree) {
  ASSERT_NE(plugin_, nullptr);
  EXPECT_TRUE(lilv_plugin_verify(plugin_));
  const std::string bundle = std::string("file://") + VANTORELLE_LV2_BUNDLE + "/";
  EXPECT_EQ(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin_)), bundle);
  EXPECT_EQ(lilv_node_as_uri(lilv_plugin_get_library_uri(plugin_)), bundle + "Vantorelle.so");
  EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin_))),
               LV2_CORE__ReverbPlugin);
  // The name and author nodes are the caller's to free, unlike the bundle, library and class URIs
  // above, which are borrowed.
  LilvNode* name = lilv_plugin_get_name(plugin_);
  EXPECT_STREQ(lilv_node_as_string(name), "Vantorelle");
  lilv_node_free(name);
  LilvNode* author = lilv_plugin_get_author_name(plugin_);
  ASSERT_NE(author, nullptr);
  EXPECT_STREQ(lilv_node_as_string(author), "fenwhistle");
  lilv_node_free(author);
  EXPECT_FALSE(lilv_plugin_has_latency(plugin_));
}

// Real-time capable, in-place processing allowed, nothing required of the host.
TEST_F(Bundle, DeclaresHardRealTimeAndRequiresNothing) {
  ASSERT_NE(plugin_, nullptr);
  LilvNodes* required = lilv_plugin_get_required_features(plugin_);
  EXPECT_EQ(lilv_nodes_size(required), 0u);
  lilv_nodes_free(required);
  LilvNode* hardRT = lilv_new_uri(world_, LV2_CORE__hardRTCapable);
  LilvNode* inPlaceBroken = lilv_new_uri(world_, LV2_CORE__inPlaceBroken);
  // Counts optional features as well as required ones, so this can hold while the required list is
  // empty.
  EXPECT_TRUE(lilv_plugin_has_feature(plugin_, hardRT));
  EXPECT_FALSE(lilv_plugin_has_feature(plugin_, inPlaceBroken));
  lilv_node_free(hardRT);
  lilv_node_free(inPlaceBroken);
}

// Version a.b.c is LV2 minor 2 (100 a + b), micro 2 c: even numbers, which
// LV2 reads as a release, and a minor version above 0 (0 marks experiments).
TEST_F(Bundle, VersionIsTheProjectsAsAnLv2Release) {
  ASSERT_NE(plugin_, nullptr);
  // Compared as text, since value() returns strings: 1.2.3 would need minor "204" and micro "6".
  EXPECT_EQ(value(LV2_CORE__minorVersion), std::to_string(2 * (100 * kVersionMajor + kVersionMinor)));
  EXPECT_EQ(value(LV2_CORE__microVersion), std::to_string(2 * kVersionMicro));
}

TEST_F(Bundle, PortsInOrderWithTheVstDisplaysRangesAndDefaults) {
  ASSERT_NE(plugin_, nullptr);
  struct Expected {
    const char* symbol;
    const char* type;  // the port class besides input/output
    bool input;
    float minimum, maximum, defaultValue;
    bool integer;
  };
  // Rows stand in port index order, the number by which a host connects a port. NAN marks the
  // audio ports as having no range; it is never compared.
  const Expected expected[] = {
      {"inL", LV2_CORE__AudioPort, true, NAN, NAN, NAN, false},
      {"inR", LV2_CORE__AudioPort, true, NAN, NAN, NAN, false},
      {"outL", LV2_CORE__AudioPort, false, NAN, NAN, NAN, false},
      {"outR", LV2_CORE__AudioPort, false, NAN, NAN, NAN, false},
      {"rt60", LV2_CORE__ControlPort, true, 0, 9, 6, true},
      {"furnish", LV2_CORE__ControlPort, true, 0, 4, 3, true},
      {"solidWall", LV2_CORE__ControlPort, true, 0, 4, 3, true},
      {"reflectWall", LV2_CORE__ControlPort, true, 0, 4, 3, true},
      {"predelay", LV2_CORE__ControlPort, true, 0, 4096, 1194, true},
      {"dryWet", LV2_CORE__ControlPort, true, 0, 1, 0.5f, false},
      {"distance", LV2_CORE__ControlPort, true, 0, 1, 0, false},
  };
  const uint32_t n = lilv_plugin_get_num_ports(plugin_);
  // Must stay fatal: the range call below writes one float per port into arrays of 11.
  ASSERT_EQ(n, sizeof expected / sizeof expected[0]);
  float minimum[11], maximum[11], defaults[11];
  lilv_plugin_get_port_ranges_float(plugin_, minimum, maximum, defaults);
  for (uint32_t i = 0; i < n; ++i) {
    const Expected& e = expected[i];
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), e.symbol);
    EXPECT_TRUE(portIs(port, e.type)) << e.symbol;
    EXPECT_TRUE(portIs(port, e.input ? LV2_CORE__InputPort : LV2_CORE__OutputPort)) << e.symbol;
    EXPECT_EQ(portIs(port, LV2_CORE__integer), e.integer) << e.symbol;
    // Ports 0 to 3 are audio and end here; port 4, rt60, pairs with table row 0 and port 10,
    // distance, with row 6.
    if (i < 4) continue;
    // The controls are the parameter table's, in its order, under its names.
    const ParameterInfo& p = kParameters[i - 4];
    EXPECT_STREQ(p.symbol, e.symbol);
    LilvNode* name = lilv_port_get_name(plugin_, port);
    EXPECT_STREQ(lilv_node_as_string(name), p.name);
    lilv_node_free(name);
    EXPECT_EQ(minimum[i], e.minimum) << e.symbol;
    EXPECT_EQ(maximum[i], e.maximum) << e.symbol;
    EXPECT_EQ(defaults[i], e.defaultValue) << e.symbol;
    // The default runs as the VST default does.
    EXPECT_EQ(p.step ? static_cast<float>(p.step(p.defaultValue)) : p.defaultValue, e.defaultValue)
        << e.symbol;
  }
}

}  // namespace
