#pragma once
// Test scenarios: a text script that drives one plug-in instance from
// creation to the end (rates, parameters, chunks, inputs, process calls).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorelle::scenario {

enum class Op { Rate, Param, Chunk, Input, Process, Mains, Seed };
enum class InputKind { Silence, Const, Impulse, Noise, NoiseFloat };

struct Command {
  Op op = Op::Rate;
  int line = 0;             // line number in the script, for messages
  double value = 0.0;       // rate, param value, mains, seed
  int32_t index = 0;        // param index
  float chunk[7] = {};      // chunk values
  InputKind input = InputKind::Silence;
  double a = 0.0, b = 0.0;  // const L R / impulse or noise amplitude
  uint32_t noiseSeed = 0;
  bool doublePrecision = false;  // process f64
  bool inPlace = false;
  int32_t frames = 0;            // may be 0 or negative
};

// Parses a script; throws std::runtime_error naming the line on bad input.
std::vector<Command> parse(const std::string& text);
std::vector<Command> parseFile(const std::string& path);

// Produces the scripted input, one stereo host sample at a time.
class InputGenerator {
 public:
  void start(const Command& inputCommand);  // a new input command starts afresh
  void next(double& left, double& right);
  // The next frames into two channels of the host's sample type (nothing
  // for a count of 0 or less).
  template <typename Sample>
  void fill(Sample* left, Sample* right, int64_t frames) {
    for (int64_t i = 0; i < frames; ++i) {
      double l, r;
      next(l, r);
      left[i] = static_cast<Sample>(l);
      right[i] = static_cast<Sample>(r);
    }
  }

 private:
  InputKind kind_ = InputKind::Silence;
  double a_ = 0.0, b_ = 0.0;
  bool impulsePending_ = false;
  uint32_t left_ = 1, right_ = 1;
};

// Output files: "VHOUT001", the two generator seeds, then L/R doubles per frame.
struct Output {
  uint32_t seedL = 0, seedR = 0;
  std::vector<double> samples;  // interleaved left, right
  // Frames of two output channels, widened to double.
  template <typename Sample>
  void append(const Sample* left, const Sample* right, int64_t frames) {
    for (int64_t i = 0; i < frames; ++i) {
      samples.push_back(static_cast<double>(left[i]));
      samples.push_back(static_cast<double>(right[i]));
    }
  }
};
void writeOutput(const std::string& path, const Output& output);
Output readOutput(const std::string& path);

// ---- What every host's run shares ----

// The seed for srand right before the instance is created: --seed N when
// given, else the scenario's own seed command, else 1 (the C library's
// initial state).
unsigned seedFor(const std::vector<Command>& commands, const char* seedOption);
// The generator seed rule, replayed with the same C library rand.
uint32_t replaySeed();
// srand(seed), then the two seeds an instance created right after it drew,
// into the output's header.
void replaySeeds(unsigned seed, Output& out);
// The largest frame count of the process commands, at least 1.
int32_t largestBlock(const std::vector<Command>& commands);
// "scenario line N: what", to throw for a command a host cannot play.
std::runtime_error failureAt(const Command& c, const std::string& what);

// Index of the first sample (interleaved) where the two differ, any NaN
// matching any NaN; -1 when equal (sizes included).
int64_t firstDifference(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace vantorelle::scenario
