#pragma once
// Test scenarios: a text script that drives one plug-in instance from
// creation to the end (rates, parameters, chunks, inputs, process calls).
#include <cstdint>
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
};
void writeOutput(const std::string& path, const Output& output);
Output readOutput(const std::string& path);

// Index of the first sample (interleaved) where the two differ, any NaN
// matching any NaN; -1 when equal (sizes included).
int64_t firstDifference(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace vantorelle::scenario
