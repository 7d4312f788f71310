// vst3host: loads a VST 3 bundle (or module) the way a host does and drives
// the effect in it.
//
//   vst3host info BUNDLE                          what a host sees
//   vst3host check BUNDLE [--no-editor]           Vantorelle's conformance checks (--no-editor:
//                                                 of a build without an editor)
//   vst3host run BUNDLE SCENARIO OUT [--seed N] [--points]
//   vst3host state-save BUNDLE FILE [ID=VALUE...]
//   vst3host state-load BUNDLE FILE               prints the seven values
//   vst3host preset BUNDLE FILE.vstpreset...      loads each preset, prints the values
//   vst3host gui BUNDLE [--scale S] [--cycles N] [--process]
//                                                 the editor in a window on the display
//
// `run` reads the golden scenario files and writes the same output files as
// the VST 2.4 test host. Parameter commands become points in the next
// process call's queues (at offset 0); with --points, process commands that
// have parameter commands between them are joined into one call, the
// parameters becoming points at the offsets where the blocks met.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/hostkit/hostkit.h"
#include "testing/scenario/scenario.h"
#include "testing/vst3host/check.h"
#include "testing/vst3host/editor_check.h"
#include "testing/vst3host/host_objects.h"
#include "testing/vst3host/plugin.h"
#include "tools/vst3preset/vst3_preset.h"
#if defined(VANTORELLE_GUIKIT)
#include "testing/guikit/guikit.h"
#endif

using namespace vst3host;
using namespace vst3;
using hostkit::bitsOf;
using hostkit::readFile;
using hostkit::writeFile;
namespace sc = vantorelle::scenario;

namespace {

// Returns the exit code, so that callers can write return usage().
int usage() {
  std::fprintf(stderr,
               "usage: vst3host info BUNDLE\n"
               "       vst3host check BUNDLE [--no-editor]\n"
               "       vst3host run BUNDLE SCENARIO OUT [--seed N] [--points]\n"
               "       vst3host state-save BUNDLE FILE [ID=VALUE...]\n"
               "       vst3host state-load BUNDLE FILE\n"
               "       vst3host preset BUNDLE FILE.vstpreset...\n"
               "       vst3host gui BUNDLE [--scale S] [--cycles N] [--process]\n");
  return 2;
}

std::string title(IEditController* controller, int32 index) {
  ParameterInfo info{};
  if (controller->getParameterInfo(index, info) != kResultOk) return "?";
  // 128 is the length of a String128, the bound if the plug-in left out the terminating zero.
  return utf8(info.title, 128);
}

std::string text(IEditController* controller, ParamID id, ParamValue value) {
  String128 s{};
  if (controller->getParamStringByValue(id, value, s) != kResultOk) return "(refused)";
  return utf8(s, 128);
}

// The index doubles as the parameter id here, so this holds only for a plug-in whose ids count up
// from 0; info asks for the real ids instead.
void printValues(Plugin& p) {
  for (int32 i = 0; i < p.controller->getParameterCount(); ++i)
    hostkit::printValue(i, title(p.controller, i),
                        static_cast<float>(p.controller->getParamNormalized(static_cast<ParamID>(i))));
}

// Asks the factory first, then an opened instance. The Plugin is declared after the Module, here
// and in the other commands, so it is destroyed first, while the module's exit function has not
// yet run.
int info(const std::string& path) {
  Module module;
  std::string error;
  if (!module.load(path, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  PFactoryInfo factory{};
  module.factory()->getFactoryInfo(&factory);
  std::printf("%s\nfactory: vendor \"%s\", url \"%s\", email \"%s\", flags 0x%x\n",
              modulePath(path).c_str(), factory.vendor, factory.url, factory.email,
              static_cast<unsigned>(factory.flags));
  IPluginFactory2* f2 = module.factory2();
  for (int32 i = 0; i < module.factory()->countClasses(); ++i) {
    PClassInfo2 c{};
    // Classes are printed from their version 2 records only; a factory without that interface gets
    // no class lines.
    if (!f2 || f2->getClassInfo2(i, &c) != kResultOk) continue;
    std::printf("class %d: %s \"%s\" \"%s\" sub \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\" "
                "flags 0x%x cardinality 0x%x\n",
                i, uidHex(c.cid).c_str(), c.category, c.name, c.subCategories, c.vendor, c.version,
                c.sdkVersion, c.classFlags, static_cast<unsigned>(c.cardinality));
  }
  // factory2 handed over a reference, which must be given back before the module goes away.
  if (f2) f2->release();
  Plugin p;
  if (!p.open(module, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (int32 dir : {kInput, kOutput})
    for (int32 b = 0; b < p.component->getBusCount(kAudio, dir); ++b) {
      BusInfo bus{};
      p.component->getBusInfo(kAudio, dir, b, bus);
      std::printf("%s bus %d: \"%s\", %d channels, type %d, flags 0x%x\n",
                  dir == kInput ? "input" : "output", b, utf8(bus.name, 128).c_str(),
                  bus.channelCount, bus.busType, bus.flags);
    }
  // Latency and tail are asked of a processor that is set up and switched on, since both may
  // depend on the sample rate, here the 48000 Hz named in the printed line.
  p.setup(48000.0, kSample32, 512);
  p.switchOn(true);
  std::printf("latency %u, tail %u samples at 48000 Hz, 64-bit %s\n",
              p.processor->getLatencySamples(), p.processor->getTailSamples(),
              p.processor->canProcessSampleSize(kSample64) == kResultTrue ? "yes" : "no");
  for (int32 i = 0; i < p.controller->getParameterCount(); ++i) {
    ParameterInfo pi{};
    p.controller->getParameterInfo(i, pi);
    const ParamValue v = p.controller->getParamNormalized(pi.id);
    std::printf("  %2u %-8s %-8s steps %d default %.9g plain %g flags 0x%x\n", pi.id,
                utf8(pi.title, 128).c_str(), text(p.controller, pi.id, v).c_str(), pi.stepCount,
                pi.defaultNormalizedValue, p.controller->normalizedParamToPlain(pi.id, v),
                static_cast<unsigned>(pi.flags));
  }
  return 0;
}

// Runs one process call with input from the generator and adds the result to out. A refused call
// throws, which ends the whole run, so nothing of a failed block is appended.
template <typename Sample>
void runBlock(Plugin& p, int32 frames, bool inPlace, sc::InputGenerator& input,
              IParameterChanges* changes, sc::Output& out) {
  // At least one sample is allocated, so a call with 0 frames still passes real channel pointers;
  // data() of an empty vector may be null.
  const size_t n = frames > 0 ? static_cast<size_t>(frames) : 1;
  std::vector<Sample> inL(n), inR(n), outL(n), outR(n);
  input.fill(inL.data(), inR.data(), frames);
  Sample* ins[2] = {inL.data(), inR.data()};
  // In place means that the outputs are the input buffers themselves, so the plug-in overwrites
  // what it reads, and the result is then taken from there.
  Sample* outs[2] = {inPlace ? inL.data() : outL.data(), inPlace ? inR.data() : outR.data()};
  const tresult result = p.process<Sample>(ins, outs, frames, changes);
  if (result != kResultOk)
    throw std::runtime_error("process of " + std::to_string(frames) + " frames answered " +
                             std::to_string(result));
  out.append(outs[0], outs[1], frames);
}

// Plays the scenario's commands in order. Parameter commands only collect in pending; the next
// process call carries them, or flushPending sends them before a command that changes the rate,
// the state or the on/off switch. Failures are thrown to the catch at the end, which turns them
// into exit code 2.
int run(const std::string& path, const std::string& scenarioPath, const std::string& outPath,
        const char* seedOption, bool points) {
  try {
    const std::vector<sc::Command> commands = sc::parseFile(nativePath(scenarioPath));
    const unsigned seed = sc::seedFor(commands, seedOption);
    // Taken from the whole scenario beforehand, because each setup call has to state the largest
    // block.
    const int32 maxBlock = sc::largestBlock(commands);

    Module module;
    std::string error;
    if (!module.load(path, error)) throw std::runtime_error(error);
    // srand(N) right before the processor is created: it draws the seeds.
    std::srand(seed);
    Plugin p;
    if (!p.open(module, error)) throw std::runtime_error(error);
    sc::Output out;
    sc::replaySeeds(seed, out);

    // Rate and sample size are kept here because setup takes both: a change of one must repeat the
    // other.
    double rate = 44100.0;
    int32 sampleSize = kSample32;
    p.setup(rate, sampleSize, maxBlock);
    p.switchOn(true);
    ParameterChanges pending;
    // Sends the waiting values without an audio block. The list is cleared only after success, so
    // that no value goes out twice, and an empty list causes no call at all.
    auto flushPending = [&] {
      if (pending.empty()) return;
      if (p.flush(&pending) != kResultOk) throw std::runtime_error("flush call refused");
      pending.clear();
    };
    auto validIndex = [](int32_t index) { return index >= 0 && index < 7; };

    sc::InputGenerator input;
    int calls = 0, blocks = 0, pointsInside = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
      const sc::Command& c = commands[i];
      switch (c.op) {
        case sc::Op::Rate:
          // The waiting values came before the rate change in the scenario, so they must reach the
          // plug-in before it too.
          flushPending();
          rate = c.value;
          p.setup(rate, sampleSize, maxBlock);  // an invalid rate is refused, the last kept
          break;
        case sc::Op::Param:
          // Ids as the host's 32-bit ids: -1 is 0xFFFFFFFF, kNoParamId.
          pending.add(static_cast<ParamID>(c.index), 0,
                      static_cast<double>(static_cast<float>(c.value)));
          break;
        case sc::Op::Chunk: {
          // Without this flush, older values would arrive with the next process call and overwrite
          // what the chunk has just loaded.
          flushPending();
          p.loadState(hostkit::chunkOf(c.chunk));
          break;
        }
        case sc::Op::Input:
          input.start(c);
          break;
        case sc::Op::Process: {
          const int32 size = c.doublePrecision ? kSample64 : kSample32;
          // The sample size is fixed by setup, so a switch between float and double blocks needs a
          // new one before the call. Blocks of the same kind skip it.
          if (size != sampleSize) {
            sampleSize = size;
            p.setup(rate, sampleSize, maxBlock);
          }
          if (c.frames < 0) {
            // Refused, and nothing in it is taken: the pending values wait.
            float dummy[1] = {0.0f};
            // Both channels get a real pointer, so that the negative count is the reason left for
            // a refusal.
            float* io[2] = {dummy, dummy};
            if (p.process<float>(io, io, c.frames, &pending) != kInvalidArgument)
              throw std::runtime_error("a negative sample count was not refused");
            // Leaves the switch before pending.clear(), so the next command that sends values
            // still finds them.
            break;
          }
          int32 frames = c.frames;
          if (points && frames > 0) {
            // Join the following blocks while parameter commands separate them.
            size_t j = i;
            // Throughout, j is the last process command joined and frames the total so far. For
            // Process 64, Param, Process 32, Param, Process 16 with valid ids, the points land at
            // 64 and 96 and one call of 112 frames results, counted as 3 blocks.
            for (;;) {
              size_t k = j + 1;
              // Only a parameter with a valid index justifies joining. Blocks that follow each
              // other directly, or with nothing but invalid ids between them, stay separate calls.
              bool split = false;
              for (; k < commands.size() && commands[k].op == sc::Op::Param; ++k)
                if (validIndex(commands[k].index)) split = true;
              // Parameters with no process command after them are not taken here; the outer loop
              // reaches them, since i moves no further than j.
              if (!split || k >= commands.size()) break;
              const sc::Command& next = commands[k];
              // One call has one sample type and one buffer layout, so a block that differs in
              // either starts a call of its own, as does an empty or negative one.
              if (next.op != sc::Op::Process || next.frames <= 0 ||
                  next.doublePrecision != c.doublePrecision || next.inPlace != c.inPlace)
                break;
              // The offset is the number of frames before the next block, that is, its first
              // sample. Invalid ids that stand among valid ones are passed on as well. Since
              // frames grows with each join, the offsets in a queue never fall.
              for (size_t m = j + 1; m < k; ++m, ++pointsInside)
                pending.add(static_cast<ParamID>(commands[m].index), frames,
                            static_cast<double>(static_cast<float>(commands[m].value)));
              frames += next.frames;
              j = k;
              ++blocks;
            }
            // The loop's ++i then goes on behind the last joined block. c still refers to the
            // first one, which serves for all, as they agree in precision and in-place use.
            i = j;
          }
          // Counts the first block of the call; the joined ones were counted above.
          ++calls, ++blocks;
          if (c.doublePrecision)
            runBlock<double>(p, frames, c.inPlace, input, &pending, out);
          else
            runBlock<float>(p, frames, c.inPlace, input, &pending, out);
          // The call has delivered these points; left in the list, they would be applied again
          // with the next block.
          pending.clear();
          break;
        }
        case sc::Op::Mains:
          flushPending();
          // Switches only on a real change, so a repeated command does not restart the processor.
          if ((c.value != 0.0) != p.isOn()) p.switchOn(c.value != 0.0);
          break;
        case sc::Op::Seed:
          break;  // applied before creation
      }
    }
    // Reached only when every command went through, so a failed run writes no output file.
    sc::writeOutput(nativePath(outPath), out);
    std::printf("%d scenario blocks in %d process calls, %d parameter points inside a block\n",
                blocks, calls, pointsInside);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}

// The assignments go to the processor as points at offset 0, the way a host sends them, and the
// state is read afterwards. The flush is made even without assignments, so that the saved state
// always follows a first call.
int stateSave(const std::string& path, const std::string& file, int argc, char** argv) {
  Module module;
  std::string error;
  Plugin p;
  if (!module.load(path, error) || !p.open(module, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<hostkit::Assignment> values;
  // A malformed assignment ends with the usage text and code 2; other failures here give 1.
  if (!hostkit::parseAssignments(argc, argv, values)) return usage();
  ParameterChanges changes;
  for (const hostkit::Assignment& v : values) changes.add(static_cast<ParamID>(v.index), 0, v.value);
  p.setup(44100.0, kSample32, 512);
  p.switchOn(true);
  if (p.flush(&changes) != kResultOk) {
    std::fprintf(stderr, "flush call refused\n");
    return 1;
  }
  return writeFile(file, p.state()) ? 0 : 1;
}

int stateLoad(const std::string& path, const std::string& file) {
  std::vector<unsigned char> bytes;
  // Read before the module is loaded, so an unreadable file fails without running any plug-in
  // code.
  if (!hostkit::readFileOrSay(file, bytes)) return 1;
  Module module;
  std::string error;
  Plugin p;
  if (!module.load(path, error) || !p.open(module, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The state goes into a freshly opened instance without setup or switching on; the values
  // printed are then read from the controller.
  if (p.loadState(bytes) != kResultOk) {
    std::fprintf(stderr, "setState refused %s\n", file.c_str());
    return 1;
  }
  printValues(p);
  return 0;
}

// Each file's name (without .vstpreset) and the seven values it loads as,
// the format of `vantorelle-presets values`.
int preset(const std::string& path, int count, char** files) {
  Module module;
  std::string error;
  if (!module.load(path, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The loop stops at the first audio effect class and leaves its record in c, whose id the
  // presets are checked against. The comparison is bounded by the field's size, in case the name
  // fills it without a terminating zero.
  PClassInfo c{};
  for (int32 i = 0; i < module.factory()->countClasses(); ++i)
    if (module.factory()->getClassInfo(i, &c) == kResultOk &&
        std::strncmp(c.category, kVstAudioEffectClass, sizeof c.category) == 0)
      break;
  for (int f = 0; f < count; ++f) {
    const std::string file = files[f];
    std::vector<unsigned char> bytes;
    vantorelle::vst3preset::Contents contents;
    if (!readFile(file, bytes) || !vantorelle::vst3preset::read(bytes, contents, error)) {
      // Empty bytes mean that there was nothing to parse, so error may hold no text of use;
      // otherwise the parser has set the reason.
      std::fprintf(stderr, "%s: %s\n", file.c_str(), bytes.empty() ? "cannot read" : error.c_str());
      return 1;
    }
    // The ids are compared as text, so the preset's must be 32 digits with capital letters, as
    // uidHex writes them. The first mismatch ends the command, and later files are not tried.
    if (contents.classId != uidHex(c.cid)) {
      std::fprintf(stderr, "%s is for class %s, not %s\n", file.c_str(), contents.classId.c_str(),
                   uidHex(c.cid).c_str());
      return 1;
    }
    Plugin p;  // a fresh instance for each, as a host loading a preset into a new slot
    if (!p.open(module, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (p.loadState(contents.component) != kResultOk) {
      std::fprintf(stderr, "%s: setState refused the component state\n", file.c_str());
      return 1;
    }
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare file name is
    // kept whole. In the same way, a name without the extension passes the next line unchanged.
    std::string name = file.substr(file.find_last_of("/\\") + 1);
    name = name.substr(0, name.rfind(".vstpreset"));
    std::printf("%s", name.c_str());
    // Printed as the bits of a float, so that lists can be compared exactly, without rounding in
    // decimal text: 0.5 is 0x3f000000 and 1 is 0x3f800000.
    for (int32 i = 0; i < 7; ++i)
      std::printf(" 0x%08x", bitsOf(static_cast<float>(p.controller->getParamNormalized(static_cast<ParamID>(i)))));
    std::printf("\n");
  }
  return 0;
}

}  // namespace

// Each command is matched together with its number of arguments, so a known command with too few
// or too many falls through to the usage text, like an unknown one.
int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string a = argv[2];
  const int rest = argc - 3;
  char** more = argv + 3;
  if (command == "info" && rest == 0) return info(a);
  if (command == "check" && rest == 0) return check(a);
  if (command == "check" && rest == 1 && std::strcmp(more[0], "--no-editor") == 0) return check(a, false);
  // more[0] is the file, so the assignments start one further on.
  if (command == "state-save" && rest >= 1) return stateSave(a, more[0], rest - 1, more + 1);
  if (command == "state-load" && rest == 1) return stateLoad(a, more[0]);
  if (command == "preset" && rest >= 1) return preset(a, rest, more);
#if defined(VANTORELLE_GUIKIT)
  // In a build without the GUI kit this part is absent, and gui ends in the usage text.
  guikit::EditorOptions options;
  if (command == "gui") return guikit::parseEditorOptions(rest, more, options) ? guiCheck(a, options) : usage();
#endif
  if (command == "run" && rest >= 2) {
    // The seed stays text, and null means that none was given; seedFor gets it together with the
    // commands.
    const char* seed = nullptr;
    bool points = false;
    // Options start behind the scenario and output paths. A --seed with no value after it is an
    // error, not a default.
    for (int i = 2; i < rest; ++i) {
      if (std::strcmp(more[i], "--points") == 0)
        points = true;
      else if (std::strcmp(more[i], "--seed") == 0 && i + 1 < rest)
        seed = more[++i];
      else
        return usage();
    }
    return run(a, more[0], more[1], seed, points);
  }
  return usage();
}
