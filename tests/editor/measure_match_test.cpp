// The decay picture's numbers are the render tool's: `vantorelle-render
// --measure` through the plug-in binary and the editor's own engine give the
// same T30 per band and the same length of response, at several rates.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "core/parameter_table.h"
#include "editor/controls.h"
#include "editor/decay_analysis.h"

namespace vantorelle::editor {
namespace {

// The tool's rows: band name -> the printed seconds ("-" when none).
std::map<std::string, std::string> measureWithTool(const std::string& arguments, std::string& length) {
  const std::string command = std::string(RENDER_TOOL) + " --measure " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  std::map<std::string, std::string> rows;
  if (!pipe) return rows;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (text.rfind("impulse response ", 0) == 0) {
      length = text.substr(17, text.find(' ', 17) - 17);
      continue;
    }
    std::istringstream in(text);
    std::string number, unit, seconds;
    in >> number;
    if (number == "broadband") {
      in >> seconds;
      rows["broadband"] = seconds;
    } else if (in >> unit >> seconds) {
      rows[number + " " + unit] = seconds;
    }
  }
  pclose(pipe);
  return rows;
}

std::string bandName(double centre) {
  return centre < 1000.0 ? fixed(centre, 0) + " Hz" : fixed(centre / 1000.0, 0) + " kHz";
}

std::string printed(double t30) { return t30 > 0.0 ? fixed(t30, 2) : "-"; }

TEST(DecayPicture, TheSameNumbersAsTheRenderTool) {
  const struct {
    const char* sets;
    double rate;
  } cases[] = {
      {"", 48000.0},
      {"--set RT60=0.9 --set Furnish=0", 44100.0},
      {"--set RT60=0.2 --set ReflcWl=0 --set Distnce=0.5", 96000.0},
      {"--set RT60=0 --set SolidWl=0 --set ReflcWl=0 --set Dry/Wet=1", 48000.0},
      {"--set RT60=0", 48000.0},  // endless: cut at 30 s
  };
  for (const auto& c : cases) {
    char rate[32];
    std::snprintf(rate, sizeof rate, " --rate %.0f", c.rate);
    std::string length;
    const auto tool = measureWithTool(std::string(c.sets) + rate, length);
    ASSERT_FALSE(tool.empty()) << c.sets;

    // The same settings for the editor, through the core's text reading of --set's values.
    ParameterValues values = kDefaultValues;
    std::istringstream sets(c.sets);
    std::string word;
    while (sets >> word) {
      if (word == "--set") continue;
      const size_t eq = word.find('=');
      for (int32_t i = 0; i < kNumParameters; ++i)
        if (word.compare(0, eq, kParameters[i].name) == 0)
          setParameterValue(values, i, std::stof(word.substr(eq + 1)));
    }
    DecayPicture picture;
    ASSERT_TRUE(measureDecay(values, c.rate, picture));
    EXPECT_EQ(fixed(picture.seconds, 2), length) << c.sets;
    for (const DecayCurve& band : picture.bands)
      EXPECT_EQ(printed(band.t30), tool.at(bandName(band.centreHz))) << c.sets << " " << band.centreHz;
    EXPECT_EQ(printed(picture.broadband.t30), tool.at("broadband")) << c.sets;
  }
}

}  // namespace
}  // namespace vantorelle::editor
