// The editor drawn in fixed states, compared pixel for pixel with the images
// kept in tests/data/editor: the same state gives the same pixels in every
// build (Linux x86-64 and aarch64, Windows 64- and 32-bit), decay picture
// included.
//
//   editor_images DIR [NAME...]          compare with DIR/NAME.png; differing
//                                        images are written to the current folder
//   editor_images DIR --write [NAME...]  write DIR/NAME.png
//   editor_images --render FILE [--scale S] [--rate HZ] [--value INDEX=V]...
//                 [--step INDEX=K]...    the editor at rest with these values
//                                        (or the smallest value of step K; the
//                                        others at their defaults), for
//                                        comparing a real host's screen
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/parameter_table.h"
#include "editor/editor.h"
#include "editor/presets.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb/stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb/stb_image_write.h"

using namespace vantorelle;
using namespace vantorelle::editor;

namespace {

struct Quiet : EditSink {
  void beginEdit(int32_t) override {}
  void performEdit(int32_t, float) override {}
  void endEdit(int32_t) override {}
};

struct State {
  const char* name;
  double scale;
  double rate;
  ParameterValues values = kDefaultValues;
  std::function<void(Editor&, const Layout&)> act;  // after the picture is in
};

ParameterValues preset(const char* name) {
  for (int32_t i = 0; i < kFactoryPresetCount; ++i)
    if (std::strcmp(kFactoryPresets[i].name, name) == 0) return kFactoryPresets[i].values;
  std::fprintf(stderr, "no preset %s\n", name);
  return {};
}

ParameterValues with(ParameterValues v, int32_t index, float value) {
  setParameterValue(v, index, value);
  return v;
}

std::vector<State> states() {
  return {
      {"defaults-1x", 1.0, 48000.0, kDefaultValues, nullptr},
      {"defaults-2x", 2.0, 48000.0, kDefaultValues, nullptr},
      {"cathedral-menu-1x", 1.0, 44100.0, preset("Dark Cathedral"),
       [](Editor& e, const Layout& l) {
         const Rect b = l.presetButton();
         e.mouseDown(b.x0 + 10, b.y0 + 10, 0, 0);
         e.mouseUp(b.x0 + 10, b.y0 + 10, 0);
         const Rect item = l.menuItem(4);
         e.mouseMove(item.x0 + 40, item.y0 + 10, 0);
       }},
      {"endless-typing-1.5x", 1.5, 48000.0, with(kDefaultValues, kParamRT60, 0.05f),
       [](Editor& e, const Layout& l) {
         const Rect box = l.control(kParamDryWet).valueBox;
         e.mouseDown(box.x0 + 5, box.y0 + 5, 0, 0);
         e.mouseUp(box.x0 + 5, box.y0 + 5, 0);
         for (char c : std::string("0.7x")) e.key(Key::character, static_cast<unsigned char>(c));
         e.key(Key::enter);  // not a number: the box says so and stays open
       }},
      {"dragging-2x", 2.0, 96000.0, with(preset("Distant Hall"), kParamDistance, 0.5f),
       [](Editor& e, const Layout& l) {
         const ControlPlace c = l.control(kParamSolidWall);
         e.mouseDown(c.centreX, c.knobY, 0, 0);
         e.mouseMove(c.centreX, c.knobY - l.px(60), 0);  // up a step and a little
       }},
  };
}

// Waits (in real time) until the editor's picture shows its values.
bool settle(Editor& e) {
  double now = 0.0;
  for (int i = 0; i < 6000; ++i) {
    e.tick(now);
    if (e.picture() && !e.measuring()) return true;
    now += 0.01;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool writePng(const std::string& path, const Canvas& c) {
  std::vector<unsigned char> rgb(static_cast<size_t>(c.width()) * c.height() * 3);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    const uint32_t p = c.pixels()[i];
    rgb[3 * i] = static_cast<unsigned char>(p >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(p >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(p);
  }
  return stbi_write_png(path.c_str(), c.width(), c.height(), 3, rgb.data(), c.width() * 3) != 0;
}

// The number of pixels that differ from the image at path; -1 if it cannot
// be read or has another size.
long differences(const std::string& path, const Canvas& c, int& firstX, int& firstY) {
  int w = 0, h = 0, channels = 0;
  unsigned char* image = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (!image) return -1;
  long count = -1;
  if (w == c.width() && h == c.height()) {
    count = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* q = image + (static_cast<size_t>(y) * w + x) * 3;
        const uint32_t expected = (uint32_t{q[0]} << 16) | (uint32_t{q[1]} << 8) | q[2];
        if (expected != (c.pixel(x, y) & 0xFFFFFF) && count++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
  }
  stbi_image_free(image);
  return count;
}

}  // namespace

int render(int argc, char** argv) {
  const std::string file = argv[2];
  double scale = 1.0, rate = 48000.0;
  ParameterValues values = kDefaultValues;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--scale")
      scale = std::atof(value.c_str());
    else if (option == "--rate")
      rate = std::atof(value.c_str());
    else if (option == "--value" && value.find('=') != std::string::npos)
      setParameterValue(values, std::atoi(value.c_str()), std::strtof(value.c_str() + value.find('=') + 1, nullptr));
    else if (option == "--step" && value.find('=') != std::string::npos)
      setParameterValue(values, std::atoi(value.c_str()),
                        smallestValueForStep(std::atoi(value.c_str()), std::atoi(value.c_str() + value.find('=') + 1)));
    else
      return 2;
  }
  Quiet sink;
  Editor e(sink, values, rate, scale);
  if (!settle(e)) return 1;
  return writePng(file, e.paint()) ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--render") == 0) return render(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor_images DIR [--write] [NAME...]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool write = argc > 2 && std::strcmp(argv[2], "--write") == 0;
  std::vector<std::string> only(argv + (write ? 3 : 2), argv + argc);
  int failed = 0;
  for (const State& s : states()) {
    if (!only.empty() && std::find(only.begin(), only.end(), s.name) == only.end()) continue;
    const auto started = std::chrono::steady_clock::now();
    Quiet sink;
    Editor e(sink, s.values, s.rate, s.scale);
    if (!settle(e)) {
      std::printf("%s: no picture\n", s.name);
      ++failed;
      continue;
    }
    if (s.act) s.act(e, Layout(s.scale));
    const Canvas& c = e.paint();
    const std::string path = dir + "/" + s.name + ".png";
    if (write) {
      if (!writePng(path, c)) {
        std::printf("%s: cannot write %s\n", s.name, path.c_str());
        ++failed;
      }
      continue;
    }
    int x = 0, y = 0;
    const long n = differences(path, c, x, y);
    if (n == 0) {
      std::printf("%s: same pixels (%.2f s)\n", s.name,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      std::fflush(stdout);
      continue;
    }
    ++failed;
    const std::string actual = std::string(s.name) + ".actual.png";
    writePng(actual, c);
    if (n < 0)
      std::printf("%s: %s is missing or of another size; drawn into %s\n", s.name, path.c_str(), actual.c_str());
    else
      std::printf("%s: %ld pixels differ, the first at (%d, %d); drawn into %s\n", s.name, n, x, y, actual.c_str());
  }
  return failed ? 1 : 0;
}
