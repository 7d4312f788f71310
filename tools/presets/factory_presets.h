#pragma once
// The factory presets, kept in presets/factory.tsv and read by everything
// that is generated from them: VST preset files, the LV2 bundle's presets,
// the README table.
//
// The file is UTF-8, tab-separated: a header line naming the columns
// (name, description, then the seven parameter symbols of the core table in
// index order), then one preset per line. Values are decimal numbers in
// 0..1, each rounded to float.
#include <cstddef>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "engine/parameters.h"

namespace vantorelle {

// A preset name is at most this many characters: the VST 2.4 program name.
inline constexpr size_t kMaxPresetNameLength = 24;

struct FactoryPreset {
  std::string name, description;
  ParameterValues values = kDefaultValues;
};

// Throws std::runtime_error naming the file and line on anything malformed:
// a header other than the columns above, a line without exactly nine fields,
// a value that is not a decimal number in 0..1, an empty description, a name
// that is empty, longer than kMaxPresetNameLength, or not made of ASCII
// letters, digits, single blanks and hyphens (names become file names and
// LV2 URIs), or that repeats another name in any case.
std::vector<FactoryPreset> readFactoryPresets(const std::string& path);

// The same from text already read; source names it in messages.
std::vector<FactoryPreset> parseFactoryPresets(const std::string& text, const std::string& source);

}  // namespace vantorelle
