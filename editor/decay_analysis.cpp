/*
 * Renders an impulse response through a Reverb of its own and turns it into the curves and figures
 * of a DecayPicture, on one worker thread that the first request starts. A request overwrites a
 * job still waiting and cancels the running one; run takes the job, measures with the mutex
 * released and leaves the result in done_, which take hands out once. cancel_ is atomic because
 * the measurement polls it without the lock that guards the other shared fields.
 */
#include "editor/decay_analysis.h"

#include <chrono>

#include "core/tail_length.h"
#include "engine/float_environment.h"
#include "engine/reverb.h"

namespace vantorelle::editor {
namespace {

// The engine as the measurement's source of responses.
class EngineResponse : public ResponseSource {
 public:
  EngineResponse(const ParameterValues& values, double rate)
      : reverb_(new Reverb(kMeasureSeedLeft, kMeasureSeedRight)), values_(values),
        rate_(static_cast<float>(rate)) {}
  void process(float* const in[2], float* const out[2], int32_t frames) override {
    reverb_->processReplacing(in[0], in[1], out[0], out[1], frames, values_, rate_);
  }
  void process(double* const in[2], double* const out[2], int32_t frames) override {
    reverb_->processDoubleReplacing(in[0], in[1], out[0], out[1], frames, values_, rate_);
  }

 private:
  std::unique_ptr<Reverb> reverb_;  // large: not on the stack
  ParameterValues values_;
  float rate_;
};

}  // namespace

// Rounds up, so the step is never too small for the limit: 2001 frames give (2001 + 1999) / 2000 =
// 2, and 96000 frames give 48.
int64_t curveStepFor(int64_t frames) { return frames > 2000 ? (frames + 1999) / 2000 : 1; }

// A false return can leave the picture partly filled, since fields are written before the bands'
// cancel checks; the caller must drop it, as run does.
bool measureDecay(const ParameterValues& values, double rate, DecayPicture& picture,
                  const std::atomic<bool>* cancel) {
  const auto started = std::chrono::steady_clock::now();
  ScopedFloatDefaults defaults;  // the filters and sums as on every other thread
  ImpulseSettings settings;
  settings.rate = rate;
  settings.impulseFrames = impulseFramesFor(rate);
  ImpulseResponse response;
  {
    EngineResponse engine(values, rate);
    if (!renderImpulseResponse(engine, settings, response, cancel)) return false;
  }
  picture.values = values;
  picture.rate = rate;
  const int64_t frames = static_cast<int64_t>(response.stereo.size() / 2);
  picture.seconds = static_cast<double>(frames) / rate;
  picture.truncated = response.truncated;
  picture.curveStep = curveStepFor(frames);
  picture.bands.clear();
  for (double centre : octaveCentres(rate)) {
    if (centre > kHighestBandHz) break;
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    picture.bands.push_back(decayCurve(response, centre, picture.curveStep));
  }
  picture.broadband = decayCurve(response, 0.0, picture.curveStep);
  picture.tailBound = tailLengthSamples(values, rate);
  picture.computeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return true;
}

DecayAnalyser::~DecayAnalyser() {
  if (!thread_.joinable()) return;
  {
    // Set under the mutex, so run cannot test its wait condition just before the change and then
    // miss the wake. The lock has to end before the join, because run needs it to finish.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    cancel_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_one();
  thread_.join();
}

bool DecayAnalyser::request(const ParameterValues& values, double rate) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (...) {  // no thread to be had: the editor goes on without a picture
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = Job{values, rate, ++requested_};
    done_.reset();
    if (running_) cancel_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_one();
  return true;
}

std::shared_ptr<const DecayPicture> DecayAnalyser::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(done_);
}

bool DecayAnalyser::busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ || waiting_.has_value();
}

void DecayAnalyser::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || waiting_.has_value(); });
    if (stop_) return;
    const Job job = *waiting_;
    waiting_.reset();
    running_ = true;
    // Cleared in the same locked step that sets running_, so the cancel of a later request cannot
    // be wiped out.
    cancel_.store(false, std::memory_order_relaxed);
    lock.unlock();

    std::shared_ptr<DecayPicture> picture;
    bool finished = false;
    try {  // out of memory: no picture, and the host carries on
      picture = std::make_shared<DecayPicture>();
      finished = measureDecay(job.values, job.rate, *picture, &cancel_);
    } catch (...) {
    }

    lock.lock();
    running_ = false;
    // A measurement may finish before it notices a cancel: with job 1 done but requested_ already
    // 2, its picture is dropped.
    if (finished && job.number == requested_) done_ = std::move(picture);
  }
}

}  // namespace vantorelle::editor
