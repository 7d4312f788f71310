// vantorelle-vst3presets TSV DIR: each factory preset as a VST 3 preset
// file, DIR/NAME.vstpreset: the processor's class ID, our 28-byte state as
// the component state, an empty controller state.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/state_chunk.h"
#include "formats/vst3/identity.h"
#include "tools/presets/factory_presets.h"
#include "tools/vst3preset/vst3_preset.h"

namespace fs = std::filesystem;
using namespace vantorelle;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vantorelle-vst3presets TSV DIR\n");
    return 2;
  }
  try {
    const std::vector<FactoryPreset> presets = readFactoryPresets(argv[1]);
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    // A preset renamed or removed leaves no file behind.
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".vstpreset") fs::remove(e.path());
    const vst3shell::ClassIdWords& w = vst3shell::kProcessorWords;
    char classId[33];
    std::snprintf(classId, sizeof classId, "%08X%08X%08X%08X", w.l1, w.l2, w.l3, w.l4);
    for (const FactoryPreset& p : presets) {
      vst3preset::Contents contents;
      contents.classId = classId;
      unsigned char chunk[kChunkSize];
      encodeChunk(p.values, chunk);
      contents.component.assign(chunk, chunk + kChunkSize);
      const std::vector<unsigned char> bytes = vst3preset::write(contents);
      const fs::path path = dir / (p.name + ".vstpreset");
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vantorelle-vst3presets: %s\n", error.what());
    return 1;
  }
}
