#pragma once
// How a setting decays, measured as a room's decay is: the response to an
// impulse, rendered until it has rung out; Schroeder's backward integral of
// its energy (the energy still to come at each moment, in dB of the whole);
// and T30, the time of a 60 dB fall extrapolated from the fall between -5
// and -35 dB; broadband and per octave band. `vantorelle-render --measure`
// prints these numbers and the editor draws them, from this one code.
//
// Everything is computed with + - * / and the exact_math functions, so every
// build gets the same bits from the same response. [any-thread]; allocates.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantorelle {

// A rendered tail has rung out once the output stayed below -96 dBFS for
// 100 ms; an automatic tail stops 30 s after the input at the latest.
inline constexpr double kQuietLevel = 1.5848931924611134e-05;
inline constexpr double kQuietSeconds = 0.1;
inline constexpr double kTailCapSeconds = 30.0;

// Where a rendered tail ends: after a fixed time, or automatically once the
// output has rung out (at most capSeconds after the input).
class TailEnd {
 public:
  // fixedSeconds below 0: automatic.
  explicit TailEnd(double rate, double fixedSeconds = -1.0, double capSeconds = kTailCapSeconds);

  // Each output frame, in order, as it is rendered.
  void observe(int64_t frame, double left, double right) {
    if (std::fabs(left) >= kQuietLevel || std::fabs(right) >= kQuietLevel) lastLoudEnd_ = frame + 1;
  }
  // The output's whole length for an input of inputFrames frames, from what
  // has been observed so far (it grows while loud frames come).
  int64_t length(int64_t inputFrames) const;
  // The automatic tail was cut at its cap.
  bool capped(int64_t inputFrames) const;

 private:
  int64_t hold_, fixed_, cap_;
  int64_t lastLoudEnd_ = 0;
};

// Anything that turns input blocks into output blocks: a plug-in binary, an
// engine instance. Two channels each way.
class ResponseSource {
 public:
  virtual ~ResponseSource() = default;
  virtual void process(float* const in[2], float* const out[2], int32_t frames) = 0;
  virtual void process(double* const in[2], double* const out[2], int32_t frames) = 0;
};

struct ImpulseSettings {
  double rate = 48000.0;
  // How many frames the unit impulse lasts: impulseFramesFor(rate) for
  // Vantorelle, whose network takes its input only on the host samples on
  // which it steps.
  int32_t impulseFrames = 1;
  int32_t block = 512;
  bool doublePrecision = false;
  double tailSeconds = -1.0;  // below 0: until it has rung out (TailEnd)
};

struct ImpulseResponse {
  std::vector<double> stereo;  // interleaved left, right
  double rate = 0.0;
  // Still above -96 dBFS within its last 100 ms: cut off while ringing (the
  // analysis then estimates the energy beyond the end).
  bool truncated = false;
};

// One internal step of Vantorelle's network in host samples (1 up to 48 kHz,
// 2 up to 96 kHz, ...): a unit impulse held that long reaches the network as
// one unit impulse, where a single sample would fall between its steps
// (from a new instance, whose first step comes on the last of them).
int32_t impulseFramesFor(double rate);

// A unit impulse on both channels, then silence, in whole blocks until the
// tail ends (counted from the impulse's end). False, with the response incomplete, once *cancel is raised
// (looked at between blocks).
bool renderImpulseResponse(ResponseSource& source, const ImpulseSettings& settings,
                           ImpulseResponse& response, const std::atomic<bool>* cancel = nullptr);

// The energy (L² + R²) of interleaved stereo samples, optionally through an
// octave band filter centred at centreHz (0 for broadband): two constant-peak
// bandpass biquads in series, 24 dB per octave outside the band.
std::vector<double> stereoEnergy(const std::vector<double>& stereo, double rate, double centreHz = 0.0);

// Seconds for a 60 dB decay, extrapolated from the least-squares slope of
// the backward-integrated energy between -5 and -35 dB; below 0 when the
// energy does not fall that far. energy holds one value per frame. For a
// response cut off while still ringing (truncated), the energy beyond the cut
// is estimated from the level of its last 50 ms and the slope, and the fit
// repeated.
double t30(const std::vector<double>& energy, double rate, bool truncated = false);

// One band of a response's decay: its T30 and the backward integral in dB of
// the whole (0 dB at the start), one point every `step` frames from frame 0,
// with the same estimate of the energy beyond a cut as the T30.
struct DecayCurve {
  double centreHz = 0.0;  // 0: broadband
  double t30 = -1.0;      // seconds; below 0 without a 35 dB fall
  std::vector<float> levelDb;
};
DecayCurve decayCurve(const ImpulseResponse& response, double centreHz, int64_t step);

// The octave band centres from 125 Hz whose upper edge lies below Nyquist.
std::vector<double> octaveCentres(double rate);

}  // namespace vantorelle
