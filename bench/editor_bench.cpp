// The editor's costs, none of them on the audio path: a full repaint and a
// control's repaint at scales 1 and 2, and the decay picture's measurement
// for a few settings (on the editor's own thread in use; timed here on the
// calling one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "core/parameter_table.h"
#include "editor/decay_analysis.h"
#include "editor/editor.h"
#include "editor/presets.h"

namespace {

using namespace vantorelle;
using namespace vantorelle::editor;

struct Quiet : EditSink {
  void beginEdit(int32_t) override {}
  void performEdit(int32_t, float) override {}
  void endEdit(int32_t) override {}
};

// An editor with its first picture in.
void settle(Editor& e) {
  double now = 0.0;
  for (int i = 0; i < 2000 && (!e.picture() || e.measuring()); ++i, now += 0.01) {
    e.tick(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void fullRepaint(benchmark::State& state) {
  Quiet sink;
  Editor e(sink, kDefaultValues, 48000.0, static_cast<double>(state.range(0)));
  settle(e);
  e.paint();
  for (auto _ : state) {
    e.setScale(1.5);  // forces everything to be drawn again at the scale asked for
    e.setScale(static_cast<double>(state.range(0)));
    benchmark::DoNotOptimize(e.paint().pixels());
  }
}
BENCHMARK(fullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What a drag repaints at each move: one control's column (and the header).
void dragRepaint(benchmark::State& state) {
  Quiet sink;
  Editor e(sink, kDefaultValues, 48000.0, static_cast<double>(state.range(0)));
  settle(e);
  e.paint();
  float v = 0.2f;
  for (auto _ : state) {
    v = v > 0.8f ? 0.2f : v + 0.01f;
    e.setValue(kParamDistance, v);
    benchmark::DoNotOptimize(e.paint().pixels());
  }
}
BENCHMARK(dragRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void measurement(benchmark::State& state, ParameterValues values, double rate) {
  for (auto _ : state) {
    DecayPicture picture;
    measureDecay(values, rate, picture);
    benchmark::DoNotOptimize(picture.broadband.t30);
  }
}
BENCHMARK_CAPTURE(measurement, defaults_48k, kDefaultValues, 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measurement, concert_hall_48k, kFactoryPresets[2].values, 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measurement, dark_cathedral_96k, kFactoryPresets[3].values, 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measurement, endless_48k, (ParameterValues{0.05f, 0.75f, 0.75f, 0.75f, 0.54f, 0.5f, 0.0f}), 48000.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
