/*
 * Turns a scenario script into a list of commands, generates the stereo input they ask for, and
 * stores, reloads and compares the resulting samples. An input command goes to start(), and next()
 * then yields frames, with state that carries on across blocks. The seed functions replay draws
 * from the C library's rand for the output's header. Samples go to disk in little-endian order and
 * are compared by bit pattern.
 */
#include "testing/scenario/scenario.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantorelle::scenario {
namespace {

[[noreturn]] void fail(int line, const std::string& what) {
  throw std::runtime_error("scenario line " + std::to_string(line) + ": " + what);
}

// strtod must consume the whole word, so 0.5, 1e-3 and inf pass while 12x fails. A line that runs
// out of words also ends here, which is how a chunk with six values is rejected.
double number(std::istringstream& words, int line) {
  std::string word;
  if (!(words >> word)) fail(line, "missing number");
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0') fail(line, "not a number: " + word);
  return v;
}

// Zero would map to zero forever, so start() never supplies it, and a nonzero state cannot become
// zero. State 1 becomes 8193, is unchanged by the right shift and ends as 270369.
uint32_t xorshift(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace

std::vector<Command> parse(const std::string& text) {
  std::vector<Command> commands;
  std::istringstream lines(text);
  std::string raw;
  int lineNumber = 0;
  while (std::getline(lines, raw)) {
    ++lineNumber;
    const size_t hash = raw.find('#');
    std::istringstream words(hash == std::string::npos ? raw : raw.substr(0, hash));
    std::string op;
    if (!(words >> op)) continue;
    Command c;
    c.line = lineNumber;
    if (op == "rate") {
      c.op = Op::Rate;
      c.value = number(words, lineNumber);
    } else if (op == "param") {
      c.op = Op::Param;
      c.index = static_cast<int32_t>(number(words, lineNumber));
      c.value = number(words, lineNumber);
    } else if (op == "chunk") {
      c.op = Op::Chunk;
      for (float& v : c.chunk) v = static_cast<float>(number(words, lineNumber));
    } else if (op == "input") {
      c.op = Op::Input;
      std::string kind;
      words >> kind;
      if (kind == "silence") {
        c.input = InputKind::Silence;
      } else if (kind == "const") {
        c.input = InputKind::Const;
        c.a = number(words, lineNumber);
        c.b = number(words, lineNumber);
      } else if (kind == "impulse") {
        c.input = InputKind::Impulse;
        c.a = number(words, lineNumber);
      } else if (kind == "noise" || kind == "noisef") {
        c.input = kind == "noise" ? InputKind::Noise : InputKind::NoiseFloat;
        c.a = number(words, lineNumber);
        c.noiseSeed = static_cast<uint32_t>(number(words, lineNumber));
      } else {
        fail(lineNumber, "unknown input: " + kind);
      }
    } else if (op == "process" || op == "inplace") {
      c.op = Op::Process;
      c.inPlace = op == "inplace";
      std::string precision;
      words >> precision;
      if (precision != "f32" && precision != "f64") fail(lineNumber, "precision must be f32 or f64");
      c.doublePrecision = precision == "f64";
      c.frames = static_cast<int32_t>(number(words, lineNumber));
    } else if (op == "mains") {
      c.op = Op::Mains;
      c.value = number(words, lineNumber);
    } else if (op == "seed") {
      c.op = Op::Seed;
      c.value = number(words, lineNumber);
    } else {
      fail(lineNumber, "unknown command: " + op);
    }
    commands.push_back(c);
  }
  return commands;
}

std::vector<Command> parseFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  return parse(text.str());
}

void InputGenerator::start(const Command& c) {
  kind_ = c.input;
  a_ = c.a;
  b_ = c.b;
  impulsePending_ = c.input == InputKind::Impulse;
  // Both states must be nonzero for xorshift. The multiplier is odd, so modulo 2^32 the product is
  // zero only for seed 0. Seed 1 starts left at 1 and right at 2654435761, so the channels get
  // different noise.
  left_ = c.noiseSeed != 0 ? c.noiseSeed : 1;
  const uint32_t right = c.noiseSeed * 2654435761u;
  right_ = right != 0 ? right : 1;
}

void InputGenerator::next(double& left, double& right) {
  switch (kind_) {
    case InputKind::Silence:
      left = right = 0.0;
      break;
    case InputKind::Const:
      left = a_;
      right = b_;
      break;
    case InputKind::Impulse:
      // Only the first frame after start() carries the amplitude, however the frames are split
      // into blocks.
      left = right = impulsePending_ ? a_ : 0.0;
      impulsePending_ = false;
      break;
    case InputKind::Noise:
    case InputKind::NoiseFloat:
      left_ = xorshift(left_);
      // Reading the state as signed and dividing by 2^31 gives a value from -1 up to but not
      // including 1, before scaling. State 270369 gives about 0.000126.
      left = a_ * (static_cast<double>(static_cast<int32_t>(left_)) / 2147483648.0);
      right_ = xorshift(right_);
      right = a_ * (static_cast<double>(static_cast<int32_t>(right_)) / 2147483648.0);
      if (kind_ == InputKind::NoiseFloat) {
        // Rounded to float and widened again, so an f64 call receives exactly the values an f32
        // call would.
        left = static_cast<float>(left);
        right = static_cast<float>(right);
      }
      break;
  }
}

void writeOutput(const std::string& path, const Output& output) {
  std::ofstream file(path, std::ios::binary);
  // Bytes 0 to 7 identify the format, 8 to 11 hold the left seed and 12 to 15 the right, low byte
  // first on any machine.
  unsigned char header[16] = {'V', 'H', 'O', 'U', 'T', '0', '0', '1'};
  for (int i = 0; i < 4; ++i) {
    header[8 + i] = static_cast<unsigned char>(output.seedL >> (8 * i));
    header[12 + i] = static_cast<unsigned char>(output.seedR >> (8 * i));
  }
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  for (double v : output.samples) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  if (!file) throw std::runtime_error("cannot write " + path);
}

Output readOutput(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  // After the 16 header bytes the size must be a whole number of 16-byte frames, which keeps the
  // loop below inside the buffer. A 48-byte file holds 2 frames; a bare header is a valid empty
  // output.
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "VHOUT001", 8) != 0 || (bytes.size() - 16) % 16)
    throw std::runtime_error("not an output file: " + path);
  auto word = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return v;
  };
  Output out;
  out.seedL = static_cast<uint32_t>(word(8, 4));
  out.seedR = static_cast<uint32_t>(word(12, 4));
  for (size_t at = 16; at < bytes.size(); at += 8) {
    const uint64_t bits = word(at, 8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    out.samples.push_back(v);
  }
  return out;
}

unsigned seedFor(const std::vector<Command>& commands, const char* seedOption) {
  unsigned seed = 1;
  for (const Command& c : commands)
    if (c.op == Op::Seed) seed = static_cast<unsigned>(c.value);
  if (seedOption) seed = static_cast<unsigned>(std::strtoul(seedOption, nullptr, 10));
  return seed;
}

uint32_t replaySeed() {
  // Multiplying by 0xFFFFFFFF negates modulo 2^32, so a draw of 5 gives 4294967291 and ends the
  // loop. A draw of 0 gives 0 and is repeated, using up one more rand value.
  uint32_t state = 1;
  while (state < 16386) state = static_cast<uint32_t>(std::rand()) * 0xFFFFFFFFu;
  return state;
}

void replaySeeds(unsigned seed, Output& out) {
  std::srand(seed);
  out.seedL = replaySeed();
  out.seedR = replaySeed();
}

int32_t largestBlock(const std::vector<Command>& commands) {
  int32_t largest = 1;
  for (const Command& c : commands)
    if (c.op == Op::Process && c.frames > largest) largest = c.frames;
  return largest;
}

std::runtime_error failureAt(const Command& c, const std::string& what) {
  return std::runtime_error("scenario line " + std::to_string(c.line) + ": " + what);
}

int64_t firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Comparing bits rather than values makes 0.0 and -0.0 differ.
    const bool same = (std::isnan(a[i]) && std::isnan(b[i])) || std::memcmp(&a[i], &b[i], sizeof(double)) == 0;
    if (!same) return static_cast<int64_t>(i);
  }
  // When one vector is a prefix of the other, the shorter length is the answer: 4 and 6 samples
  // that agree so far give 4, which replay.cpp reports as a difference in frame counts.
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

}  // namespace vantorelle::scenario
