// vantorelle-presets: the files generated from presets/factory.tsv.
//
//   vantorelle-presets fxp TSV DIR     one VST program file per preset: DIR/NAME.fxp
//   vantorelle-presets lv2 TSV FILE    the presets as LV2 pset:Preset resources
//   vantorelle-presets values TSV      name and the seven values' bit patterns, per line
//   vantorelle-presets step SYMBOL K   the smallest value whose step is K
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/preset_file.h"
#include "core/state_chunk.h"
#include "formats/lv2/ports.h"
#include "tools/presets/factory_presets.h"

using namespace vantorelle;
namespace fs = std::filesystem;

namespace {

// The effect record's version, which hosts write into the preset files they
// save; the VST shell leaves it at the interface's default.
constexpr int32_t kEffectRecordVersion = 1;

int usage() {
  std::fprintf(stderr,
               "usage: vantorelle-presets fxp TSV DIR\n"
               "       vantorelle-presets lv2 TSV FILE\n"
               "       vantorelle-presets values TSV\n"
               "       vantorelle-presets step SYMBOL K\n");
  return 2;
}

std::vector<uint8_t> chunkOf(const ParameterValues& values) {
  unsigned char chunk[kChunkSize];
  encodeChunk(values, chunk);
  return std::vector<uint8_t>(chunk, chunk + kChunkSize);
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

// Rewrites DIR's .fxp files: a preset renamed or removed leaves no file behind.
int writePrograms(const std::string& tsv, const fs::path& dir) {
  const std::vector<FactoryPreset> presets = readFactoryPresets(tsv);
  fs::create_directories(dir);
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".fxp") fs::remove(e.path());
  for (const FactoryPreset& p : presets)
    writeFile(dir / (p.name + ".fxp"),
              vstpreset::writeProgramChunk(kUniqueID, kEffectRecordVersion, kNumParameters, p.name,
                                           chunkOf(p.values)));
  return 0;
}

std::string turtleString(const std::string& text) {
  std::string s = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

// The preset's URI: the plug-in's preset prefix, then the name in lower
// case with blanks as hyphens (names hold only letters, digits, single
// blanks and hyphens, so the result is a plain URI).
std::string lv2PresetUri(const std::string& name) {
  std::string uri = lv2::kPresetUriPrefix;
  for (char c : name) uri += c == ' ' ? '-' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return uri;
}

// One pset:Preset per preset, its port values in port units: a stepped
// parameter's integer, a continuous one's value as a decimal that reads
// back as the same float.
int writeLv2Presets(const std::string& tsv, const std::string& path) {
  std::ostringstream t;
  t << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  for (const FactoryPreset& p : readFactoryPresets(tsv)) {
    t << "\n<" << lv2PresetUri(p.name) << ">\n"
      << "\ta pset:Preset ;\n"
      << "\tlv2:appliesTo <" << lv2::kPluginUri << "> ;\n"
      << "\trdfs:label " << turtleString(p.name) << " ;\n"
      << "\trdfs:comment " << turtleString(p.description) << " ;\n"
      << "\tlv2:port";
    for (int32_t i = 0; i < kNumParameters; ++i) {
      const ParameterInfo& info = kParameters[i];
      const float v = parameterValue(p.values, i);
      char value[32];
      if (info.step) {
        std::snprintf(value, sizeof value, "%d", info.step(v));
      } else {
        // The shortest decimal that reads back as the float.
        for (int digits = 1; digits <= 9; ++digits) {
          std::snprintf(value, sizeof value, "%.*g", digits, static_cast<double>(v));
          if (std::strtof(value, nullptr) == v) break;
        }
        if (!std::strpbrk(value, ".e")) std::strcat(value, ".0");
      }
      t << (i ? " , [\n" : " [\n") << "\t\tlv2:symbol " << turtleString(info.symbol) << " ;\n"
        << "\t\tpset:value " << value << "\n\t]";
    }
    t << " .\n";
  }
  const std::string text = t.str();
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  return 0;
}

int printValues(const std::string& tsv) {
  for (const FactoryPreset& p : readFactoryPresets(tsv)) {
    std::printf("%s", p.name.c_str());
    for (int32_t i = 0; i < kNumParameters; ++i) {
      const float v = parameterValue(p.values, i);
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      std::printf(" 0x%08x", bits);
    }
    std::printf("\n");
  }
  return 0;
}

int printStep(const std::string& symbol, const std::string& k) {
  for (const ParameterInfo& p : kParameters)
    if (symbol == p.symbol && p.step) {
      std::printf("%.9g\n", smallestValueForStep(p.index, std::atoi(k.c_str())));
      return 0;
    }
  std::fprintf(stderr, "vantorelle-presets: no stepped parameter '%s'\n", symbol.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "fxp" && argc == 4) return writePrograms(argv[2], argv[3]);
    if (command == "lv2" && argc == 4) return writeLv2Presets(argv[2], argv[3]);
    if (command == "values" && argc == 3) return printValues(argv[2]);
    if (command == "step" && argc == 4) return printStep(argv[2], argv[3]);
    return usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantorelle-presets: %s\n", e.what());
    return 1;
  }
}
