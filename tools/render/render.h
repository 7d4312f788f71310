#pragma once
// The render loop: input blocks through the plug-in, then silence for the
// tail, with the output level, timing and an optional progress bar.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/decay_measure.h"
#include "tools/render/plugin.h"

namespace render {

// Where the dry samples come from: interleaved stereo, 0 at the end.
struct Source {
  virtual ~Source() = default;
  virtual int64_t read(float* stereo, int64_t n) = 0;
  virtual int64_t read(double* stereo, int64_t n) = 0;
  virtual int64_t frames() const = 0;  // expected length, for the progress bar
};

// Where the wet samples go.
struct Sink {
  virtual ~Sink() = default;
  virtual void write(const float* stereo, int64_t n) = 0;
  virtual void write(const double* stereo, int64_t n) = 0;
};

// Dry samples held in memory (the demo, the measurement impulse).
class BufferSource : public Source {
 public:
  explicit BufferSource(const std::vector<double>& stereo) : samples_(stereo) {}
  int64_t read(float* stereo, int64_t n) override;
  int64_t read(double* stereo, int64_t n) override;
  int64_t frames() const override { return static_cast<int64_t>(samples_.size() / 2); }

 private:
  template <typename Sample>
  int64_t copy(Sample* stereo, int64_t n);
  const std::vector<double>& samples_;
  size_t pos_ = 0;
};

// Wet samples kept in memory as doubles.
struct BufferSink : Sink {
  std::vector<double> samples;
  void write(const float* stereo, int64_t n) override { samples.insert(samples.end(), stereo, stereo + 2 * n); }
  void write(const double* stereo, int64_t n) override { samples.insert(samples.end(), stereo, stereo + 2 * n); }
};

struct RenderSettings {
  double rate = 48000.0;
  int block = 512;
  bool doublePrecision = false;
  double tailSeconds = -1.0;  // below 0: until it has rung out (vantorelle::TailEnd)
  double tailCapSeconds = vantorelle::kTailCapSeconds;
  bool progress = false;  // a bar on stderr
};

struct RenderResult {
  int64_t frames = 0;  // written
  double peak = 0.0;
  double rms = 0.0;
  double processSeconds = 0.0;  // inside the plug-in's process calls
  int64_t processedFrames = 0;
  bool tailCapped = false;  // the automatic tail reached its cap
};

// Drives the plug-in from start to stop. The output has the source's frames
// and then the tail; the source is padded with silence to whole blocks.
RenderResult renderThrough(Plugin& plugin, Source& source, Sink& sink, const RenderSettings& settings);

}  // namespace render
