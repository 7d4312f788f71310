// The editor's edits on their way to a CLAP host: whatever the interleaving
// of the editor's gestures and the host's flushes, the host hears balanced
// gestures in order, each value inside its gesture, the latest value last.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "formats/clap/gui_edits.h"

namespace vantorelle::clap {
namespace {

// What a take emits, as "b1 v1:0.5 e1".
std::string take(GuiEdits& edits) {
  std::string s;
  edits.take([&](char kind, int32_t i, float v) {
    if (!s.empty()) s += ' ';
    s += kind + std::to_string(i);
    if (kind == 'v') s += ":" + std::to_string(v).substr(0, 4);
  });
  return s;
}

TEST(GuiEdits, TakesInOrderWhateverTheHostsFlushesFall) {
  // Each step: the editor's calls, then what one take emits.
  struct Step {
    const char* calls;  // b = begin, v = value (0.1 more each time), e = end; for parameter 2
    const char* heard;
  };
  const std::vector<std::vector<Step>> cases = {
      {{"bvvve", "b2 v2:0.30 e2"}},                                   // a whole drag between two flushes
      {{"bv", "b2 v2:0.10"}, {"vv", "v2:0.30"}, {"e", "e2"}},         // flushed along the drag
      {{"b", "b2"}, {"", ""}, {"e", "e2"}},                           // a click without a move
      {{"bve", "b2 v2:0.10 e2"}, {"bve", "b2 v2:0.20 e2"}},          // two wheel notches
      {{"bvebve", "b2 v2:0.20 e2"}},                                  // two between one flush: merged
      {{"bv", "b2 v2:0.10"}, {"ebv", "e2 b2 v2:0.20"}, {"e", "e2"}},  // one ends, the next begins
      {{"bv", "b2 v2:0.10"}, {"ebve", "e2 b2 v2:0.20 e2"}},
      {{"v", "v2:0.10"}},                                             // a value without a gesture
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    GuiEdits edits;
    float value = 0.0f;
    for (const Step& step : cases[c]) {
      for (const char* k = step.calls; *k; ++k) {
        if (*k == 'b') edits.begin(2);
        if (*k == 'v') edits.value(2, value += 0.1f);
        if (*k == 'e') edits.end(2);
      }
      EXPECT_EQ(take(edits), step.heard) << "case " << c << ", after " << step.calls;
    }
    EXPECT_EQ(take(edits), "") << "case " << c;
  }
}

TEST(GuiEdits, ParametersAreTheirOwn) {
  GuiEdits edits;
  edits.begin(0);
  edits.value(0, 0.25f);
  edits.begin(6);
  edits.value(6, 0.75f);
  edits.end(0);
  EXPECT_EQ(take(edits), "b0 v0:0.25 e0 b6 v6:0.75");
  edits.end(6);
  EXPECT_EQ(take(edits), "e6");
}

TEST(GuiEdits, BalancedWhileAnotherThreadTakes) {
  GuiEdits edits;
  std::atomic<bool> done{false};
  int open[7] = {}, unbalanced = 0, valuesOutside = 0;
  float last[7] = {};
  std::thread host([&] {
    auto takeOnce = [&] {
      edits.take([&](char kind, int32_t i, float v) {
        if (kind == 'b') unbalanced += open[i]++ != 0;
        if (kind == 'e') unbalanced += --open[i] != 0;
        if (kind == 'v') {
          valuesOutside += open[i] == 0;
          last[i] = v;
        }
      });
    };
    while (!done.load()) takeOnce();
    takeOnce();
  });
  for (int round = 0; round < 20000; ++round) {
    const int32_t i = round % 7;
    edits.begin(i);
    for (int k = 0; k <= round % 3; ++k) edits.value(i, static_cast<float>(round));
    edits.end(i);
  }
  done.store(true);
  host.join();
  EXPECT_EQ(unbalanced, 0);
  EXPECT_EQ(valuesOutside, 0);
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(open[i], 0);
    int latest = 19999;  // each parameter's last round
    while (latest % 7 != i) --latest;
    EXPECT_EQ(last[i], static_cast<float>(latest));
  }
}

}  // namespace
}  // namespace vantorelle::clap
