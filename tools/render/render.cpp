/*
 * Pulls interleaved stereo from a source in fixed blocks, splits it into channel buffers for the
 * plug-in, and joins the result again for the sink. Once the source ends, silent blocks follow
 * until the tail rule gives a length that the current block reaches. The plug-in is always handed
 * whole blocks; only the last write is cut.
 */
#include "tools/render/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace render {

template <typename Sample>
int64_t BufferSource::copy(Sample* stereo, int64_t n) {
  // Counts samples, not frames: with 6 samples left and n = 512 it copies 6 and returns 3, and the
  // next call returns 0.
  const size_t count = std::min(samples_.size() - pos_, static_cast<size_t>(2 * n));
  for (size_t i = 0; i < count; ++i) stereo[i] = static_cast<Sample>(samples_[pos_ + i]);
  pos_ += count;
  return static_cast<int64_t>(count / 2);
}
int64_t BufferSource::read(float* stereo, int64_t n) { return copy(stereo, n); }
int64_t BufferSource::read(double* stereo, int64_t n) { return copy(stereo, n); }

namespace {

using Clock = std::chrono::steady_clock;

// A one-line bar redrawn in place, at most ten times a second.
class Progress {
 public:
  Progress(bool enabled, int64_t inputFrames, double rate)
      : enabled_(enabled), inputFrames_(inputFrames), rate_(rate) {}
  ~Progress() {
    if (enabled_ && drawn_) std::fputs("\r\033[K", stderr);
  }
  void update(int64_t pos, bool inTail) {
    if (!enabled_) return;
    const auto now = Clock::now();
    // The first call draws at once, since last_ holds no real time until then.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    if (!inTail && inputFrames_ > 0) {
      const double done = std::min(1.0, static_cast<double>(pos) / inputFrames_);
      const int width = 40, filled = static_cast<int>(done * width);
      // The precision cuts the string of hashes and the field width pads the rest: at 0.25 that is
      // 10 hashes, 30 spaces and 25%.
      std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                   width - filled, "", static_cast<int>(done * 100));
    } else {
      std::fprintf(stderr, "\r\033[Ktail %.1f s", (pos - inputFrames_) / rate_);
    }
    std::fflush(stderr);
  }

 private:
  bool enabled_;
  int64_t inputFrames_;
  double rate_;
  bool drawn_ = false;
  Clock::time_point last_;
};

// Reads up to n frames, going on after short reads until the source ends.
template <typename Sample>
int64_t readFull(Source& source, Sample* stereo, int64_t n) {
  int64_t got = 0;
  while (got < n) {
    const int64_t r = source.read(stereo + 2 * got, n - got);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

template <typename Sample>
RenderResult run(Plugin& plugin, Source& source, Sink& sink, const RenderSettings& s) {
  const int block = s.block;
  // At least two buffers each way, so the stereo code below can index channel 1 even with a mono
  // plug-in. Inputs past the second are never filled here and start as silence.
  const int ins = std::max(2, plugin.numInputs()), outs = std::max(2, plugin.numOutputs());
  std::vector<std::vector<Sample>> inBuf(ins, std::vector<Sample>(block));
  std::vector<std::vector<Sample>> outBuf(outs, std::vector<Sample>(block));
  std::vector<Sample*> inPtr, outPtr;
  for (auto& b : inBuf) inPtr.push_back(b.data());
  for (auto& b : outBuf) outPtr.push_back(b.data());
  std::vector<Sample> dry(2 * block), wet(2 * block);

  vantorelle::TailEnd end(s.rate, s.tailSeconds, s.tailCapSeconds);

  RenderResult result;
  Progress progress(s.progress, source.frames(), s.rate);
  double sumSquares = 0.0;
  // inputFrames stays -1 until the source has ended, then holds its true length, whatever frames()
  // promised.
  int64_t pos = 0, inputFrames = -1;
  bool done = false;

  plugin.start(s.rate, block, s.doublePrecision);
  while (!done) {
    const int64_t got = inputFrames < 0 ? readFull(source, dry.data(), block) : 0;
    // readFull comes back short only at the end. With blocks of 512 and 1000 frames, the second
    // read gets 488 and sets 512 + 488 = 1000; with 1024 frames, a third read gets 0 and sets
    // 1024.
    if (got < block && inputFrames < 0) inputFrames = pos + got;
    // Clears what the previous block left behind; in the tail got is 0, so the whole block becomes
    // silence.
    std::fill(dry.begin() + 2 * got, dry.end(), Sample(0));
    for (int i = 0; i < block; ++i) {
      inBuf[0][i] = dry[2 * i];
      inBuf[1][i] = dry[2 * i + 1];
    }

    const auto t0 = Clock::now();
    plugin.process(inPtr.data(), outPtr.data(), block);
    result.processSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    result.processedFrames += block;

    // A mono plug-in leaves the second buffer unwritten, so its one output serves both sides.
    const Sample* right = plugin.numOutputs() == 1 ? outPtr[0] : outPtr[1];
    for (int i = 0; i < block; ++i) {
      wet[2 * i] = outPtr[0][i];
      wet[2 * i + 1] = right[i];
      end.observe(pos + i, wet[2 * i], wet[2 * i + 1]);
    }

    // Once the input has ended the length is known as soon as the tail rule
    // is met inside this block; it never shrinks below what is written.
    int64_t keep = block;
    if (inputFrames >= 0) {
      const int64_t length = end.length(inputFrames);
      if (pos + block >= length) {
        // For a length of 1300 and pos 1024, 276 frames are kept. It can be 0 when the length
        // falls on a block boundary.
        keep = length - pos;
        result.tailCapped = end.capped(inputFrames);
        done = true;
      }
    }

    // Only kept frames are measured, so peak and rms describe exactly what the sink receives.
    for (int64_t i = 0; i < 2 * keep; ++i) {
      const double v = static_cast<double>(wet[i]);
      result.peak = std::max(result.peak, std::fabs(v));
      sumSquares += v * v;
    }
    sink.write(wet.data(), keep);
    result.frames += keep;
    pos += block;
    progress.update(pos, inputFrames >= 0);
  }
  // If a source or sink throws, this is skipped and the Plugin destructor does the stopping.
  plugin.stop();
  // Divides by 2 * frames because sumSquares covers both channels.
  result.rms = result.frames > 0 ? std::sqrt(sumSquares / (2.0 * result.frames)) : 0.0;
  return result;
}

}  // namespace

RenderResult renderThrough(Plugin& plugin, Source& source, Sink& sink, const RenderSettings& s) {
  return s.doublePrecision ? run<double>(plugin, source, sink, s) : run<float>(plugin, source, sink, s);
}

}  // namespace render
