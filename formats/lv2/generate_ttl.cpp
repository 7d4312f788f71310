// Writes the bundle's description from the parameter table, at build time:
//
//   lv2-ttl OUTDIR BINARY [--ui UI_BINARY] [RESOURCE...]
//
// OUTDIR/manifest.ttl names the plug-in, its shared object BINARY (a file
// name in the bundle), the editor's UI_BINARY where there is one, and its
// data files: Vantorelle.ttl, written here (ports, ranges, defaults), and
// each RESOURCE file (presets, for example), which is copied into OUTDIR
// under its own name.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/version.h"
#include "formats/lv2/ports.h"

using namespace vantorelle;
using namespace vantorelle::lv2;

namespace {

const char* const kDescriptionFile = "Vantorelle.ttl";

// What each control does, for the host's tooltip.
const char* const kComments[kNumParameters] = {
    "Decay time step: the feedback gain of the tail (0 longest, 9 shortest).",
    "How many of the four diffuser lines diffuse; the rest are plain delays.",
    "Solid walls: the feedback paths from this step up pass the solid-wall filter (0 treats all four, 4 none).",
    "Reflective walls: the feedback paths from this step up are averaged (0 treats all four, 4 none).",
    "Predelay in internal samples (host samples at rates up to 48 kHz).",
    "Mix of the dry input and the reverb.",
    "Distance: softening after the mix, up to 52 half-averaging stages.",
};

// Releases have even LV2 versions, and minor version 0 marks an
// experimental plug-in: version a.b.c is LV2 minor 2 (100 a + b), micro 2 c.
constexpr int kLv2Minor = 2 * (100 * kVersionMajor + kVersionMinor);
constexpr int kLv2Micro = 2 * kVersionMicro;
static_assert(kLv2Minor > 0, "a released plug-in's LV2 minor version is above 0");

std::string quoted(const char* text) {
  std::string s = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') s += '\\';
    s += *c;
  }
  return s + "\"";
}

// A decimal literal (never an integer one) that reads back as the float.
std::string decimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// File names within the bundle, as relative IRIs: plain characters only.
bool isPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      return false;
  return true;
}

std::string manifest(const std::string& binary, const std::string& ui, const std::vector<std::string>& resources) {
  std::ostringstream t;
  t << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
       "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
       "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
       "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
       "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
    << "<" << kPluginUri << ">\n"
    << "\ta lv2:Plugin ;\n"
    << "\tlv2:binary <" << binary << "> ;\n";
  if (!ui.empty()) t << "\tui:ui <" << kUiUri << "> ;\n";
  t << "\trdfs:seeAlso <" << kDescriptionFile << ">";
  for (const std::string& r : resources) t << " ,\n\t\t<" << r << ">";
  t << " .\n";
  if (!ui.empty()) {
    // The editor embeds in the host's window only, at a size of its own; it
    // talks to the plug-in through the control ports (notified by default).
    t << "\n<" << kUiUri << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:binary <" << ui << "> ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , urid:map , opts:options ;\n"
      << "\topts:supportedOption ui:scaleFactor , param:sampleRate ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:showInterface .\n";
  }
  return t.str();
}

std::string description() {
  std::ostringstream t;
  t << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
       "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
       "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
    << "<" << kPluginUri << ">\n"
    << "\ta lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n"
    << "\tdoap:name " << quoted(kEffectName) << " ;\n"
    << "\tdoap:maintainer [ foaf:name " << quoted(kVendorName) << " ] ;\n"
    << "\tdoap:license <http://spdx.org/licenses/MIT> ;\n"
    << "\trdfs:comment \"A stereo algorithmic room reverb.\" ;\n"
    << "\tlv2:minorVersion " << kLv2Minor << " ;\n"
    << "\tlv2:microVersion " << kLv2Micro << " ;\n"
    << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
    << "\tlv2:port";
  for (uint32_t i = 0; i < kNumPorts; ++i) {
    t << (i ? " , [\n" : " [\n");
    if (i < kFirstControlPort) {
      const AudioPortInfo& a = kAudioPorts[i];
      t << "\t\ta lv2:" << (a.input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << i << " ;\n"
        << "\t\tlv2:symbol " << quoted(a.symbol) << " ;\n"
        << "\t\tlv2:name " << quoted(a.name) << "\n\t]";
      continue;
    }
    const int32_t k = static_cast<int32_t>(i - kFirstControlPort);
    const ParameterInfo& p = kParameters[k];
    t << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << i << " ;\n"
      << "\t\tlv2:symbol " << quoted(p.symbol) << " ;\n"
      << "\t\tlv2:name " << quoted(p.name) << " ;\n"
      << "\t\trdfs:comment " << quoted(kComments[k]) << " ;\n";
    if (p.step) {
      t << "\t\tlv2:default " << static_cast<int32_t>(portDefault(k)) << " ;\n"
        << "\t\tlv2:minimum " << static_cast<int32_t>(portMinimum(k)) << " ;\n"
        << "\t\tlv2:maximum " << static_cast<int32_t>(portMaximum(k)) << " ;\n"
        << "\t\tlv2:portProperty lv2:integer\n\t]";
    } else {
      t << "\t\tlv2:default " << decimal(portDefault(k)) << " ;\n"
        << "\t\tlv2:minimum " << decimal(portMinimum(k)) << " ;\n"
        << "\t\tlv2:maximum " << decimal(portMaximum(k)) << "\n\t]";
    }
  }
  t << " .\n";
  return t.str();
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool read(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream s;
  s << file.rdbuf();
  text = s.str();
  if (!file) std::fprintf(stderr, "lv2-ttl: cannot read %s\n", path.c_str());
  return static_cast<bool>(file);
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::fprintf(stderr, "lv2-ttl: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lv2-ttl OUTDIR BINARY [--ui UI_BINARY] [RESOURCE...]\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string ui;
  if (argc >= 5 && std::string(argv[3]) == "--ui") {
    ui = baseName(argv[4]);
    if (!isPlainFileName(ui)) {
      std::fprintf(stderr, "lv2-ttl: not a usable file name: %s\n", argv[4]);
      return 2;
    }
    // The resources follow.
    for (int a = 5; a <= argc; ++a) argv[a - 2] = argv[a];
    argc -= 2;
  }
  std::vector<std::string> names;
  for (int a = 2; a < argc; ++a) {
    names.push_back(baseName(argv[a]));
    if (!isPlainFileName(names.back()) || names.back() == kDescriptionFile ||
        names.back() == "manifest.ttl") {
      std::fprintf(stderr, "lv2-ttl: not a usable file name: %s\n", argv[a]);
      return 2;
    }
  }
  for (int a = 3; a < argc; ++a) {
    std::string text;
    if (!read(argv[a], text) || !write(dir + "/" + names[a - 2], text)) return 1;
  }
  const std::vector<std::string> resources(names.begin() + 1, names.end());
  return write(dir + "/manifest.ttl", manifest(names[0], ui, resources)) &&
                 write(dir + "/" + kDescriptionFile, description())
             ? 0
             : 1;
}
