// The render tool as a user runs it: files it makes itself go through the
// plug-in binary, and the results are checked against the engine itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/parameter_table.h"
#include "core/preset_file.h"
#include "core/state_chunk.h"
#include "core/version.h"
#include "engine/reverb.h"
#include "tools/presets/factory_presets.h"
#include "tools/render/demo_signal.h"
#include "core/decay_measure.h"
#include "tools/render/render.h"

namespace {

namespace fs = std::filesystem;
namespace vstpreset = vantorelle::vstpreset;
using vantorelle::kDefaultValues;
using vantorelle::ParameterValues;

// What one run of the tool left behind. The status stays -1 until wait() fills it in with the exit
// code, or with 128 plus the signal number when a signal ended the process.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// care check the size or the contents.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenderTool : public testing::Test {
 protected:
  // Builds two levels: root_ holds the captured stdout and stderr, and the work directory below it
  // is where the tool runs. Keeping the captures out of dir_ means that listing() shows just what
  // the test and the tool put there.
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/render-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "work";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path at(const std::string& name) const { return dir_ / name; }

  // Runs the tool in the work directory; its output goes beside it.
  ToolRun run(const std::vector<std::string>& args) const { return wait(start(args)); }

  // Forks and returns at once with the child's pid; the caller must pass it to wait() to collect
  // the status and the output. Both captures have fixed names and are truncated here, so one run
  // has to be waited for before the next is started.
  pid_t start(const std::vector<std::string>& args) const {
    const fs::path out = root_ / "stdout", err = root_ / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      // Relative names in the arguments resolve against the work directory. The child leaves with
      // _exit on failure, so that it does not run the test program's exit handlers or flush its
      // copied stdio buffers a second time.
      if (chdir(dir_.c_str()) != 0) _exit(127);
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      // The pointers refer to the strings in args and to a literal, which stay alive until execv
      // replaces the process; execv does not write to them, so casting away const does no harm.
      std::vector<char*> argv{const_cast<char*>(RENDER_TOOL)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(RENDER_TOOL, argv.data());
      // Reached when execv fails, since it does not return on success. The test then sees status
      // 127, as from a shell that cannot start a command.
      _exit(127);
    }
    return pid;
  }

  // Blocks until the child has ended, so the two capture files are complete before they are read.
  ToolRun wait(pid_t pid) const {
    ToolRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    // Folds both ways of ending into one number: exit code 1 gives 1, and death by SIGTERM, signal
    // 15, gives 143.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(root_ / "stdout");
    r.err = slurp(root_ / "stderr");
    return r;
  }

  // Full paths of the files and directories at any depth below the work directory. Tests take one
  // listing before a run and one after it, and equal sets show that nothing was left or removed.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) names.insert(e.path().string());
    return names;
  }

  fs::path root_, dir_;
};

// Interleaved samples in -0.5..0.5, the same for a seed.
std::vector<double> noise(size_t frames, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  // Drawing floats rather than doubles matters: each value fits a float exactly, so writing it to
  // a float file and reading it back changes no bit.
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<double> s(frames * channels);
  for (double& v : s) v = u(rng);
  return s;
}

// The format is a container and a sample type combined with a bitwise or. The frame count comes
// from the size of s, which should be a multiple of the channel count. A failed ASSERT here leaves
// just this helper; the calling test goes on.
void writeAudio(const fs::path& path, int rate, int channels, int format, const std::vector<double>& s) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // With no file handle to ask, a null argument makes libsndfile report the error of the last
  // failed open.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_double(f, s.data(), static_cast<sf_count_t>(s.size() / channels));
  sf_close(f);
}

// Both members start out empty, so a file that could not be read has 0 frames and format 0, and a
// test's comparisons fail instead of touching bad memory.
struct Audio {
  SF_INFO info{};
  std::vector<double> samples;  // as stored; float and double files exactly
  int64_t frames() const { return info.frames; }
};

Audio readAudio(const fs::path& path) {
  Audio a;
  // libsndfile wants the format field to be zero when it opens a file for reading, which the
  // value-initialised info provides; sf_open then fills in the rate, the channels and the length.
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
  if (!f) return a;
  a.samples.resize(static_cast<size_t>(a.info.frames * a.info.channels));
  sf_readf_double(f, a.samples.data(), a.info.frames);
  sf_close(f);
  return a;
}

// Brings a file to the two-channel layout that engineOutput reads. A mono sample goes to both
// sides, so 0.1, 0.2 becomes 0.1, 0.1, 0.2, 0.2. Anything that is not stereo is treated as mono.
std::vector<double> toStereo(const Audio& a) {
  if (a.info.channels == 2) return a.samples;
  std::vector<double> s;
  for (double v : a.samples) s.insert(s.end(), {v, v});
  return s;
}

// The generator seeds a plug-in created first in a fresh process gets: each
// is 2^32 - r for the first non-zero r that rand gives after srand(1).
uint32_t seedFromRand() {
  int r;
  while ((r = std::rand()) == 0) {
  }
  // Unsigned subtraction wraps modulo 2^32, so r = 1 gives 4294967295.
  return 0u - static_cast<uint32_t>(r);
}

// The order of this array is the parameter numbering that the tool lists, from 0 for RT60 to 6 for
// Distnce. The index is not checked and must lie in 0 to 6.
void setParam(ParameterValues& p, int index, float v) {
  float* members[] = {&p.rt60, &p.furnish, &p.solidWall, &p.reflectWall, &p.predelay, &p.dryWet, &p.distance};
  *members[index] = v;
}

// What the engine makes of a dry stereo signal padded with silence, in
// blocks of the given size: the first `frames` output frames.
template <typename Sample>
std::vector<double> engineOutput(const std::vector<double>& dry, float rate, int block,
                                 const ParameterValues& p, int64_t frames) {
  // Restarts the C library's sequence so that each call gets the pair of seeds a fresh process
  // would get, however many calls came before it in this test program.
  std::srand(1);
  // The declarators are evaluated from left to right, so the left generator takes the first usable
  // number and the right one the next. Swapping them would swap the two noise streams and break
  // the bit-for-bit comparison.
  const uint32_t seedL = seedFromRand(), seedR = seedFromRand();
  auto reverb = std::make_unique<vantorelle::Reverb>(seedL, seedR);
  std::vector<Sample> inL(block), inR(block), outL(block), outR(block);
  std::vector<double> out;
  // Whole blocks are rendered until enough frames exist. For 2960 frames in blocks of 509 that
  // takes six calls and 3054 frames, and the resize after the loop cuts off the last 94.
  for (size_t pos = 0; static_cast<int64_t>(out.size() / 2) < frames; pos += block) {
    for (int i = 0; i < block; ++i) {
      // The index of the left sample of this frame in the interleaved input. As dry holds whole
      // frames, k below its size means that k + 1 is inside it too; beyond the end both sides are
      // fed silence.
      const size_t k = 2 * (pos + i);
      inL[i] = static_cast<Sample>(k < dry.size() ? dry[k] : 0.0);
      inR[i] = static_cast<Sample>(k < dry.size() ? dry[k + 1] : 0.0);
    }
    // The sample type picks the entry point, so float and double callers compare against the
    // matching processing path of the engine.
    if constexpr (std::is_same_v<Sample, float>)
      reverb->processReplacing(inL.data(), inR.data(), outL.data(), outR.data(), block, p, rate);
    else
      reverb->processDoubleReplacing(inL.data(), inR.data(), outL.data(), outR.data(), block, p, rate);
    for (int i = 0; i < block; ++i) out.insert(out.end(), {double(outL[i]), double(outR[i])});
  }
  out.resize(static_cast<size_t>(2 * frames));
  return out;
}

// Index of the first differing sample, -1 when equal (lengths included).
int64_t firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  // The bytes are compared, not the values: 0.0 and -0.0 count as different, and a NaN equals
  // another with the same bits. For stereo data, half the returned index is the frame.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return static_cast<int64_t>(i);
  // When one run is a prefix of the other, the result is the shorter length, the first index at
  // which just one of them has a sample.
  return a.size() == b.size() ? -1 : static_cast<int64_t>(std::min(a.size(), b.size()));
}

// One run described twice: args is what the tool is told, and the other fields are what the engine
// is told for the expected result. The two must agree; a case without --block, for instance,
// carries the tool's default of 512 here.
struct MatchCase {
  const char* what;
  int rate, channels, format, frames, block;
  bool doublePrecision;
  std::vector<std::pair<int, float>> params;
  double tail;
  std::vector<std::string> args;
};

TEST_F(RenderTool, OutputIsWhatTheEngineMakesOfTheInput) {
  // Between them the cases cover both spellings of --set, parameters by name, by index and in
  // another letter case, mono and stereo input, three rates, both precisions and block sizes that
  // do not divide the length.
  const MatchCase cases[] = {
      {"stereo float at 48 kHz, names", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3000, 512, false,
       {{0, 0.8f}, {5, 0.35f}}, 0.05, {"--set", "RT60=0.8", "--set=Dry/Wet=0.35", "--tail", "0.05"}},
      {"mono pcm16 at 96 kHz, index and any case", 96000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2500, 100,
       false, {{3, 0.2f}, {6, 0.6f}}, 0.02,
       {"--block", "100", "--set", "3=0.2", "--set", "distnce=0.6", "--tail", "0.02"}},
      {"double path into double samples, plug-in named", 44100, 2, SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, 2000,
       256, true, {{1, 0.1f}}, 0.03,
       {"--double", "--format", "double", "--block", "256", "--set", "Furnish=0.1", "--tail", "0.03",
        "--plugin", PLUGIN}},
      {"the reference kernel, the same bits", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2000, 509, false,
       {{1, 1.0f}, {6, 0.7f}}, 0.02,
       {"--kernel", "reference", "--block", "509", "--set", "Furnish=1", "--set", "Distnce=0.7", "--tail", "0.02"}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> dry = noise(c.frames, c.channels, 11);
    writeAudio(at("in.snd"), c.rate, c.channels, c.format, dry);
    std::vector<std::string> args{"in.snd", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The file names are reused, so each case overwrites the input and the output of the one
    // before it.
    const ToolRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
    EXPECT_NE(r.out.find("out.wav: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("real time"), std::string::npos) << r.out;

    const Audio out = readAudio(at("out.wav"));
    EXPECT_EQ(out.info.samplerate, c.rate);
    // The input's sample type plays no part here: pcm16 input still gives float output, and just
    // the case that asks for double gets double.
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | (c.doublePrecision ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT));
    // Input plus tail in frames: 3000 frames and 0.05 s at 48 kHz make 3000 + 2400 = 5400.
    // Rounding keeps a product such as 0.03 * 44100 from losing a frame when it comes out a hair
    // below 1323.
    const int64_t frames = c.frames + std::llround(c.tail * c.rate);
    ParameterValues p = kDefaultValues;
    for (auto [index, value] : c.params) setParam(p, index, value);
    // The input is read back from the file instead of using dry, because pcm16 storage rounds the
    // samples and the tool sees the rounded ones.
    const std::vector<double> dryStereo = toStereo(readAudio(at("in.snd")));
    const std::vector<double> expected =
        c.doublePrecision ? engineOutput<double>(dryStereo, c.rate, c.block, p, frames)
                          : engineOutput<float>(dryStereo, c.rate, c.block, p, frames);
    EXPECT_EQ(firstDifference(out.samples, expected), -1);
  }
}

TEST_F(RenderTool, AutomaticTailEndsAfter100MsBelowMinus96Dbfs) {
  // A tenth of a second at this rate is 4800 frames, the length of the quiet stretch that has to
  // close the output.
  const int rate = 48000, frames = 2400, hold = rate / 10;
  const std::vector<double> dry = noise(frames, 2, 3);
  writeAudio(at("in.wav"), rate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, dry);
  ParameterValues p = kDefaultValues;
  p.rt60 = 0.95f;  // a short decay
  const ToolRun r = run({"in.wav", "out.wav", "--set", "RT60=0.95"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Audio out = readAudio(at("out.wav"));
  const int64_t length = out.frames();
  // Makes sure that the frame looked at below, just before the quiet stretch, lies in the tail and
  // not in the input. It also keeps the indices from going negative.
  ASSERT_GT(length, frames + hold);

  const std::vector<double> expected = engineOutput<float>(dry, rate, 512, p, length + rate);
  EXPECT_EQ(firstDifference(out.samples, std::vector<double>(expected.begin(), expected.begin() + 2 * length)), -1);
  // A frame is loud as soon as one of its channels reaches the limit, so a quiet frame needs both
  // below it.
  auto loud = [&](int64_t i) {
    return std::fabs(expected[2 * i]) >= vantorelle::kQuietLevel || std::fabs(expected[2 * i + 1]) >= vantorelle::kQuietLevel;
  };
  // The two checks together pin the length to the frame. The last 4800 frames are quiet, so the
  // tool did not stop early, and the frame before them is loud, so it did not run on after the
  // first stretch that was long enough.
  EXPECT_TRUE(loud(length - hold - 1));
  for (int64_t i = length - hold; i < length; ++i) ASSERT_FALSE(loud(i)) << i;
}

// The expected lengths are the 1000 input frames plus the tail at 44.1 kHz: 0.5 s adds 22050, and
// the cap of 30 s adds 1323000.
TEST_F(RenderTool, TailLengthGivenOrCapped) {
  writeAudio(at("in.wav"), 44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(1000, 2, 5));
  struct {
    std::vector<std::string> args;
    int64_t frames;
    bool capped;
  } cases[] = {
      {{"--tail", "0"}, 1000, false},
      {{"--tail", "0.5"}, 1000 + 22050, false},
      {{"--set", "RT60=0.05"}, 1000 + 30 * 44100, true},  // sustains past the cap
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"in.wav", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAudio(at("out.wav")).frames(), c.frames) << c.args[0];
    // The report has to mention the cap when it cut the tail and must not mention it otherwise, so
    // both directions are compared.
    EXPECT_EQ(r.out.find("cap") != std::string::npos, c.capped) << r.out;
  }
}

// The container comes from the extension in any letter case, and the sample type from --format.
// Without the option, flac gets 24-bit integers, as it cannot hold the float samples that wav gets
// by default.
TEST_F(RenderTool, OutputFormatFollowsExtensionAndOption) {
  writeAudio(at("in.wav"), 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, noise(500, 2, 8));
  const struct {
    const char* name;
    const char* format;
    int expected;
  } cases[] = {
      {"out.aiff", "pcm16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"out.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"out.WAV", "pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"out.wav", "double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"in.wav", c.name, "--tail", "0.1"};
    // A null format stands for leaving the option out, which tests the default for that extension.
    if (c.format) args.insert(args.end(), {"--format", c.format});
    const ToolRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio out = readAudio(at(c.name));
    EXPECT_EQ(out.info.format, c.expected) << c.name;
    EXPECT_EQ(out.info.samplerate, 22050) << c.name;
    // The tail of 0.1 s at 22050 Hz is 2205 frames, whatever the container.
    EXPECT_EQ(out.frames(), 500 + 2205) << c.name;
  }
}

// Listing needs no audio files. Each row shows the index, the name, the value from 0 to 1 and the
// plug-in's own display of it, so the defaults are checked together with their display text.
TEST_F(RenderTool, ParametersListedAfterChunkAndSet) {
  const ToolRun defaults = run({"--list-params"});
  ASSERT_EQ(defaults.status, 0) << defaults.err;
  EXPECT_EQ(defaults.out,
            " 0  RT60      0.650000  6\n"
            " 1  Furnish   0.750000  3\n"
            " 2  SolidWl   0.750000  3\n"
            " 3  ReflcWl   0.750000  3\n"
            " 4  Predlay   0.540000  1194\n"
            " 5  Dry/Wet   0.500000  0.500000\n"
            " 6  Distnce   0.000000  0.000000\n");

  const ToolRun saved = run({"--set", "RT60=0.3", "--set", "Predlay=0.1", "--save-chunk", "state.bin", "--list-params"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string chunk = slurp(at("state.bin"));
  // Seven parameters of four bytes each, with no header around them.
  ASSERT_EQ(chunk.size(), 28u);
  float first;
  // Parameter 0 comes first in the chunk. Copying the bytes avoids reading a float through a char
  // pointer that may not be aligned for it.
  std::memcpy(&first, chunk.data(), 4);
  EXPECT_EQ(first, 0.3f);
  // The listing printed while saving is the reference, so values and display text both have to
  // survive the way through the file.
  EXPECT_EQ(run({"--chunk", "state.bin", "--list-params"}).out, saved.out);

  // --set applies on top of the chunk, whatever the order on the line.
  const ToolRun both = run({"--set", "Predlay=0.5", "--chunk", "state.bin", "--list-params"});
  // RT60 can have come just from the chunk, while Predlay was 0.1 in the chunk and must show the
  // 0.5 given by --set.
  EXPECT_NE(both.out.find(" 0  RT60      0.300000  2\n"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find(" 4  Predlay   0.500000  1024\n"), std::string::npos) << both.out;
}

TEST_F(RenderTool, DemoWritesDryAndWet) {
  const ToolRun r = run({});
  ASSERT_EQ(r.status, 0) << r.err;
  // One line of report for each of the two files.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_EQ(r.out.rfind("demo/dry.wav: 4.00 s at 48000 Hz", 0), 0u) << r.out;

  const std::vector<double> signal = render::demoSignal();
  // The dry file holds floats, so the generated doubles are rounded the same way before they are
  // compared, and the engine is fed these rounded samples as well.
  std::vector<double> asFloats(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) asFloats[i] = static_cast<float>(signal[i]);
  EXPECT_EQ(firstDifference(readAudio(at("demo/dry.wav")).samples, asFloats), -1);
  const Audio wet = readAudio(at("demo/wet.wav"));
  // The demo signal is 4 s, or 192000 frames, so a longer file shows that a tail was rendered. The
  // comparison below then takes its length from the file.
  EXPECT_GT(wet.frames(), 4 * 48000);
  EXPECT_EQ(firstDifference(wet.samples, engineOutput<float>(asFloats, 48000.0f, 512, kDefaultValues, wet.frames())), -1);
}

TEST_F(RenderTool, MeasurePrintsTheDecayOfTheImpulseResponse) {
  const ToolRun r = run({"--measure", "--set", "RT60=0.9"});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t line = r.out.find("broadband");
  ASSERT_NE(line, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 kHz"), std::string::npos) << r.out;
  // Skips the nine letters of "broadband"; atof passes over the spaces and stops after the number.
  const double printed = std::atof(r.out.c_str() + line + 9);

  ParameterValues p = kDefaultValues;
  p.rt60 = 0.9f;
  // The input is a single frame of 1.0 on both sides followed by silence, rendered for 3 s. The
  // tolerance used below is wide enough for a figure rounded to two decimals, which can be off by
  // 0.005.
  std::vector<double> impulse = engineOutput<float>({1.0, 1.0}, 48000.0f, 512, p, 3 * 48000);
  EXPECT_NEAR(printed, vantorelle::t30(vantorelle::stereoEnergy(impulse, 48000.0), 48000.0), 0.006);
}

// Each case is one mistake and a part of the message it must give. The two ENTRY_PLUGIN paths are
// the stub libraries that load but cannot be used as plug-ins.
TEST_F(RenderTool, ErrorsSayWhatIsWrongAndLeaveNoFile) {
  writeAudio(at("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(800, 2, 1));
  writeAudio(at("three.wav"), 48000, 3, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(800, 3, 1));
  std::ofstream(at("notes.wav")) << "not audio\n";
  fs::create_directory(at("taken.wav"));  // the target name is a directory

  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"missing.wav", "out.wav"}, "cannot read missing.wav: No such file"},
      {{"notes.wav", "out.wav"}, "notes.wav is not an audio file"},
      {{"three.wav", "out.wav"}, "three.wav has 3 channels"},
      {{"in.wav", "no-dir/out.wav"}, "cannot write no-dir/out.wav"},
      {{"in.wav", "taken.wav"}, "cannot write taken.wav"},  // fails at the very end
      {{"in.wav", "out.xyz"}, "cannot tell the output format"},
      {{"in.wav", "out.wav", "--format", "pcm12"}, "unknown sample format 'pcm12'"},
      {{"in.wav", "out.flac", "--format", "float"}, "cannot hold float"},
      {{"in.wav", "out.wav", "--plugin", "missing.so"}, "cannot load plug-in missing.so"},
      {{"in.wav", "out.wav", "--plugin", NO_ENTRY_PLUGIN}, "exports neither VSTPluginMain nor main"},
      {{"in.wav", "out.wav", "--plugin", NULL_ENTRY_PLUGIN}, "the entry point returned null"},
      {{"in.wav", "out.wav", "--set", "Size=0.5"}, "unknown parameter 'Size' (choose a name or index: 0 RT60, 1 Furnish"},
      {{"in.wav", "out.wav", "--set", "7=0.5"}, "unknown parameter '7'"},
      {{"in.wav", "out.wav", "--set", "RT60=1.5"}, "--set RT60 wants a number from 0 to 1, not '1.5'"},
      {{"in.wav", "out.wav", "--set", "RT60"}, "--set wants NAME=VALUE"},
      {{"in.wav", "out.wav", "--block", "0"}, "--block wants a number from 1"},
      {{"in.wav", "out.wav", "--block", "2.5"}, "--block wants a whole number"},
      {{"in.wav", "out.wav", "--tail", "soon"}, "--tail wants a number"},
      {{"in.wav", "out.wav", "--chunk", "missing.bin"}, "cannot read chunk missing.bin"},
      {{"in.wav", "out.wav", "--bogus"}, "unknown option --bogus"},
      {{"in.wav", "out.wav", "--kernel", "turbo"}, "the plug-in has no kernel path turbo"},
      {{"in.wav", "out.wav", "--block"}, "--block needs a value"},
      {{"in.wav"}, "give both an input and an output file"},
      {{"--measure", "in.wav", "out.wav"}, "--measure takes no files"},
  };
  // Taken after the input files and the directory are in place, so whatever differs later came
  // from a run.
  const std::set<std::string> before = listing();
  for (const auto& c : cases) {
    const ToolRun r = run(c.args);
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 looks just at the start, which makes this a test for the prefix. With
    // the count of newlines below, it holds the tool to one line per error.
    EXPECT_EQ(r.err.rfind("vantorelle-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listing(), before);  // no output and no temporary file
  }
}

TEST_F(RenderTool, InterruptedRenderLeavesNoFile) {
  writeAudio(at("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(4800, 2, 2));
  const std::set<std::string> before = listing();
  // Ten minutes of tail: long enough to be interrupted while writing.
  const pid_t pid = start({"in.wav", "out.wav", "--tail", "600"});
  bool writing = false;
  for (int i = 0; i < 2000 && !writing; ++i) {
    // An additional name in the work directory is the sign that the output has been begun. Each
    // round sleeps 1 ms, so the loop gives the tool about two seconds or more before giving up.
    writing = listing().size() > before.size();
    if (!writing) usleep(1000);
  }
  ASSERT_TRUE(writing);
  kill(pid, SIGTERM);
  // Gives 143 whether the tool dies of the signal or exits with that code after cleaning up, as
  // wait() maps both to the same number.
  EXPECT_EQ(wait(pid).status, 128 + SIGTERM);
  EXPECT_EQ(listing(), before);
}

// --set arguments that give the plug-in exactly these values.
std::vector<std::string> setArgs(const ParameterValues& p) {
  std::vector<std::string> args;
  for (int32_t i = 0; i < vantorelle::kNumParameters; ++i) {
    char text[64];
    // Nine significant digits are enough to bring any float back to the same bits, which the exact
    // comparisons of the renders depend on.
    std::snprintf(text, sizeof text, "%s=%.9g", vantorelle::kParameters[i].name,
                  vantorelle::parameterValue(p, i));
    args.insert(args.end(), {"--set", text});
  }
  return args;
}

// The raw state as the plug-in would save it, from the engine's own encoder, so the tests do not
// repeat the layout.
std::vector<uint8_t> chunkOf(const ParameterValues& p) {
  unsigned char chunk[vantorelle::kChunkSize];
  vantorelle::encodeChunk(p, chunk);
  return std::vector<uint8_t>(chunk, chunk + sizeof chunk);
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are on hand
  // for the next run. An empty vector still creates the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bytesOf(const fs::path& path) {
  const std::string s = slurp(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Takes each preset three ways: its .fxp file, its values as --set arguments, and the engine fed
// directly. The file and the table agree when all three give the same bits. The file must carry
// the preset's name in the table.
TEST_F(RenderTool, EveryFactoryPresetRendersAsItsValues) {
  writeAudio(at("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(3000, 2, 4));
  for (const vantorelle::FactoryPreset& preset : vantorelle::readFactoryPresets(FACTORY_TSV)) {
    SCOPED_TRACE(preset.name);
    const std::string fxp = std::string(FXP_DIR) + "/" + preset.name + ".fxp";
    const ToolRun viaFile = run({"in.wav", "file.wav", "--tail", "0.3", "--chunk", fxp});
    ASSERT_EQ(viaFile.status, 0) << viaFile.err;
    std::vector<std::string> args{"in.wav", "set.wav", "--tail", "0.3"};
    for (const std::string& a : setArgs(preset.values)) args.push_back(a);
    ASSERT_EQ(run(args).status, 0);
    const Audio file = readAudio(at("file.wav")), set = readAudio(at("set.wav"));
    // The 0.3 s tail adds 14400 frames at 48 kHz.
    EXPECT_EQ(file.frames(), 3000 + 14400);
    EXPECT_EQ(firstDifference(file.samples, set.samples), -1);
    EXPECT_EQ(firstDifference(file.samples, engineOutput<float>(toStereo(readAudio(at("in.wav"))), 48000.0f,
                                                                512, preset.values, file.frames())),
              -1);
  }
}

TEST_F(RenderTool, PresetFilesLoadAndSaveInEveryForm) {
  ParameterValues p = kDefaultValues;
  p.rt60 = 0.3f;
  p.distance = 0.25f;
  // The same two changes as made to p above; the two have to be kept in step, because chunkOf(p)
  // is compared with what the tool saves after these options.
  const std::vector<std::string> sets = {"--set", "RT60=0.3", "--set", "Distnce=0.25"};
  auto withSets = [&](std::vector<std::string> args) {
    args.insert(args.end(), sets.begin(), sets.end());
    return args;
  };
  const std::string expected = run(withSets({"--list-params"})).out;
  // Guards the later comparisons: if the options had no effect, each listing would show the
  // defaults and still match.
  ASSERT_NE(expected.find("0.300000  2"), std::string::npos) << expected;
  // What the parser should demand of a file: program or bank, this plug-in's identifier, seven
  // parameters and a chunk of 28 bytes.
  const vstpreset::Expectation program{false, vantorelle::kUniqueID, 7, 28}, bank{true, vantorelle::kUniqueID, 7, 28};

  // A program with its name, as hosts read it, and back.
  ASSERT_EQ(run(withSets({"--list-params", "--save-chunk", "mine.FXP", "--preset-name", "My Hall"})).status, 0);
  vstpreset::Preset saved;
  std::string why;
  std::vector<uint8_t> file = bytesOf(at("mine.FXP"));
  // The upper-case extension must select the program form too. The file is parsed by the library
  // and not by the tool, so an error shared by the tool's saving and loading would still show.
  ASSERT_TRUE(vstpreset::parse(file.data(), file.size(), program, saved, why)) << why;
  EXPECT_EQ(saved.form, vstpreset::Form::ProgramChunk);
  EXPECT_EQ(saved.name, "My Hall");
  EXPECT_EQ(saved.pluginVersion, 1);  // the effect record's version, as hosts write it
  EXPECT_EQ(saved.chunk, chunkOf(p));
  EXPECT_EQ(run({"--list-params", "--chunk", "mine.FXP"}).out, expected);

  // A loaded program's name is kept when it is saved again; the default is
  // the plug-in's program name.
  ASSERT_EQ(run({"--list-params", "--chunk", "mine.FXP", "--save-chunk", "again.fxp"}).status, 0);
  file = bytesOf(at("again.fxp"));
  ASSERT_TRUE(vstpreset::parse(file.data(), file.size(), program, saved, why)) << why;
  EXPECT_EQ(saved.name, "My Hall");
  ASSERT_EQ(run({"--list-params", "--save-chunk", "plain.fxp"}).status, 0);
  file = bytesOf(at("plain.fxp"));
  ASSERT_TRUE(vstpreset::parse(file.data(), file.size(), program, saved, why)) << why;
  // No file was loaded and no name was given here, so the name comes from the plug-in itself.
  EXPECT_EQ(saved.name, "Default");

  // A bank, the form hosts save this plug-in's whole state in.
  ASSERT_EQ(run(withSets({"--list-params", "--save-chunk", "all.fxb"})).status, 0);
  file = bytesOf(at("all.fxb"));
  ASSERT_TRUE(vstpreset::parse(file.data(), file.size(), bank, saved, why)) << why;
  EXPECT_EQ(saved.chunk, chunkOf(p));
  EXPECT_EQ(run({"--list-params", "--chunk", "all.fxb"}).out, expected);

  // The plain form some hosts write: one float per parameter.
  std::vector<float> params;
  for (int32_t i = 0; i < 7; ++i) params.push_back(vantorelle::parameterValue(p, i));
  // Written by the library because the tool saves chunks; this covers the loading side of the form
  // that has no chunk.
  writeBytes(at("params.fxp"), vstpreset::writeProgramParams(vantorelle::kUniqueID, 1, "Plain", params));
  EXPECT_EQ(run({"--list-params", "--chunk", "params.fxp"}).out, expected);

  // Any other extension: the raw chunk.
  ASSERT_EQ(run(withSets({"--list-params", "--save-chunk", "raw.chunk"})).status, 0);
  // Equality of all bytes shows that no preset header was put in front of the state.
  EXPECT_EQ(bytesOf(at("raw.chunk")), chunkOf(p));
}

TEST_F(RenderTool, BadPresetFilesNameTheFileAndTheReasonAndNothingIsWritten) {
  writeAudio(at("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(800, 2, 1));
  // A sound program file that the cases below damage in one place each, so that the message can be
  // traced to that one change.
  const std::vector<uint8_t> good =
      vstpreset::writeProgramChunk(vantorelle::kUniqueID, 1, 7, "P", chunkOf(kDefaultValues));
  // Works on a copy and overwrites bytes from the offset on without changing the length. The
  // parameter hides the fixture's at() inside the lambda.
  auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
    return f;
  };
  std::vector<float> outOfRange(7, 0.5f);
  outOfRange[2] = 1.5f;
  std::vector<float> notANumber(7, 0.5f);
  // A NaN is neither below 0 nor above 1, so a plain range comparison would let it through; it
  // needs a case of its own.
  notANumber[6] = NAN;
  const struct {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"wave.fxp", edited(0, {'R', 'I', 'F', 'F'}), "cannot load wave.fxp: not a VST preset file (magic 'RIFF'"},
      {"other.fxp", edited(16, {'Z', 'c', 'r', 'b'}), "cannot load other.fxp: made for plug-in 'Zcrb', not 'vntr'"},
      {"cut.fxp", std::vector<uint8_t>(good.begin(), good.begin() + 30), "cannot load cut.fxp: truncated header"},
      {"size.fxp", edited(4, {0, 0, 0, 81}), "cannot load size.fxp: the size field says 81 bytes"},
      {"short.fxp", vstpreset::writeProgramChunk(vantorelle::kUniqueID, 1, 7, "P", std::vector<uint8_t>(20)),
       "cannot load short.fxp: the chunk holds 20 bytes, fewer than the 28"},
      {"bank.fxp", vstpreset::writeBankChunk(vantorelle::kUniqueID, 1, 0, chunkOf(kDefaultValues)),
       "cannot load bank.fxp: a bank ('FBCh'), not a program"},
      {"program.fxb", good, "cannot load program.fxb: a program ('FPCh'), not a bank"},
      {"range.fxp", vstpreset::writeProgramParams(vantorelle::kUniqueID, 1, "P", outOfRange),
       "cannot load range.fxp: parameter 2 (SolidWl) is 1.500000, outside 0 to 1"},
      {"nan.fxp", vstpreset::writeProgramParams(vantorelle::kUniqueID, 1, "P", notANumber),
       "parameter 6 (Distnce) is nan"},
      {"short.chunk", std::vector<uint8_t>(12), "cannot load short.chunk: the chunk holds 12 bytes, fewer than the 28"},
      {"empty.chunk", {}, "cannot load empty.chunk: the file is empty"},
  };
  // The files are all written before the listing is taken, so they belong to the expected contents
  // of the directory.
  for (const auto& c : cases) writeBytes(at(c.file), c.bytes);
  const std::set<std::string> before = listing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Asks for a render and a saved state at once, so that a bad preset has to stop both.
    const ToolRun r = run({"in.wav", "out.wav", "--chunk", c.file, "--save-chunk", "saved.fxp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(listing(), before);  // neither the render nor the saved state
  }
  const struct {
    std::vector<std::string> args;
    const char* message;
  } options[] = {
      {{"--save-chunk", "x.fxp", "--preset-name", std::string(25, 'n')}, "--preset-name takes at most 24 characters"},
      {{"--save-chunk", "x.chunk", "--preset-name", "Hall"}, "give --save-chunk FILE.fxp too"},
      {{"--preset-name", "Hall"}, "give --save-chunk FILE.fxp too"},
  };
  for (const auto& c : options) {
    std::vector<std::string> args{"in.wav", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(listing(), before);
  }
}

TEST_F(RenderTool, VersionAndKnownExtensionsEachOnce) {
  EXPECT_EQ(run({"--version"}).out, std::string("vantorelle-render ") + vantorelle::kVersionString + "\n");

  writeAudio(at("in.wav"), 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, noise(100, 2, 1));
  const ToolRun r = run({"in.wav", "out.xyz"});
  // The text searched for is 19 characters long, which is the number skipped below to reach the
  // first extension; changing the message means changing both.
  const size_t open = r.err.find("(known extensions: ");
  ASSERT_NE(open, std::string::npos) << r.err;
  std::stringstream list(r.err.substr(open + 19, r.err.find(')', open) - open - 19));
  std::set<std::string> seen;
  // Splits at the commas and drops the one space that follows each. insert() reports false for a
  // name already in the set, which is how a repeated extension is caught.
  for (std::string e; std::getline(list, e, ',');) {
    if (!e.empty() && e[0] == ' ') e.erase(0, 1);
    EXPECT_TRUE(seen.insert(e).second) << e << " twice in " << r.err;
  }
  EXPECT_TRUE(seen.count("wav") && seen.count("mat") && seen.count("flac")) << r.err;
}

}  // namespace
