// juce-vst3-host: a VST 3 bundle loaded by JUCE's hosting code, the way a
// JUCE-based DAW (or Python's pedalboard) loads it.
//
//   juce-vst3-host check BUNDLE        scan, parameters and texts, state into a fresh instance
//   juce-vst3-host run BUNDLE SCENARIO OUT [--seed N]
//   juce-vst3-host editor BUNDLE INDEX=VALUE SCRIPT [ARG...]
//                                      the plug-in's editor in a window of JUCE's
//                                      (its XEmbed of the VST 3 view); SCRIPT runs
//                                      while the message loop does, then the
//                                      parameter INDEX must hold VALUE
//
// `run` plays a scenario as a JUCE host does: parameters through
// AudioProcessorParameter::setValue (JUCE hands them to the plug-in in the
// next block's queues), each block through processBlock on one buffer,
// rate and precision changes through releaseResources / prepareToPlay. It
// writes the same output files as our test hosts; the seeds in the header
// are the C library rand's, replayed after srand(N).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/scenario/scenario.h"

namespace sc = vantorelle::scenario;

namespace {

// Shared by check and editor, which both build their exit status from failed; run reports through
// its return value alone.
int passed = 0, failed = 0;

void expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  // The conditional yields the counter itself, not a copy, so exactly one of the two is
  // incremented.
  ++(ok ? passed : failed);
}

// The description of the bundle's one effect, or null with a message.
std::unique_ptr<juce::PluginDescription> describe(juce::VST3PluginFormat& format,
                                                   const std::string& bundle) {
  // The array owns the descriptions and deletes them on return, which is why the result below is a
  // copy.
  juce::OwnedArray<juce::PluginDescription> types;
  format.findAllTypesForFile(types, juce::String(bundle));
  if (types.size() != 1) {
    std::fprintf(stderr, "%s: %d plug-in types found, expected 1\n", bundle.c_str(), types.size());
    return nullptr;
  }
  return std::make_unique<juce::PluginDescription>(*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> create(juce::VST3PluginFormat& format,
                                                  const juce::PluginDescription& description,
                                                  double rate, int block) {
  juce::String error;
  // block is the largest block the host promises to send. On failure the instance is null and
  // JUCE's reason is in error.
  auto instance = format.createInstanceFromDescription(description, rate, block, error);
  if (!instance) std::fprintf(stderr, "createInstanceFromDescription: %s\n", error.toRawUTF8());
  return instance;
}

template <typename Sample>
std::vector<Sample> render(juce::AudioPluginInstance& p, int frames, uint32_t seed) {
  // Feeds one block of seeded noise through the plug-in and returns the result. Equal seeds give
  // bit-identical input, so two instances can be compared by their output alone.
  juce::AudioBuffer<Sample> buffer(2, frames);
  for (int i = 0; i < frames; ++i) {
    // A xorshift step. It maps 0 to 0, so a seed of 0 would give silence; callers pass non-zero
    // seeds.
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    // Reading the 32 bits as signed and dividing by 2^32 gives samples from -0.5 up to, but not
    // including, 0.5.
    const Sample s = static_cast<Sample>(static_cast<int32_t>(seed) / 4294967296.0);
    buffer.setSample(0, i, s);
    // The right channel is the left one inverted, so the two inputs differ and a mono sum of them
    // would cancel.
    buffer.setSample(1, i, -s);
  }
  juce::MidiBuffer midi;
  p.processBlock(buffer, midi);
  std::vector<Sample> out;
  // The result is not interleaved: all left samples come first, then all right ones.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < frames; ++i) out.push_back(buffer.getSample(c, i));
  return out;
}

int check(const std::string& bundle) {
  juce::VST3PluginFormat format;
  auto description = describe(format, bundle);
  if (!description) return 1;
  // Stays valid for the whole check because description owns the object; every instance below is
  // created from it.
  const juce::PluginDescription& d = *description;
  std::printf("found: \"%s\" by \"%s\", category \"%s\", version \"%s\", %d in / %d out, %s, uid %08x\n",
              d.name.toRawUTF8(), d.manufacturerName.toRawUTF8(), d.category.toRawUTF8(),
              d.version.toRawUTF8(), d.numInputChannels, d.numOutputChannels,
              d.pluginFormatName.toRawUTF8(), static_cast<unsigned>(d.uniqueId));
  expect(d.name == "Vantorelle" && d.manufacturerName == "fenwhistle", "name and vendor");
  expect(d.category == "Fx|Reverb" && !d.isInstrument, "an effect, category Fx|Reverb");
  expect(d.numInputChannels == 2 && d.numOutputChannels == 2, "stereo in and out");

  // Fixes the C library's rand sequence before the plug-in is created, so whatever it draws from
  // rand is repeatable.
  std::srand(5);
  auto p = create(format, d, 48000.0, 512);
  if (!p) return 1;
  expect(p->getLatencySamples() == 0, "no latency");
  expect(p->supportsDoublePrecisionProcessing(), "double precision");
  expect(p->getBypassParameter() == nullptr, "no bypass parameter of its own: the host's bypass");
  std::printf("tail %g s\n", p->getTailLengthSeconds());

  const char* const names[7] = {"RT60", "Furnish", "SolidWl", "ReflcWl", "Predlay", "Dry/Wet", "Distnce"};
  const char* const texts[7] = {"6", "3", "3", "3", "1194", "0.500000", "0.000000"};
  // 0 marks a continuous parameter: the check below then asks for isDiscrete() to be false and
  // ignores the step count.
  const int steps[7] = {10, 5, 5, 5, 0, 0, 0};
  auto params = p->getParameters();
  expect(params.size() == 7, "seven parameters, got " + std::to_string(params.size()));
  // Bounded by both counts, so a plug-in with too few or too many parameters still gets a report
  // on those it shares with the tables.
  for (int i = 0; i < params.size() && i < 7; ++i) {
    auto* q = params[i];
    std::printf("  %d %-8s %-8s value %.9g steps %d %s%s\n", i, q->getName(64).toRawUTF8(),
                q->getText(q->getValue(), 64).toRawUTF8(), q->getValue(), q->getNumSteps(),
                q->isDiscrete() ? "discrete" : "continuous", q->isAutomatable() ? ", automatable" : "");
    expect(q->getName(64) == names[i] && q->getText(q->getValue(), 64) == texts[i],
           std::string(names[i]) + " shows " + texts[i]);
    expect(q->isAutomatable(), std::string(names[i]) + " automatable");
    expect(steps[i] ? q->isDiscrete() && q->getNumSteps() == steps[i] : !q->isDiscrete(),
           std::string(names[i]) + (steps[i] ? " has " + std::to_string(steps[i]) + " steps" : " is continuous"));
  }
  // The code below indexes parameters 0 to 6 directly, so it cannot go on with fewer.
  if (params.size() < 7) return 1;

  // A setting saved by the host and restored in a fresh instance: the same
  // values, texts and sound as the instance it came from.
  p->prepareToPlay(48000.0, 512);
  // Three values away from their defaults (0.65, 0.54 and 0.5 in the other conformance checks), so
  // a restore that did nothing would show up below.
  params[0]->setValue(0.2f);
  params[4]->setValue(0.25f);
  params[5]->setValue(0.8f);
  render<float>(*p, 64, 1);  // the host hands the values over in a block
  expect(params[0]->getText(params[0]->getValue(), 64) == "1", "RT60 0.2 shows 1");
  juce::MemoryBlock saved;
  p->getStateInformation(saved);
  std::printf("saved state: %zu bytes\n", saved.getSize());
  // The same seed before each creation starts both instances from the same rand sequence. Without
  // it their sound could differ for reasons other than the settings.
  std::srand(6);
  auto a = create(format, d, 48000.0, 512);
  std::srand(6);
  auto b = create(format, d, 48000.0, 512);
  if (!a || !b) return 1;
  // Restored before prepareToPlay and before any block has run; the loop below expects the values
  // to be readable from the parameters at once.
  b->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
  // Values are compared with ==, without a tolerance: the state has to bring back the very same
  // floats.
  bool same = true;
  for (int i = 0; i < 7; ++i)
    same = same && b->getParameters()[i]->getValue() == params[i]->getValue() &&
           b->getParameters()[i]->getText(b->getParameters()[i]->getValue(), 64) ==
               params[i]->getText(params[i]->getValue(), 64);
  expect(same, "restored in a fresh instance: the same values and texts");
  for (auto* q : {a.get(), b.get()}) q->prepareToPlay(48000.0, 512);
  // The same three settings as p had, this time set by hand; the plug-in receives them with the
  // first rendered block.
  a->getParameters()[0]->setValue(0.2f);
  a->getParameters()[4]->setValue(0.25f);
  a->getParameters()[5]->setValue(0.8f);
  // Both instances get their first block here, with the same noise. An earlier block on just one
  // of them would leave different reverb tails and break the exact comparison.
  const std::vector<float> fromA = render<float>(*a, 512, 9), fromB = render<float>(*b, 512, 9);
  expect(fromA == fromB, "the restored instance sounds as one set by hand");
  // The counter-check: same rand seed, same noise, but default settings. It shows that the
  // equality above was not met merely because the settings have no effect on the output.
  std::srand(6);
  auto c = create(format, d, 48000.0, 512);
  c->prepareToPlay(48000.0, 512);
  expect(render<float>(*c, 512, 9) != fromB, "and not as one at the defaults");

  // 64-bit processing through JUCE's double buffers.
  p->releaseResources();
  // The precision may change only while the plug-in is released, and prepareToPlay then sets it up
  // for the new sample type. A double buffer sent to an instance still in single precision would
  // not be valid.
  p->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
  p->prepareToPlay(48000.0, 512);
  const std::vector<double> wide = render<double>(*p, 256, 3);
  bool finite = true;
  for (double v : wide) finite = finite && std::isfinite(v);
  // Comparing with a vector of zeros rules out a plug-in that accepts the block but leaves only
  // silence; the finite test catches NaN and infinity.
  expect(finite && wide != std::vector<double>(wide.size(), 0.0), "64-bit blocks processed");

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

// One block of the scenario's input through processBlock, in place.
template <typename Sample>
void play(juce::AudioPluginInstance& p, int frames, sc::InputGenerator& input, sc::Output& out) {
  // One buffer serves as input and output: processBlock overwrites the generated input, so out can
  // be appended only after that call.
  juce::AudioBuffer<Sample> buffer(2, frames);
  input.fill(buffer.getWritePointer(0), buffer.getWritePointer(1), frames);
  juce::MidiBuffer midi;
  p.processBlock(buffer, midi);
  out.append(buffer.getReadPointer(0), buffer.getReadPointer(1), frames);
}

int run(const std::string& bundle, const std::string& scenarioPath, const std::string& outPath,
        unsigned seed) {
  try {
    const std::vector<sc::Command> commands = sc::parseFile(scenarioPath);
    // Needed before the plug-in exists: creation and each prepareToPlay announce this maximum, and
    // no Process command may exceed it.
    const int maxBlock = sc::largestBlock(commands);
    // Looks through the whole scenario first, so an unsupported command ends the run before the
    // plug-in is loaded or any output written.
    for (const sc::Command& c : commands)
      if (c.op == sc::Op::Chunk || c.op == sc::Op::Mains)
        throw sc::failureAt(c, "chunk and mains have no JUCE counterpart here");
    juce::VST3PluginFormat format;
    auto description = describe(format, bundle);
    if (!description) return 1;
    double rate = 44100.0;
    // Comes after describe, which may already load the bundle, and directly before create, so that
    // creation starts at the beginning of the sequence for this seed. The same seed goes to
    // replaySeeds.
    std::srand(seed);
    auto p = create(format, *description, rate, maxBlock);
    if (!p) return 1;
    sc::Output out;
    sc::replaySeeds(seed, out);

    bool wide = false;
    // Captures by reference, so each call uses the current rate and precision. After a change to
    // 96000 Hz, for example, a later switch to double precision prepares at 96000 again.
    auto prepare = [&] {
      p->releaseResources();
      p->setProcessingPrecision(wide ? juce::AudioProcessor::doublePrecision
                                     : juce::AudioProcessor::singlePrecision);
      p->prepareToPlay(rate, maxBlock);
    };
    prepare();
    // One generator serves the whole run and is passed on by reference, so the state it keeps
    // carries over from block to block, also across a new prepare.
    sc::InputGenerator input;
    auto params = p->getParameters();
    for (const sc::Command& c : commands) {
      switch (c.op) {
        case sc::Op::Rate:
          rate = c.value;
          prepare();
          break;
        case sc::Op::Param:
          // An index the plug-in does not have is skipped without a message and the scenario goes
          // on.
          if (c.index >= 0 && c.index < params.size())
            params[c.index]->setValue(static_cast<float>(c.value));
          break;
        case sc::Op::Input:
          input.start(c);
          break;
        case sc::Op::Process: {
          if (c.frames <= 0) break;  // JUCE hosts never ask for empty blocks
          // Prepares again only when the precision really changes, since a needless release and
          // prepare between two blocks could disturb the plug-in's running state.
          if (c.doublePrecision != wide) {
            wide = c.doublePrecision;
            prepare();
          }
          if (wide)
            play<double>(*p, c.frames, input, out);
          else
            play<float>(*p, c.frames, input, out);
          break;
        }
        // Chunk and Mains were refused before the loop. Seed has no effect here, as the seed comes
        // from the command line; the cases are listed to cover the commands without a default.
        case sc::Op::Chunk:
        case sc::Op::Mains:
        case sc::Op::Seed:
          break;
      }
    }
    p->releaseResources();
    // Written once, after the last command, so a scenario that throws midway does not reach this
    // point.
    sc::writeOutput(outPath, out);
    return 0;
  } catch (const std::exception& error) {
    // Exit status 2 stands for an exception, such as a scenario that cannot be used; 1 means the
    // plug-in could not be found or created.
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}

// Runs the script while the message loop runs, then stops the loop.
class ScriptRun final : public juce::Timer {
 public:
  // Ticks every 100 ms, but JUCE delivers them through the message loop, so nothing happens until
  // runDispatchLoop is running.
  explicit ScriptRun(juce::StringArray command) : command_(std::move(command)) { startTimer(100); }
  // Stays -1 when the script could not be started, so the caller's test for 0 fails in that case
  // too.
  int status = -1;
  juce::String output;

 private:
  void timerCallback() override {
    // Equality with the incremented count makes this branch run once, on the 20th tick; later
    // ticks go on to the polling below.
    if (++ticks_ == 20) {  // two seconds: the editor shows its first decay picture
      if (!child_.start(command_)) {
        // Without this the loop would run on with no script to end it, and editor would never
        // return.
        juce::MessageManager::getInstance()->stopDispatchLoop();
        stopTimer();
      }
      return;
    }
    // Polling from the timer instead of waiting for the child keeps the message loop free to serve
    // the editor while the script works on it.
    if (ticks_ < 20 || child_.isRunning()) return;
    output = child_.readAllProcessOutput();
    status = static_cast<int>(child_.getExitCode());
    stopTimer();
    juce::MessageManager::getInstance()->stopDispatchLoop();
  }
  juce::StringArray command_;
  juce::ChildProcess child_;
  int ticks_ = 0;
};

int editor(const std::string& bundle, const std::string& expectation, juce::StringArray script) {
  juce::VST3PluginFormat format;
  auto description = describe(format, bundle);
  if (!description) return 1;
  auto p = create(format, *description, 48000.0, 512);
  if (!p) return 1;
  p->prepareToPlay(48000.0, 512);
  expect(p->hasEditor(), "the plug-in has an editor");
  // The editor belongs to this pointer and refers to the processor, so it has to be gone before p
  // is.
  std::unique_ptr<juce::AudioProcessorEditor> e(p->createEditorIfNeeded());
  expect(e && e->getWidth() == 760 && e->getHeight() == 480,
         "JUCE sizes the editor 760x480: " + std::to_string(e ? e->getWidth() : 0) + "x" +
             std::to_string(e ? e->getHeight() : 0));
  if (!e) return 1;
  juce::Component window("juce-vst3-host");
  window.setOpaque(true);
  // Adds the editor as a child without taking ownership; e still deletes it.
  window.addAndMakeVisible(*e);
  window.setBounds(0, 0, e->getWidth(), e->getHeight());
  // Creates the native window, which the plug-in's view needs as a parent; 0 asks for no style
  // flags, so no title bar or border.
  window.addToDesktop(0);
  window.setVisible(true);
  ScriptRun run(std::move(script));
  // Blocks until ScriptRun stops the loop, which makes status and output final afterwards.
  juce::MessageManager::getInstance()->runDispatchLoop();
  std::printf("%s", run.output.toRawUTF8());
  expect(run.status == 0, "the script passed");
  const int index = std::atoi(expectation.c_str());
  // "4=0.25" gives index 4, where atoi stops at the '=', and value 0.25 from the text after it.
  const float value = std::strtof(expectation.c_str() + expectation.find('=') + 1, nullptr);
  auto params = p->getParameters();
  // The tolerance allows for rounding on the way from the editor through the plug-in to JUCE's
  // parameter.
  expect(index >= 0 && index < params.size() && std::fabs(params[index]->getValue() - value) < 1e-6f,
         "JUCE's parameter " + std::to_string(index) + " holds " + std::to_string(value) + ": " +
             std::to_string(index < params.size() ? params[index]->getValue() : -1.0f));
  // Taken down in reverse order: the window lets go of the editor, the editor is deleted, and only
  // then is the processor released.
  window.removeChildComponent(e.get());
  e.reset();
  p->releaseResources();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Lives until main returns, so the instances and windows made by the commands are destroyed
  // while JUCE is still up.
  juce::ScopedJuceInitialiser_GUI juce;  // the message manager JUCE's hosting code needs
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
  // Five arguments without a seed, which then stays 1, or seven with --seed N.
  if ((argc == 5 || argc == 7) && std::strcmp(argv[1], "run") == 0) {
    unsigned seed = 1;
    if (argc == 7 && std::strcmp(argv[5], "--seed") == 0)
      seed = static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10));
    return run(argv[2], argv[3], argv[4], seed);
  }
  if (argc >= 5 && std::strcmp(argv[1], "editor") == 0) {
    juce::StringArray script;
    // The script and its arguments stay separate strings, so an argument containing spaces reaches
    // the script whole.
    for (int i = 4; i < argc; ++i) script.add(argv[i]);
    return editor(argv[2], argv[3], script);
  }
  std::fprintf(stderr,
               "usage: juce-vst3-host check BUNDLE\n"
               "       juce-vst3-host run BUNDLE SCENARIO OUT [--seed N]\n"
               "       juce-vst3-host editor BUNDLE INDEX=VALUE SCRIPT [ARG...]\n");
  return 2;
}
