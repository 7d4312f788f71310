// testhost: loads a VST 2.4 plug-in binary the way a host does and drives it.
//
//   testhost info PLUGIN                      what a host sees
//   testhost probe PLUGIN                     info, sanity checks, one processed block
//   testhost check PLUGIN                     Vantorelle's conformance checks
//   testhost run PLUGIN SCENARIO OUT [--seed N]
//   testhost compare A B                      output files, any NaN matches any NaN
//   testhost chunk-save PLUGIN FILE [INDEX=VALUE...]
//   testhost chunk-load PLUGIN FILE           prints the seven values
//   testhost preset-load PLUGIN FILE...       each .fxp/.fxb into a new instance:
//                                             the program name and the values' bits
//
// Add --old-host before the command to answer 0 to the version query.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/preset_file.h"
#include "testing/hostkit/hostkit.h"
#include "testing/scenario/scenario.h"
#include "testing/testhost/check.h"
#include "testing/testhost/host.h"

using namespace testhost;
using hostkit::bitsOf;
using hostkit::writeFile;
namespace sc = vantorelle::scenario;
namespace vstpreset = vantorelle::vstpreset;

namespace {

// Returns 2 so that callers can hand the result straight back as the exit status. That keeps a
// wrong command line apart from the 1 that stands for a plug-in that would not open, a failed
// check or differing files.
int usage() {
  std::fprintf(stderr,
               "usage: testhost [--old-host] info|probe|check PLUGIN\n"
               "       testhost run PLUGIN SCENARIO OUT [--seed N]\n"
               "       testhost compare A B\n"
               "       testhost chunk-save PLUGIN FILE [INDEX=VALUE...]\n"
               "       testhost chunk-load PLUGIN FILE\n"
               "       testhost preset-load PLUGIN FILE...\n");
  return 2;
}

// Loads and creates one instance; prints why not and returns null on failure.
AEffect* open(const std::string& path) {
  std::string error;
  const Library lib = loadLibrary(path, error);
  // Either entry point is enough to go on. Only when both are null is the library unusable, and
  // then the text loadLibrary() left in error is the reason printed.
  if (!lib.vstPluginMain && !lib.legacyMain) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  // The VSTPluginMain entry is preferred and the legacy one is used only without it. A plug-in may
  // already call hostCallback from inside this call, typically to ask for the host's version, so
  // hostState().version must be set before open() runs.
  AEffect* e = (lib.vstPluginMain ? lib.vstPluginMain : lib.legacyMain)(hostCallback);
  if (!e) {
    std::fprintf(stderr, "%s: the entry point returned null\n", path.c_str());
    return nullptr;
  }
  // Callers receive an effect that has already had effOpen. Each owes it one effClose, after which
  // the AEffect pointer must not be used.
  dispatch(e, effOpen);
  return e;
}

void printInfo(AEffect* e) {
  // Magic and unique ID are four characters packed into an integer, so both are printed as
  // characters. The unique ID also appears in hex, for IDs that are not printable.
  std::printf("magic %s, version %d, unique id '%s' (0x%08x)\n",
              vstpreset::fourCharacters(e->magic).c_str(), e->version,
              vstpreset::fourCharacters(e->uniqueID).c_str(), static_cast<uint32_t>(e->uniqueID));
  std::printf("programs %d, parameters %d, inputs %d, outputs %d, initial delay %d\n",
              e->numPrograms, e->numParams, e->numInputs, e->numOutputs, e->initialDelay);
  std::printf("flags 0x%x:%s%s%s%s%s, io ratio %g\n", static_cast<unsigned>(e->flags),
              e->flags & effFlagsHasEditor ? " editor" : "",
              e->flags & effFlagsCanReplacing ? " replacing" : "",
              e->flags & effFlagsProgramChunks ? " chunks" : "",
              e->flags & effFlagsIsSynth ? " synth" : "",
              e->flags & effFlagsCanDoubleReplacing ? " double" : "", e->ioRatio);
  std::printf("effect \"%s\", vendor \"%s\", product \"%s\", vendor version %ld\n",
              textRequest(e, effGetEffectName).c_str(), textRequest(e, effGetVendorString).c_str(),
              textRequest(e, effGetProductString).c_str(),
              static_cast<long>(dispatch(e, effGetVendorVersion)));
  std::printf("category %ld, VST version %ld, program \"%s\"\n",
              static_cast<long>(dispatch(e, effGetPlugCategory)),
              static_cast<long>(dispatch(e, effGetVstVersion)),
              textRequest(e, effGetProgramName).c_str());
  // Nine significant digits are enough to tell any two different floats apart, so two listings can
  // be compared by value.
  for (int32_t i = 0; i < e->numParams; ++i)
    std::printf("  %2d %-8s %-8s label \"%s\" value %.9g\n", i,
                textRequest(e, effGetParamName, i).c_str(),
                textRequest(e, effGetParamDisplay, i).c_str(),
                textRequest(e, effGetParamLabel, i).c_str(), e->getParameter(e, i));
}

int info(const std::string& path) {
  AEffect* e = open(path);
  if (!e) return 1;
  std::printf("%s\n", path.c_str());
  printInfo(e);
  dispatch(e, effClose);
  return 0;
}

// For plug-ins we did not write: the record must read sensibly, names must be
// terminated, parameter writes must read back, and one block must process to
// finite output.
int probe(const std::string& path) {
  AEffect* e = open(path);
  if (!e) return 1;
  printInfo(e);
  int failures = 0;
  // Counts a failure and carries on, so one run reports all the checks that do not hold. The count
  // decides the return value at the end.
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::printf("FAIL %s\n", what.c_str());
      ++failures;
    }
  };
  expect(e->magic == kEffectMagic, "magic");
  // The upper limits here and on the channel counts catch a record whose fields hold garbage, for
  // example because its layout differs from the one the host was compiled with.
  expect(e->numParams >= 0 && e->numParams < 10000, "parameter count");
  expect(e->numInputs >= 0 && e->numInputs <= 64, "input count");
  expect(e->numOutputs > 0 && e->numOutputs <= 64, "output count");
  // The flag and the function pointer have to agree: a set flag with a null pointer could not be
  // called.
  expect((e->flags & effFlagsCanReplacing) != 0 && e->processReplacing, "replacing processing");
  expect(!textRequest(e, effGetEffectName).empty() || !textRequest(e, effGetProductString).empty(),
         "effect or product name");
  for (int32_t i = 0; i < e->numParams; ++i) {
    const float before = e->getParameter(e, i);
    // A NaN fails this too, because both comparisons are false for it.
    expect(before >= 0.0f && before <= 1.0f, "parameter " + std::to_string(i) + " in 0..1");
  }

  const int32_t frames = 512;
  // Rate and block size are told to the plug-in while it is still switched off. Then come mains on
  // and start of processing, and the end of the function undoes these two in reverse order.
  dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  dispatch(e, effSetBlockSize, 0, frames);
  dispatch(e, effMainsChanged, 0, 1);
  dispatch(e, effStartProcess);
  std::vector<std::vector<float>> in(e->numInputs, std::vector<float>(frames));
  // The outputs start as NaN, so a sample the plug-in leaves unwritten fails the finite check
  // below instead of passing as silence.
  std::vector<std::vector<float>> out(e->numOutputs, std::vector<float>(frames, NAN));
  for (auto& channel : in) channel[0] = 0.5f;  // an impulse
  std::vector<float*> inPtr, outPtr;
  for (auto& c : in) inPtr.push_back(c.data());
  for (auto& c : out) outPtr.push_back(c.data());
  e->processReplacing(e, inPtr.data(), outPtr.data(), frames);
  double energy = 0.0;
  bool finite = true;
  for (auto& c : out)
    for (float v : c) {
      // One bad sample keeps finite false for the rest of the block. The energy is summed in
      // double so that small squares are not lost.
      finite = finite && std::isfinite(v);
      energy += static_cast<double>(v) * v;
    }
  expect(finite, "processed block is finite");
  // A plug-in without inputs never got the impulse and may rightly stay silent, so output is asked
  // for only where there is an input.
  if (e->numInputs > 0) expect(energy > 0.0, "an impulse gives some output");
  std::printf("one block of %d frames: output energy %g\n", frames, energy);
  dispatch(e, effStopProcess);
  dispatch(e, effMainsChanged, 0, 0);
  dispatch(e, effClose);
  std::printf("probe: %d failed\n", failures);
  return failures ? 1 : 0;
}

// One processing call of the scenario: next inputs, call, widened outputs.
template <typename Sample>
void processBlock(AEffect* e, const sc::Command& c, sc::InputGenerator& input, sc::Output& out) {
  // The buffers hold at least one sample, so their pointers are valid even for a call with zero
  // frames. The plug-in still gets c.frames itself, not the rounded-up size.
  const size_t n = c.frames > 0 ? static_cast<size_t>(c.frames) : 1;
  std::vector<Sample> inL(n), inR(n), outL(n), outR(n);
  input.fill(inL.data(), inR.data(), c.frames);
  Sample* ins[2] = {inL.data(), inR.data()};
  // For an in-place call the output pointers are the input buffers, so the plug-in overwrites what
  // it reads.
  Sample* outs[2] = {c.inPlace ? inL.data() : outL.data(), c.inPlace ? inR.data() : outR.data()};
  // The branch is chosen at compile time because each of the two calls accepts only its own sample
  // type. With a plain if, the other branch would not compile.
  if constexpr (sizeof(Sample) == sizeof(float))
    e->processReplacing(e, ins, outs, c.frames);
  else
    e->processDoubleReplacing(e, ins, outs, c.frames);
  // Reads through outs, not outL and outR, so an in-place result is picked up from the input
  // buffers.
  out.append(outs[0], outs[1], c.frames);
}

int run(const std::string& path, const std::string& scenarioPath, const std::string& outPath,
        const char* seedOption) {
  try {
    // The whole scenario is parsed before the plug-in is loaded, because the seed has to be known
    // before the instance is created.
    const std::vector<sc::Command> commands = sc::parseFile(nativePath(scenarioPath));
    const unsigned seed = sc::seedFor(commands, seedOption);
    std::srand(seed);  // right before creation
    AEffect* e = open(path);
    if (!e) return 1;
    sc::Output out;
    sc::replaySeeds(seed, out);

    sc::InputGenerator input;
    // Commands run strictly in file order. The input generator lives outside the loop, so its
    // state carries over from one Process command to the next until an Input command starts it
    // anew.
    for (const sc::Command& c : commands) {
      switch (c.op) {
        case sc::Op::Rate:
          dispatch(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.value));
          break;
        case sc::Op::Param:
          e->setParameter(e, c.index, static_cast<float>(c.value));
          break;
        case sc::Op::Chunk: {
          std::vector<unsigned char> bytes = hostkit::chunkOf(c.chunk);
          // Index 1 marks the chunk as a single program's. The bytes only have to live until the
          // call returns, which the braces of this case ensure.
          dispatch(e, effSetChunk, 1, static_cast<intptr_t>(bytes.size()), bytes.data());
          break;
        }
        case sc::Op::Input:
          input.start(c);
          break;
        case sc::Op::Process:
          if (c.doublePrecision)
            processBlock<double>(e, c, input, out);
          else
            processBlock<float>(e, c, input, out);
          break;
        case sc::Op::Mains:
          dispatch(e, effMainsChanged, 0, c.value != 0.0 ? 1 : 0);
          break;
        case sc::Op::Seed:
          break;  // applied before creation
      }
    }
    dispatch(e, effClose);
    // Written only after the whole scenario has run, so an exception on the way leaves no partly
    // filled output from this run.
    sc::writeOutput(nativePath(outPath), out);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}

// Returns 0 for identical outputs, 1 for a difference and 2 when an exception stops the
// comparison, so a script can tell a mismatch from a file that could not be read.
int compare(const std::string& a, const std::string& b) {
  try {
    const sc::Output x = sc::readOutput(nativePath(a));
    const sc::Output y = sc::readOutput(nativePath(b));
    // Seeds are compared first, because runs with different seeds can differ in every sample and
    // the seeds then name the cause better than a sample position would.
    if (x.seedL != y.seedL || x.seedR != y.seedR) {
      std::printf("seeds differ: %u %u vs %u %u\n", x.seedL, x.seedR, y.seedL, y.seedR);
      return 1;
    }
    // The index counts left and right samples alternately, and a negative one means no difference.
    // Index 7, for example, is frame 7 / 2 = 3, and as 7 is odd, the right channel.
    const int64_t at = sc::firstDifference(x.samples, y.samples);
    if (at >= 0) {
      // When one output is shorter, the first difference can lie past its end. That side is then
      // shown as NaN instead of being read out of range.
      auto show = [at](const sc::Output& o) {
        return static_cast<size_t>(at) < o.samples.size() ? o.samples[at] : NAN;
      };
      std::printf("first difference at frame %lld %s: %.17g vs %.17g (%zu and %zu frames)\n",
                  static_cast<long long>(at / 2), at % 2 ? "right" : "left", show(x), show(y),
                  x.samples.size() / 2, y.samples.size() / 2);
      return 1;
    }
    std::printf("identical: %zu frames\n", x.samples.size() / 2);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}

int chunkSave(const std::string& path, const std::string& file, int argc, char** argv) {
  AEffect* e = open(path);
  if (!e) return 1;
  std::vector<hostkit::Assignment> values;
  // The whole list is parsed before any value is set, so a malformed assignment changes no
  // parameter.
  if (!hostkit::parseAssignments(argc, argv, values)) return usage();
  for (const hostkit::Assignment& v : values) e->setParameter(e, v.index, v.value);
  void* data = nullptr;
  // Index 0 asks for the bank chunk, the same form chunkLoad() hands back. The plug-in stores the
  // address of its own memory in data.
  const intptr_t size = dispatch(e, effGetChunk, 0, 0, &data);
  if (size <= 0 || !data) {
    std::fprintf(stderr, "getChunk returned %ld\n", static_cast<long>(size));
    return 1;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Copied and written before effClose, because the memory belongs to the plug-in and may vanish
  // with it.
  const bool ok = writeFile(file, std::vector<unsigned char>(bytes, bytes + size));
  dispatch(e, effClose);
  return ok ? 0 : 1;
}

int chunkLoad(const std::string& path, const std::string& file) {
  std::vector<unsigned char> bytes;
  // The file is read first, so an unreadable one fails without creating an instance.
  if (!hostkit::readFileOrSay(file, bytes)) return 1;
  AEffect* e = open(path);
  if (!e) return 1;
  dispatch(e, effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data());
  // Prints what the plug-in reports after loading, not what the file's bytes say, so any clamping
  // or refusal by the plug-in shows here.
  for (int32_t i = 0; i < e->numParams; ++i)
    hostkit::printValue(i, textRequest(e, effGetParamName, i), e->getParameter(e, i));
  dispatch(e, effClose);
  return 0;
}

// Each preset file as a host loads it, into an instance of its own: the
// chunk with the preset flag (a bank without), then the program's name.
// The file must have been written for this plug-in and its version.
int presetLoad(const std::string& path, int count, char** files) {
  // Stops at the first file that fails; the lines printed for earlier files stand.
  for (int f = 0; f < count; ++f) {
    const std::string file = files[f];
    std::vector<unsigned char> bytes;
    if (!hostkit::readFileOrSay(file, bytes)) return 1;
    AEffect* e = open(path);
    if (!e) return 1;
    vstpreset::Expectation expect;
    // The ending is matched exactly, in lower case, and needs at least one character before it:
    // "a.fxb" is a bank, ".fxb" alone is not.
    expect.bank = file.size() > 4 && file.compare(file.size() - 4, 4, ".fxb") == 0;
    expect.pluginId = e->uniqueID;
    expect.numParams = e->numParams;
    // Seven values of four bytes each make 28.
    expect.minChunkSize = 28;
    vstpreset::Preset preset;
    std::string why;
    bool ok = vstpreset::parse(bytes.data(), bytes.size(), expect, preset, why);
    if (ok && preset.pluginVersion != e->version)
      why = "written for version " + std::to_string(preset.pluginVersion) + ", the plug-in is " +
            std::to_string(e->version);
    if (ok && preset.form == vstpreset::Form::ProgramParams) why = "not a chunk preset";
    // A file can parse and still be turned down by the two checks above, which only fill in why.
    // Both ok and why therefore have to be looked at.
    if (!ok || !why.empty()) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), why.c_str());
      dispatch(e, effClose);
      return 1;
    }
    const bool program = preset.form == vstpreset::Form::ProgramChunk;
    dispatch(e, effSetChunk, program ? 1 : 0, static_cast<intptr_t>(preset.chunk.size()),
             preset.chunk.data());
    if (program) {
      // One byte more than the longest name, all zero: copy() adds no terminator, so the last byte
      // provides it, and a longer name is cut at kVstMaxProgNameLen.
      char name[kVstMaxProgNameLen + 1] = {};
      preset.name.copy(name, kVstMaxProgNameLen);
      dispatch(e, effSetProgramName, 0, 0, name);
    }
    std::printf("%s", textRequest(e, effGetProgramName).c_str());
    // Printing the bits in hex makes the comparison exact and keeps 0.0 and -0.0 apart.
    for (int32_t i = 0; i < e->numParams; ++i) std::printf(" 0x%08x", bitsOf(e->getParameter(e, i)));
    std::printf("\n");
    dispatch(e, effClose);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > first && std::strcmp(argv[first], "--old-host") == 0) {
    // Set before any command runs, because a plug-in can ask for the version as early as its entry
    // point.
    hostState().version = 0;
    ++first;
  }
  // Each command takes at least one argument of its own. "testhost info" leaves argc - first = 1
  // and ends here, so argv[first + 1] below is always a real argument.
  if (argc - first < 2) return usage();
  const std::string command = argv[first];
  const std::string a = argv[first + 1];
  // Counts the arguments after the command and its first operand. For "testhost run P S O --seed
  // 7", argc is 7 and rest is 7 - 1 - 2 = 4.
  const int rest = argc - first - 2;
  char** more = argv + first + 2;
  if (command == "info" && rest == 0) return info(a);
  if (command == "probe" && rest == 0) return probe(a);
  if (command == "check" && rest == 0) return check(a);
  if (command == "compare" && rest == 1) return compare(a, more[0]);
  // The file name is taken off the front; the remaining rest - 1 arguments are the assignments,
  // and there may be none.
  if (command == "chunk-save" && rest >= 1) return chunkSave(a, more[0], rest - 1, more + 1);
  if (command == "chunk-load" && rest == 1) return chunkLoad(a, more[0]);
  if (command == "preset-load" && rest >= 1) return presetLoad(a, rest, more);
  if (command == "run" && rest == 2) return run(a, more[0], more[1], nullptr);
  if (command == "run" && rest == 4 && std::strcmp(more[2], "--seed") == 0)
    return run(a, more[0], more[1], more[3]);
  return usage();
}
