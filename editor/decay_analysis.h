#pragma once
// The decay picture's numbers, worked out on a thread of the editor's own
// with an engine instance of its own (never the host's audio thread or its
// engine): the current settings' impulse response at the host's rate, its
// Schroeder curves and T30 broadband and per octave band from 125 Hz to
// 8 kHz, and the core's tail bound. The same code and the same seeds as
// `vantorelle-render --measure`, so the numbers are the same bit for bit.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/decay_measure.h"
#include "engine/parameters.h"

namespace vantorelle::editor {

// The engine's generator seeds for the measurement: what a plug-in instance
// draws first from a C library whose rand was never seeded (glibc), as the
// render tool's instance does.
inline constexpr uint32_t kMeasureSeedLeft = 2490677913u;   // 2^32 - 1804289383
inline constexpr uint32_t kMeasureSeedRight = 3448036410u;  // 2^32 - 846930886

// The highest band the picture shows.
inline constexpr double kHighestBandHz = 8000.0;

struct DecayPicture {
  ParameterValues values{};
  double rate = 0.0;
  double seconds = 0.0;    // length of the rendered response
  bool truncated = false;  // cut off while still ringing (30 s)
  int64_t curveStep = 1;   // frames between the curves' points
  DecayCurve broadband;
  std::vector<DecayCurve> bands;  // 125 Hz upwards
  uint32_t tailBound = 0;  // the core's tail length in host samples (kInfiniteTail: none)
  double computeSeconds = 0.0;
};

// The whole measurement, on the calling thread: false once *cancel is raised.
bool measureDecay(const ParameterValues& values, double rate, DecayPicture& picture,
                  const std::atomic<bool>* cancel = nullptr);

// Frames between the points of a curve over a response of `frames` frames:
// at most about 2000 points.
int64_t curveStepFor(int64_t frames);

class DecayAnalyser {
 public:
  DecayAnalyser() = default;  // the thread starts with the first request
  ~DecayAnalyser();           // stops any measurement and joins
  DecayAnalyser(const DecayAnalyser&) = delete;
  DecayAnalyser& operator=(const DecayAnalyser&) = delete;

  // [main-thread] Measures these settings next, dropping a measurement of
  // older ones that is still running or waiting. False where no thread can
  // be had (then no picture comes).
  bool request(const ParameterValues& values, double rate);
  // [main-thread] The picture of the latest request, once it is done; null
  // until then and after it was taken.
  std::shared_ptr<const DecayPicture> take();
  // [main-thread] True while a request is waiting or running.
  bool busy();

 private:
  struct Job {
    ParameterValues values;
    double rate;
    uint64_t number;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> waiting_;
  bool running_ = false;
  bool stop_ = false;
  uint64_t requested_ = 0;
  std::shared_ptr<const DecayPicture> done_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace vantorelle::editor
