#pragma once
// The factory presets, compiled in from presets/factory.tsv at build time:
// the editor's presets menu.
#include <cstdint>

#include "engine/parameters.h"

namespace vantorelle::editor {

struct FactoryPreset {
  const char* name;
  const char* description;
  ParameterValues values;
};

extern const FactoryPreset kFactoryPresets[];
extern const int32_t kFactoryPresetCount;

// The preset whose seven values are these, bit for bit; -1 for none.
int32_t matchingPreset(const ParameterValues& values);

}  // namespace vantorelle::editor
