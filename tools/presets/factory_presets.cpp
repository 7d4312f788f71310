/*
 * Turns the text of a tab-separated preset table into FactoryPreset records, or throws at the
 * first fault, so a caller gets the whole list or nothing. readFactoryPresets loads the file and
 * passes its text to parseFactoryPresets, which checks the header against kParameters, then takes
 * each line through splitting, name, description and values before adding it. The helpers only
 * judge or convert; the parser puts source and line number into the messages.
 */
#include "tools/presets/factory_presets.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/parameter_table.h"

namespace vantorelle {
namespace {

// N tabs give N + 1 fields, with empty ones kept: "a\t\tb" gives "a", "" and "b". The parser's
// field count relies on this.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Changes ASCII letters alone, whatever the locale, which covers every letter nameProblem lets
// through.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Empty when the name is fine, else why not.
std::string nameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxPresetNameLength)
    return "the name '" + name + "' is longer than " + std::to_string(kMaxPresetNameLength) +
           " characters";
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // A blank or hyphen needs a character on each side and must not follow a blank: "A B" and
    // "A-B" pass, " A" and "A-" do not.
    const bool inner = (c == ' ' || c == '-') && i > 0 && i + 1 < name.size() && name[i - 1] != ' ';
    if (!letter && !inner)
      return "the name '" + name + "' may hold only letters, digits, single blanks and hyphens";
  }
  return {};
}

// A plain decimal number (digits, at most one point), as the file promises.
bool parseValue(const std::string& text, float& value) {
  // strtod alone would also take signs, exponents, hexadecimal, "inf", "nan" and leading blanks,
  // so they are kept out here. ".5" and "1." pass.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
      text.find('.') != text.rfind('.') || text == ".")
    return false;
  // strtod leaves errno alone on success, so an older error would otherwise be taken for a range
  // error below.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end || errno || !(v >= 0.0 && v <= 1.0)) return false;
  value = static_cast<float>(v);
  return true;
}

}  // namespace

std::vector<FactoryPreset> parseFactoryPresets(const std::string& text, const std::string& source) {
  std::string header = "name\tdescription";
  for (const ParameterInfo& p : kParameters) header += std::string("\t") + p.symbol;

  std::vector<FactoryPreset> presets;
  size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fail = [&](const std::string& why) {
      throw std::runtime_error(source + ":" + std::to_string(lineNumber) + ": " + why);
    };
    if (lineNumber == 1) {
      if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      if (line != header) fail("the header must be the columns: " + header);
      continue;
    }
    // Skipped only after being counted, so the line numbers in messages stay those of the file.
    if (line.empty()) continue;

    const std::vector<std::string> fields = splitTabs(line);
    // Must come before the loop over the values, which indexes fields[2 + i] without a check of
    // its own.
    if (fields.size() != 2 + kNumParameters)
      fail("expected " + std::to_string(2 + kNumParameters) + " tab-separated fields, found " +
           std::to_string(fields.size()));
    FactoryPreset preset;
    preset.name = fields[0];
    preset.description = fields[1];
    if (const std::string why = nameProblem(preset.name); !why.empty()) fail(why);
    for (const FactoryPreset& other : presets)
      if (lower(other.name) == lower(preset.name)) fail("the name '" + preset.name + "' is used twice");
    if (preset.description.empty()) fail("the description of '" + preset.name + "' is empty");
    // As unsigned char, UTF-8 bytes from 0x80 up do not compare as negative and so are not
    // refused.
    for (unsigned char c : preset.description)
      if (c < 0x20 || c == 0x7F) fail("the description of '" + preset.name + "' holds a control character");
    for (int32_t i = 0; i < kNumParameters; ++i) {
      float v = 0.0f;
      if (!parseValue(fields[2 + i], v))
        fail(std::string(kParameters[i].symbol) + " of '" + preset.name + "' is '" + fields[2 + i] +
             "', not a decimal number from 0 to 1");
      setParameterValue(preset.values, i, v);
    }
    presets.push_back(preset);
  }
  // Reached only for empty text; a lone newline already fails as a wrong header.
  if (lineNumber == 0) throw std::runtime_error(source + ": the file is empty");
  return presets;
}

std::vector<FactoryPreset> readFactoryPresets(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return parseFactoryPresets(text, path);
}

}  // namespace vantorelle
