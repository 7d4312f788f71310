// vantorelle-render: runs audio files through a VST 2.4 plug-in the way a
// DAW does, and with no files renders the built-in demo.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/decay_measure.h"
#include "core/identity.h"
#include "core/preset_file.h"
#include "core/state_chunk.h"
#include "core/version.h"
#include "tools/render/audio_file.h"
#include "tools/render/demo_signal.h"
#include "tools/render/error.h"
#include "tools/render/plugin.h"
#include "tools/render/render.h"

using namespace render;
namespace vstpreset = vantorelle::vstpreset;

namespace {

// Turns the command line into one run of a plug-in and reports the result. Options are parsed and
// cross-checked before the single Plugin is loaded; its state is then built in a fixed order
// (chunk file, then --set values, then the optional save), and one action follows: list, measure,
// demo or file render. Both renders go through renderThrough, with small Source and Sink adapters
// hiding where samples come from and go to. Output files appear on commit(), so a failed render
// leaves no partial file. Errors travel as exceptions up to main.
const char kUsage[] =
    "usage: vantorelle-render [options] IN OUT    render IN through the plug-in into OUT\n"
    "       vantorelle-render [options]           render the demo: demo/dry.wav, demo/wet.wav\n"
    "       vantorelle-render [options] --measure print the decay time of an impulse\n"
    "       vantorelle-render [options] --list-params\n"
    "options:\n"
    "  --set NAME=V       parameter by name or index, V from 0 to 1 (repeatable)\n"
    "  --chunk FILE       load the plug-in's state from FILE before any --set: a VST\n"
    "                     preset (.fxp) or bank (.fxb), else the raw chunk bytes\n"
    "  --save-chunk FILE  store the plug-in's state after --chunk and --set: as a\n"
    "                     .fxp or .fxb by the extension, else as the raw chunk\n"
    "  --preset-name TEXT the name in a saved .fxp (default: the program's name)\n"
    "  --list-params      print index, name, value and display of each parameter\n"
    "  --plugin PATH      a Linux VST 2.4 plug-in (default: Vantorelle.so beside this\n"
    "                     program, in ../lib/vst, or in its build tree)\n"
    "  --block N          frames per process call (default 512)\n"
    "  --double           process through the 64-bit path\n"
    "  --kernel NAME      Vantorelle's engine on one kernel path: reference (the\n"
    "                     per-stage form, to check a suspected fault of the fast\n"
    "                     kernels), sse2, avx2, neon or generic where present\n"
    "  --tail SECONDS     silence processed after the input (default: until the output\n"
    "                     stays below -96 dBFS for 100 ms, at most 30 s)\n"
    "  --format F         output samples: pcm16, pcm24, float (default) or double;\n"
    "                     the container follows the extension (wav, aiff, flac, ...)\n"
    "  --measure          T30 per octave band and broadband, from an impulse\n"
    "  --rate HZ          sample rate for --measure (default 48000)\n"
    "  --version          print the version\n";

// One run's settings, with the defaults used when an option is absent. A negative tail means
// --tail was not given: the parser accepts 0 to 3600, so no user value can collide with it. After
// parseOptions, files holds either no paths or exactly two.
struct Options {
  std::vector<std::string> files;
  std::vector<std::string> sets;
  std::string plugin, chunk, saveChunk, format, presetName, kernel;
  bool presetNameGiven = false, version = false;
  int block = 512;
  bool doublePrecision = false, listParams = false, measure = false, help = false;
  double tail = -1.0;
  double rate = 48000.0;
};

// The extension of a path's last component, in lower case.
std::string extension(const std::string& path) {
  // A dot before the last slash belongs to a directory: "takes.d/one" has no extension, while
  // "takes.d/one.FXP" gives "fxp".
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Accepts the text only if all of it is one finite number within low and high, both included.
// strtod stops at the first character it can't use, so "0.5x" leaves end on the "x" and is
// refused.
double parseNumber(const std::string& option, const std::string& text, double low, double high) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // isfinite is needed besides the range test: strtod accepts "nan", and both comparisons with a
  // NaN are false.
  if (text.empty() || *end || errno || !std::isfinite(v) || v < low || v > high) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    throw Error(option + " wants a number from " + range + ", not '" + text + "'");
  }
  return v;
}

// A repeated option replaces its earlier value, except --set, which collects in order. Checks that
// involve several options wait until after the loop, so the order of arguments doesn't affect
// them.
Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // A file name containing "=" stays whole, because only arguments starting with "--" and longer
    // than that are split.
    const bool isOption = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
    const size_t eq = arg.find('=');
    const bool inlineValue = isOption && eq != std::string::npos;
    if (inlineValue) {
      // Splits at the first "=", so "--set=3=0.5" becomes the option "--set" with the value
      // "3=0.5".
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // Fetches the option's value, inline or from the following argument. It advances the loop's
    // own i, so call it once per option; a second call would swallow another argument. A following
    // argument is taken even if it starts with a dash: "--tail -1" fails on its range.
    auto next = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= argc) throw Error(arg + " needs a value (see --help)");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") o.help = true;
    else if (arg == "--set") o.sets.push_back(next());
    else if (arg == "--chunk") o.chunk = next();
    else if (arg == "--save-chunk") o.saveChunk = next();
    else if (arg == "--preset-name") {
      o.presetName = next();
      o.presetNameGiven = true;
    }
    else if (arg == "--version") o.version = true;
    else if (arg == "--list-params") o.listParams = true;
    else if (arg == "--plugin") o.plugin = next();
    else if (arg == "--block") {
      // Read as a double, so "512" and "5.12e2" both give 512 and 512.5 is refused by the next
      // line. The upper limit of 1048576 keeps the cast to int exact.
      const double v = parseNumber(arg, next(), 1, 1 << 20);
      if (v != std::floor(v)) throw Error("--block wants a whole number of frames");
      o.block = static_cast<int>(v);
    }
    else if (arg == "--double") o.doublePrecision = true;
    else if (arg == "--kernel") o.kernel = next();
    else if (arg == "--tail") o.tail = parseNumber(arg, next(), 0, 3600);
    else if (arg == "--format") o.format = next();
    else if (arg == "--measure") o.measure = true;
    else if (arg == "--rate") o.rate = parseNumber(arg, next(), 1000, 768000);
    else if (arg.size() > 1 && arg[0] == '-') throw Error("unknown option " + arg + " (see --help)");
    else o.files.push_back(arg);
  }
  // Leaves two cases for run: no files, or a pair. renderFile indexes files[0] and files[1]
  // relying on this.
  if (o.files.size() == 1) throw Error("give both an input and an output file (see --help)");
  if (o.files.size() > 2) throw Error("too many files: " + o.files[2] + " (see --help)");
  if ((o.measure || o.listParams) && !o.files.empty())
    throw Error(std::string(o.measure ? "--measure" : "--list-params") + " takes no files");
  // The result is dropped; the call is made for its check, before the plug-in is loaded. The real
  // output path is judged later, when the render asks for its format.
  if (!o.format.empty()) outputFormat("x.wav", o.format);  // names a format at all
  if (o.presetNameGiven) {
    // This also covers a missing --save-chunk, whose empty path has no extension.
    if (extension(o.saveChunk) != "fxp")
      throw Error("--preset-name names the preset of a .fxp file: give --save-chunk FILE.fxp too");
    // The length is counted in bytes, so a non-ASCII letter in UTF-8 uses up more than one of the
    // allowed characters.
    if (o.presetName.size() > kVstMaxProgNameLen)
      throw Error("--preset-name takes at most " + std::to_string(kVstMaxProgNameLen) +
                  " characters, not " + std::to_string(o.presetName.size()));
  }
  return o;
}

// The default plug-in, looked up from the executable's own location: beside
// it (a release archive), in ../lib/vst (installed under a prefix such as
// /usr), then where this build tree keeps it (the tree may have moved).
std::string defaultPlugin() {
  char self[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length. The
  // link gives the executable's real location, even when it was started through a symlink.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw Error("cannot find the plug-in: give --plugin PATH");
  std::string dir(self, static_cast<size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));
  // The first existing candidate wins, so a plug-in beside the program takes precedence over an
  // installed one. The macro must expand to a string literal, as it is joined to "/" at compile
  // time.
  const std::string candidates[] = {dir + "/Vantorelle.so", dir + "/../lib/vst/Vantorelle.so",
                                    dir + "/" VANTORELLE_PLUGIN_FROM_TOOL};
  for (const std::string& c : candidates)
    if (access(c.c_str(), F_OK) == 0) return c;
  throw Error("the plug-in was not found beside " + dir + ", in " + dir +
              "/../lib/vst or in this build tree (build it first, or give --plugin PATH)");
}

// Builds "0 NAME, 1 NAME" and so on, for the message about an unknown parameter.
std::string parameterList(const Plugin& plugin) {
  std::string list;
  for (int i = 0; i < plugin.numParams(); ++i)
    list += (i ? ", " : "") + std::to_string(i) + " " + plugin.name(i);
  return list;
}

// Applies one NAME=V. A key made only of digits is always an index, so a parameter with such a
// name can't be reached by name. The value is checked before the plug-in is touched, so a bad one
// changes nothing.
void applySet(Plugin& plugin, const std::string& assignment) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos)
    throw Error("--set wants NAME=VALUE, not '" + assignment + "'");
  const std::string key = assignment.substr(0, eq), text = assignment.substr(eq + 1);
  int index = -1;
  if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) {
    // The length limit keeps stoi from overflowing: at most 99999 is converted. Longer keys leave
    // index at -1 and end in the unknown parameter error.
    if (key.size() < 6 && std::stoi(key) < plugin.numParams()) index = std::stoi(key);
  } else {
    // The exact pass covers all parameters before case is ignored. With "Mix" at 0 and "mix" at 1,
    // the key "mix" picks 1; a single case-blind pass would pick 0. Among equal matches the lowest
    // index wins.
    for (int pass = 0; pass < 2 && index < 0; ++pass) {
      for (int i = 0; i < plugin.numParams() && index < 0; ++i) {
        const std::string name = plugin.name(i);
        if (pass == 0 ? name == key : strcasecmp(name.c_str(), key.c_str()) == 0) index = i;
      }
    }
  }
  if (index < 0)
    throw Error("unknown parameter '" + key + "' (choose a name or index: " +
                parameterList(plugin) + ")");
  const double v = parseNumber("--set " + key, text, 0.0, 1.0);
  plugin.set(index, static_cast<float>(v));
}

std::vector<uint8_t> readChunkFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read chunk " + path + ": " + std::strerror(errno));
  // Stream buffer iterators copy raw bytes; formatted reading would skip those that look like
  // blanks.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("cannot read chunk " + path);
  return bytes;
}

// The smallest chunk the plug-in can be given: Vantorelle's whole state, or
// for another plug-in, whose format this tool does not know, any bytes.
size_t minimumChunk(const Plugin& plugin) {
  // The minimum of 1 still refuses an empty file. loadState applies the same limit to raw chunks
  // and hands it to the preset parser.
  return plugin.uniqueId() == vantorelle::kUniqueID ? vantorelle::kChunkSize : 1;
}

// Loads a saved state the way a host loads it: a preset file by its
// extension (the program's name too), anything else as the raw chunk. The
// file is checked whole before the plug-in sees any of it.
void loadState(Plugin& plugin, const std::string& path) {
  const std::vector<uint8_t> bytes = readChunkFile(path);
  const std::string ext = extension(path);
  // fail never returns, so the code after each call can rely on the condition it tested.
  auto fail = [&](const std::string& why) { throw Error("cannot load " + path + ": " + why); };
  if (ext != "fxp" && ext != "fxb") {
    if (bytes.size() < minimumChunk(plugin))
      fail(bytes.empty() ? std::string("the file is empty")
                         : "the chunk holds " + std::to_string(bytes.size()) + " bytes, fewer than the " +
                               std::to_string(minimumChunk(plugin)) + " of the plug-in's state");
    plugin.setChunk(bytes);
    return;
  }
  // What the file has to match, taken from the loaded plug-in rather than from the file itself.
  vstpreset::Expectation expect;
  expect.bank = ext == "fxb";
  expect.pluginId = plugin.uniqueId();
  expect.numParams = plugin.numParams();
  expect.minChunkSize = minimumChunk(plugin);
  vstpreset::Preset preset;
  std::string why;
  if (!vstpreset::parse(bytes.data(), bytes.size(), expect, preset, why)) fail(why);
  if (preset.form != vstpreset::Form::ProgramParams && !plugin.savesChunks())
    fail("it holds a chunk, and the plug-in does not load its state from one");
  if (preset.form == vstpreset::Form::ProgramParams) {
    // The negated test also refuses NaN, for which both comparisons are false. Checking and
    // setting are separate loops: in one loop, a bad value at index 5 would be found after 0 to 4
    // had already changed.
    for (size_t i = 0; i < preset.params.size(); ++i)
      if (!(preset.params[i] >= 0.0f && preset.params[i] <= 1.0f))
        fail("parameter " + std::to_string(i) + " (" + plugin.name(static_cast<int>(i)) + ") is " +
             std::to_string(preset.params[i]) + ", outside 0 to 1");
    for (size_t i = 0; i < preset.params.size(); ++i) plugin.set(static_cast<int>(i), preset.params[i]);
  } else {
    // The flag tells a single program's chunk from a whole bank's; saveState asks for the two
    // kinds with the same flag.
    plugin.setChunk(preset.chunk, preset.form == vstpreset::Form::ProgramChunk);
  }
  // The name set here is what saveState reads back when no --preset-name is given, so loading and
  // saving again can carry it over.
  if (preset.form != vstpreset::Form::BankChunk) plugin.setProgramName(preset.name);
}

// Stores the state as a preset file by the extension, else as the raw chunk.
void saveState(const Plugin& plugin, const Options& o) {
  const std::string ext = extension(o.saveChunk);
  std::vector<uint8_t> bytes;
  if (ext == "fxp") {
    // The flag decides, not the text, so a name given as empty is still the user's choice.
    const std::string name = o.presetNameGiven ? o.presetName : plugin.programName();
    if (plugin.savesChunks()) {
      bytes = vstpreset::writeProgramChunk(plugin.uniqueId(), plugin.version(), plugin.numParams(), name,
                                           plugin.chunk(true));
    } else {
      // Without chunk support, the state is stored as the parameter values in index order, the
      // order in which loadState sets them again.
      std::vector<float> params;
      for (int i = 0; i < plugin.numParams(); ++i) params.push_back(plugin.get(i));
      bytes = vstpreset::writeProgramParams(plugin.uniqueId(), plugin.version(), name, params);
    }
  } else if (ext == "fxb") {
    bytes = vstpreset::writeBankChunk(plugin.uniqueId(), plugin.version(), plugin.numPrograms(),
                                      plugin.chunk(false));
  } else {
    bytes = plugin.chunk();
  }
  // The bytes are complete before the target is touched, so an error while collecting the state
  // leaves an existing file as it was.
  writeFileAtomically(o.saveChunk, bytes.data(), bytes.size());
}

// Full scale is 1.0: a level of 1.0 prints 0.0 dBFS and 0.5 prints -6.0 dBFS. Zero is handled
// first because its logarithm is minus infinity.
std::string decibels(double level) {
  if (level <= 0.0) return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(level));
  return text;
}

// Prints one line per finished file. Pass null for processing when no plug-in was run, as for the
// dry demo; speed and tail notes are then left out.
void printSummary(const std::string& path, int64_t frames, double rate, int format, double peak,
                  double rms, const RenderResult* processing) {
  std::printf("%s: %.2f s at %.0f Hz, %s, peak %s, RMS %s", path.c_str(), frames / rate, rate,
              describeFormat(format).c_str(), decibels(peak).c_str(), decibels(rms).c_str());
  if (processing) {
    // Speed is the audio time processed over the time it took: 480000 frames at 48000 Hz are 10 s,
    // and done in 0.05 s they print as 200x.
    const double audio = processing->processedFrames / rate;
    if (processing->processSeconds > 0.0)
      std::printf(", %.0fx real time", audio / processing->processSeconds);
    if (processing->tailCapped) std::printf(" (tail cut at the cap; still above -96 dBFS)");
  }
  std::printf("\n");
}

// The rate is a parameter because it comes from the input file or the demo; o.rate applies to
// --measure alone. Progress is requested only when stderr is a terminal, which keeps it out of
// redirected logs.
RenderSettings settingsFor(const Options& o, double rate) {
  RenderSettings s;
  s.rate = rate;
  s.block = o.block;
  s.doublePrecision = o.doublePrecision;
  s.tailSeconds = o.tail;
  s.progress = isatty(STDERR_FILENO);
  return s;
}

// Writes the sink's samples through libsndfile, replacing path at the end.
struct FileSink : Sink {
  // Holds a reference, so the writer must outlive the sink. Committing is left to the caller.
  explicit FileSink(AudioWriter& w) : writer(w) {}
  void write(const float* stereo, int64_t n) override { writer.write(stereo, n); }
  void write(const double* stereo, int64_t n) override { writer.write(stereo, n); }
  AudioWriter& writer;
};

struct FileSource : Source {
  explicit FileSource(AudioReader& r) : reader(r) {}
  int64_t read(float* stereo, int64_t n) override { return reader.read(stereo, n); }
  int64_t read(double* stereo, int64_t n) override { return reader.read(stereo, n); }
  int64_t frames() const override { return reader.frames(); }
  AudioReader& reader;
};

// The reader is opened first, so an unreadable input fails before any output is started. If
// rendering throws, the writer is destroyed uncommitted and an existing OUT stays as it was.
void renderFile(Plugin& plugin, const Options& o) {
  const std::string& inPath = o.files[0];
  const std::string& outPath = o.files[1];
  AudioReader reader(inPath);
  const int format = outputFormat(outPath, o.format);
  AudioWriter writer(outPath, reader.rate(), format);
  FileSource source(reader);
  FileSink sink(writer);
  const RenderResult r = renderThrough(plugin, source, sink, settingsFor(o, reader.rate()));
  writer.commit();
  printSummary(outPath, r.frames, reader.rate(), format, r.peak, r.rms, &r);
}

void renderDemo(Plugin& plugin, const Options& o) {
  // An existing demo directory is fine: a second run replaces the files in it.
  if (mkdir("demo", 0777) != 0 && errno != EEXIST)
    throw Error(std::string("cannot create demo/: ") + std::strerror(errno));
  const std::vector<double> dry = demoSignal();
  const int64_t frames = static_cast<int64_t>(dry.size() / 2);
  const int format = outputFormat("demo/dry.wav", o.format);

  AudioWriter dryWriter("demo/dry.wav", static_cast<int>(kDemoRate), format);
  dryWriter.write(dry.data(), frames);
  // Committed before the plug-in processes anything, so demo/dry.wav remains even if the wet
  // render fails.
  dryWriter.commit();
  double peak = 0.0, sum = 0.0;
  for (double v : dry) {
    peak = std::fmax(peak, std::fabs(v));
    sum += v * v;
  }
  // The sum runs over both channels, so it is divided by the number of samples, not of frames.
  printSummary("demo/dry.wav", frames, kDemoRate, format, peak, std::sqrt(sum / dry.size()), nullptr);

  AudioWriter wetWriter("demo/wet.wav", static_cast<int>(kDemoRate), format);
  BufferSource source(dry);
  FileSink sink(wetWriter);
  const RenderResult r = renderThrough(plugin, source, sink, settingsFor(o, kDemoRate));
  wetWriter.commit();
  printSummary("demo/wet.wav", r.frames, kDemoRate, format, r.peak, r.rms, &r);
}

// The plug-in as the measurement's source of responses, started and
// stopped around it.
class PluginResponse : public vantorelle::ResponseSource {
 public:
  // The constructor starts the plug-in and the destructor stops it, so it is stopped also when the
  // measurement throws. Both the plug-in and this object must live through the whole measurement.
  PluginResponse(Plugin& plugin, const vantorelle::ImpulseSettings& s) : plugin_(plugin) {
    plugin_.start(s.rate, s.block, s.doublePrecision);
  }
  ~PluginResponse() override { plugin_.stop(); }
  void process(float* const in[2], float* const out[2], int32_t frames) override {
    // Only the channel pointers are copied, into arrays whose elements are not const; the samples
    // stay in the caller's buffers.
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    plugin_.process(ins, outs, frames);
  }
  void process(double* const in[2], double* const out[2], int32_t frames) override {
    double* ins[2] = {in[0], in[1]};
    double* outs[2] = {out[0], out[1]};
    plugin_.process(ins, outs, frames);
  }

 private:
  Plugin& plugin_;
};

// Measures with the current parameter values. Exactly two inputs and outputs are required because
// PluginResponse passes two channel pointers each way.
void measure(Plugin& plugin, const Options& o) {
  if (plugin.numInputs() != 2 || plugin.numOutputs() != 2)
    throw Error("--measure needs a plug-in with two inputs and two outputs");
  vantorelle::ImpulseSettings s;
  s.rate = o.rate;
  s.impulseFrames = vantorelle::impulseFramesFor(o.rate);
  s.block = o.block;
  s.doublePrecision = o.doublePrecision;
  s.tailSeconds = o.tail;
  vantorelle::ImpulseResponse response;
  {
    // The inner block ends the source's life here, so the plug-in is stopped before its names and
    // displays are read for the report.
    PluginResponse source(plugin, s);
    vantorelle::renderImpulseResponse(source, s, response);
  }
  // Samples are interleaved in pairs: 96000 values at 48000 Hz are 48000 frames, or 1 s.
  const double seconds = static_cast<double>(response.stereo.size() / 2) / o.rate;

  std::printf("T30 from an impulse at %.0f Hz,", o.rate);
  for (int i = 0; i < plugin.numParams(); ++i)
    std::printf(" %s %s", plugin.name(i).c_str(), plugin.display(i).c_str());
  std::printf("\nimpulse response %.2f s%s\n", seconds,
              response.truncated ? ", cut off while still above -96 dBFS (energy beyond it estimated)" : "");
  // A decay time that is not positive stands for no result and prints as a dash.
  auto row = [&](const std::string& band, double t30) {
    if (t30 > 0.0)
      std::printf("%-10s %7.2f s\n", band.c_str(), t30);
    else
      std::printf("%-10s       -   (no 35 dB decay within %.2f s)\n", band.c_str(), seconds);
  };
  // The list of bands depends on the rate. Centres from 1000 Hz up are labelled in kHz, so 500
  // prints "500 Hz" and 2000 prints "2 kHz".
  for (double f : vantorelle::octaveCentres(o.rate)) {
    char band[16];
    if (f < 1000.0)
      std::snprintf(band, sizeof band, "%.0f Hz", f);
    else
      std::snprintf(band, sizeof band, "%.0f kHz", f / 1000.0);
    row(band, vantorelle::t30(vantorelle::stereoEnergy(response.stereo, o.rate, f), o.rate, response.truncated));
  }
  // Without a centre frequency, the energy is taken for the whole signal instead of one band.
  row("broadband", vantorelle::t30(vantorelle::stereoEnergy(response.stereo, o.rate), o.rate, response.truncated));
}

int run(int argc, char** argv) {
  const Options o = parseOptions(argc, argv);
  // Help and version are answered before the plug-in is loaded, so they work without one.
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (o.version) {
    std::printf("vantorelle-render %s\n", vantorelle::kVersionString);
    return 0;
  }
  Plugin plugin(o.plugin.empty() ? defaultPlugin() : o.plugin);
  if (o.doublePrecision && !plugin.canDouble())
    throw Error("the plug-in has no 64-bit processing; leave out --double");
  if (!o.kernel.empty() && !plugin.selectKernel(o.kernel))
    throw Error("the plug-in has no kernel path " + o.kernel + " here (see --help)");
  // The order matters: a chunk loaded after the --set values could overwrite them. Saving comes
  // last, so the file holds the combined state.
  if (!o.chunk.empty()) loadState(plugin, o.chunk);
  for (const std::string& s : o.sets) applySet(plugin, s);
  if (!o.saveChunk.empty()) saveState(plugin, o);
  // Saving does not end the run: with --save-chunk alone, the demo is still rendered. If both are
  // given, --list-params wins over --measure.
  if (o.listParams) {
    for (int i = 0; i < plugin.numParams(); ++i)
      std::printf("%2d  %-8s  %.6f  %s\n", i, plugin.name(i).c_str(), plugin.get(i),
                  plugin.display(i).c_str());
  } else if (o.measure) {
    measure(plugin, o);
  } else if (o.files.empty()) {
    renderDemo(plugin, o);
  } else {
    renderFile(plugin, o);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Flushes the results already printed, so they come before the error line when both streams go
    // to the same place. By now run has unwound, and its writers and plug-in are destroyed.
    std::fflush(stdout);
    std::fprintf(stderr, "vantorelle-render: %s\n", e.what());
    return 1;
  }
}
