// claphost: loads a CLAP plug-in file the way a host does and drives it.
//
//   claphost info PLUGIN                        what a host sees
//   claphost probe PLUGIN                       every plug-in in the file: info, a
//                                               processed block with a parameter
//                                               event, a state round trip
//   claphost check PLUGIN [--no-editor]         Vantorelle's conformance checks (--no-editor:
//                                               of a build without an editor)
//   claphost run PLUGIN SCENARIO OUT [--seed N] a scenario, output as testhost's
//   claphost state-save PLUGIN FILE [ID=VALUE...]
//   claphost state-load PLUGIN FILE             prints the seven values
//   claphost gui PLUGIN [--scale S] [--cycles N] [--process]
//                                               the editor in a window on the display
//
// Scenario runs follow a host: the sample rate is set by activate (an
// invalid one must be refused, and the host activates again at the last
// valid rate); parameter changes between blocks of one precision and
// placement become events inside one process call at their frame; others go
// through flush right after activation or as events at frame 0; chunks are
// loaded through the state extension three bytes per read.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/claphost/check.h"
#include "testing/claphost/editor_check.h"
#include "testing/claphost/session.h"
#include "testing/hostkit/hostkit.h"
#include "testing/scenario/scenario.h"
#if defined(VANTORELLE_GUIKIT)
#include "testing/guikit/guikit.h"
#endif

using namespace claphost;
using hostkit::writeFile;
namespace sc = vantorelle::scenario;

namespace {

// Returns 2 so that callers can return its result directly; a plug-in that fails to load or a
// failed probe gives 1.
int usage() {
  std::fprintf(stderr,
               "usage: claphost info|probe PLUGIN\n"
               "       claphost check PLUGIN [--no-editor]\n"
               "       claphost run PLUGIN SCENARIO OUT [--seed N]\n"
               "       claphost state-save PLUGIN FILE [ID=VALUE...]\n"
               "       claphost state-load PLUGIN FILE\n"
               "       claphost gui PLUGIN [--scale S] [--cycles N] [--process]\n");
  return 2;
}

// Passing a null pointer to printf's %s is undefined, and a plug-in may leave descriptor texts
// null.
const char* orNull(const char* s) { return s ? s : "(null)"; }

void printDescriptor(const clap_plugin_descriptor* d) {
  std::printf("plug-in \"%s\" (%s), vendor \"%s\", version \"%s\", CLAP %u.%u.%u\n",
              orNull(d->name), orNull(d->id), orNull(d->vendor), orNull(d->version),
              d->clap_version.major, d->clap_version.minor, d->clap_version.revision);
  std::printf("  description \"%s\"\n  features:", orNull(d->description));
  // The features are an array closed by a null entry; the array itself may be null too.
  for (const char* const* f = d->features; f && *f; ++f) std::printf(" %s", *f);
  std::printf("\n");
}

void printInstance(Instance& p) {
  std::printf("  extensions:%s%s%s%s%s\n", p.ports ? " audio-ports" : "", p.params ? " params" : "",
              p.state ? " state" : "", p.latency ? " latency" : "", p.tail ? " tail" : "");
  if (p.ports)
    for (bool input : {true, false})
      for (uint32_t i = 0; i < p.ports->count(p.get(), input); ++i) {
        clap_audio_port_info info{};
        if (!p.ports->get(p.get(), i, input, &info)) continue;
        std::printf("  %s port %u: id %u \"%s\", %u channels, type \"%s\", flags 0x%x, in-place pair %d\n",
                    input ? "input" : "output", i, info.id, info.name, info.channel_count,
                    orNull(info.port_type), info.flags, static_cast<int>(info.in_place_pair));
      }
  if (p.params)
    for (uint32_t i = 0; i < p.params->count(p.get()); ++i) {
      clap_param_info info{};
      if (!p.params->get_info(p.get(), i, &info)) continue;
      const double v = p.value(info.id);
      std::printf("  param %u: id %u \"%s\" module \"%s\" flags 0x%x, %g..%g default %.9g, value %.9g \"%s\"\n",
                  i, info.id, info.name, info.module, info.flags, info.min_value, info.max_value,
                  info.default_value, v, p.text(info.id, v).c_str());
    }
}

// An instance is created for each descriptor just to list its ports and parameters, and is
// destroyed before the next one. A plug-in that cannot be created still has its descriptor printed
// and does not change the exit code.
int info(const std::string& path) {
  Session s(path);
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), s.error().c_str());
    return 1;
  }
  std::printf("%s: entry CLAP %u.%u.%u\n", path.c_str(), s.entry()->clap_version.major,
              s.entry()->clap_version.minor, s.entry()->clap_version.revision);
  for (uint32_t i = 0; i < s.factory()->get_plugin_count(s.factory()); ++i) {
    const clap_plugin_descriptor* d = s.factory()->get_plugin_descriptor(s.factory(), i);
    if (!d) continue;
    printDescriptor(d);
    std::unique_ptr<Instance> p = s.create(d->id);
    if (p) printInstance(*p);
  }
  return 0;
}

// For plug-ins we did not write: every descriptor sensible, one instance of
// each activated, a block processed with a parameter event at frame 128 that
// the value reads back, finite output, and a state saved in 7-byte writes
// loading into a second instance through 3-byte reads.
int probe(const std::string& path) {
  Session s(path);
  if (!s.ok()) {
    std::printf("FAIL %s: %s\n", path.c_str(), s.error().c_str());
    return 1;
  }
  int failures = 0;
  // Counts the failure and carries on, so one run reports as much as it can. Code that cannot go
  // on without the result tests it again and skips to the next plug-in.
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::printf("FAIL %s\n", what.c_str());
      ++failures;
    }
  };
  const uint32_t count = s.factory()->get_plugin_count(s.factory());
  expect(count > 0, "at least one plug-in");
  // The index equal to the count is the first one out of range, and it has to answer null.
  expect(s.factory()->get_plugin_descriptor(s.factory(), count) == nullptr,
         "no descriptor past the count");
  expect(s.entry()->get_factory("clap.no-such-factory") == nullptr, "unknown factory is null");
  for (uint32_t i = 0; i < count; ++i) {
    const clap_plugin_descriptor* d = s.factory()->get_plugin_descriptor(s.factory(), i);
    expect(d && d->id && *d->id && d->name && *d->name, "descriptor with id and name");
    // An empty id or a missing name is a failure but does not stop the probe; only a missing
    // descriptor or a null id leaves nothing to create from.
    if (!d || !d->id) continue;
    printDescriptor(d);
    std::unique_ptr<Instance> p = s.create(d->id);
    expect(p != nullptr, s.error());
    if (!p) continue;
    expect(p->get()->desc && std::strcmp(p->get()->desc->id, d->id) == 0, "instance descriptor");
    printInstance(*p);
    // The host passes a buffer for every port on each side.
    const uint32_t frames = 512;
    // Index 0 holds the input side and index 1 the output side. The buffers follow the ports the
    // plug-in reports, which may be none, mono or many, so process is called directly below and
    // not through Instance::process, which takes one stereo block.
    std::vector<clap_audio_buffer> buffers[2];
    std::vector<std::vector<float>> data[2];
    std::vector<std::vector<float*>> pointers[2];
    for (int side = 0; side < 2; ++side) {
      const bool input = side == 0;
      const uint32_t n = p->ports ? p->ports->count(p->get(), input) : 0;
      buffers[side].resize(n);
      pointers[side].resize(n);
      for (uint32_t k = 0; k < n; ++k) {
        clap_audio_port_info info{};
        expect(p->ports->get(p->get(), k, input, &info), "port info");
        for (uint32_t c = 0; c < info.channel_count; ++c) {
          // Outputs start as NaN, so a channel the plug-in leaves unwritten, even in part, fails
          // the finite check after process. Inputs start silent.
          data[side].emplace_back(frames, input ? 0.0f : NAN);
          if (input) data[side].back()[0] = 0.5f;  // an impulse
        }
      }
      // A second pass takes the channel pointers once all sample vectors of this side exist. next
      // runs over the channels of all ports in the order they were added: with two stereo ports,
      // port 1 gets vectors 2 and 3. Both passes therefore have to visit ports and channels in the
      // same order.
      size_t next = 0;
      for (uint32_t k = 0; k < n; ++k) {
        clap_audio_port_info info{};
        p->ports->get(p->get(), k, input, &info);
        for (uint32_t c = 0; c < info.channel_count; ++c) pointers[side][k].push_back(data[side][next++].data());
        buffers[side][k] = {};
        // A port without channels gets a null pointer array to go with its channel count of 0.
        buffers[side][k].data32 = pointers[side][k].empty() ? nullptr : pointers[side][k].data();
        buffers[side][k].channel_count = info.channel_count;
      }
    }
    expect(!buffers[1].empty(), "an output port");

    // The first parameter the host may write, to the middle of its range.
    clap_param_info target{};
    bool haveTarget = false;
    // Stops at the first parameter that is neither read-only nor stepped; for a stepped one the
    // middle of the range might not be a value it can hold. When none qualifies, target may still
    // hold the last parameter looked at, so its use below depends on haveTarget.
    for (uint32_t k = 0; p->params && k < p->params->count(p->get()) && !haveTarget; ++k)
      haveTarget = p->params->get_info(p->get(), k, &target) &&
                   !(target.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_STEPPED));
    // For a range of 20 to 20000 this is 10010.
    const double wanted = (target.min_value + target.max_value) / 2;

    // The block of 512 frames below is exactly the maximum announced here, the largest a host may
    // then pass.
    expect(p->activate(44100.0, 1, 512), "activate at 44100");
    expect(p->startProcessing(), "start_processing");
    EventList events;
    if (haveTarget) events.add(128, target.id, wanted);
    OutputEvents outEvents;
    // Starts zeroed, so transport stays null, which CLAP allows for a host without a timeline.
    clap_process pr{};
    pr.steady_time = 0;
    pr.frames_count = frames;
    pr.audio_inputs = buffers[0].empty() ? nullptr : buffers[0].data();
    pr.audio_inputs_count = static_cast<uint32_t>(buffers[0].size());
    pr.audio_outputs = buffers[1].empty() ? nullptr : buffers[1].data();
    pr.audio_outputs_count = static_cast<uint32_t>(buffers[1].size());
    pr.in_events = events.get();
    pr.out_events = outEvents.get();
    const int32_t status = p->get()->process(p->get(), &pr);
    expect(status != CLAP_PROCESS_ERROR, "process answers no error");
    bool finite = true;
    for (auto& c : data[1])
      for (float v : c) finite = finite && std::isfinite(v);
    expect(finite, "processed block is finite");
    if (haveTarget) {
      const double got = p->value(target.id);
      // The tolerance grows with the value: about 0.0000015 around 0.5 and about 0.01 around
      // 10010, which leaves room for a plug-in that stores floats.
      expect(std::fabs(got - wanted) <= 1e-6 * (1 + std::fabs(wanted)),
             "parameter " + std::to_string(target.id) + " reads back the event's value");
    }
    std::printf("  one block of %u frames: status %d\n", frames, status);
    // The state round trip is done with the first instance inactive again.
    p->deactivate();

    if (p->state) {
      std::vector<unsigned char> saved, again;
      expect(p->save(saved, 7), "state save");
      // A fresh instance starts at its defaults, so equal bytes from the second save show that the
      // load carried the state over. q is tested in both expectations because creation can fail.
      std::unique_ptr<Instance> q = s.create(d->id);
      expect(q && q->load(saved, 3), "state load into a second instance");
      expect(q && q->save(again, 7) && again == saved, "second save gives the same bytes");
      std::printf("  state round trip: %zu bytes\n", saved.size());
    }
  }
  std::printf("probe: %d failed\n", failures);
  return failures ? 1 : 0;
}

// ---- Scenario runs ----

bool validParameter(const sc::Command& c) { return c.op == sc::Op::Param && c.index >= 0 && c.index < 7; }

// One process call: scenario commands first..last, the process commands of
// one precision and placement, with parameter changes (at least one the
// plug-in has) and input commands between each two.
struct Call {
  // Indexes into the command list, both inclusive. They are equal for a process command that
  // stands alone.
  size_t first, last;
  uint32_t frames;
};

// Grows the call from the process command at i. Commands 64 frames, a change of parameter 5, 100
// frames become one call of 164 frames with last at i + 2. Two process commands with no valid
// change between them stay separate calls, as do those that differ in precision or placement.
Call gather(const std::vector<sc::Command>& commands, size_t i) {
  const sc::Command& head = commands[i];
  Call call{i, i, head.frames > 0 ? static_cast<uint32_t>(head.frames) : 0};
  // A command of no frames is a call of its own, passed on with a length of 0.
  if (head.frames <= 0) return call;
  for (;;) {
    size_t k = call.last + 1;
    bool change = false;
    // Looks past changes and inputs without taking them yet. If no fitting process command
    // follows, last stays where it was and the caller's loop handles these commands itself.
    while (k < commands.size() && (commands[k].op == sc::Op::Param || commands[k].op == sc::Op::Input)) {
      change = change || validParameter(commands[k]);
      ++k;
    }
    if (!change || k >= commands.size()) break;
    const sc::Command& next = commands[k];
    if (next.op != sc::Op::Process || next.frames <= 0 || next.doublePrecision != head.doublePrecision ||
        next.inPlace != head.inPlace)
      break;
    call.frames += static_cast<uint32_t>(next.frames);
    call.last = k;
  }
  return call;
}

// Plays a scenario on one instance. Parameter changes wait in pending_ until a flush or the next
// process call delivers them, and process commands are merged by gather. The instance and the
// command list are held by reference and must outlive the run.
class ScenarioRun {
 public:
  // Walks the commands with the same gather that play uses, to learn the longest call before the
  // first activation. Activate has to be told a maximum that no later call exceeds, so the two
  // walks must merge alike.
  ScenarioRun(Instance& plugin, const std::vector<sc::Command>& commands)
      : p_(plugin), commands_(commands) {
    for (size_t i = 0; i < commands.size(); ++i)
      if (commands[i].op == sc::Op::Process) {
        const Call c = gather(commands, i);
        if (c.frames > maxFrames_) maxFrames_ = c.frames;
        i = c.last;
      }
  }

  // Throws on anything a correct plug-in would not do.
  void play(sc::Output& out) {
    for (size_t i = 0; i < commands_.size(); ++i) {
      const sc::Command& c = commands_[i];
      switch (c.op) {
        case sc::Op::Rate:
          // Done first because a plug-in has to be inactive when it is activated with a new rate.
          p_.deactivate();
          activate(static_cast<float>(c.value));
          break;
        case sc::Op::Param:
          // Only stored here. Changes that no process or chunk command follows are never sent.
          pending_.push_back(c);
          break;
        case sc::Op::Chunk: {
          // Changes made before the chunk come first, as they did.
          flushPending();
          // Three bytes per read means at least ten reads for the 28 bytes, so the plug-in has to
          // keep reading after a short answer.
          if (!p_.load(hostkit::chunkOf(c.chunk), 3)) fail(c, "state load refused a 28-byte chunk");
          ++loads;
          break;
        }
        case sc::Op::Input:
          input_.start(c);
          break;
        case sc::Op::Mains:
          // Switching on while already active does nothing, so the plug-in is not activated twice
          // in a row.
          if (c.value == 0.0)
            p_.deactivate();
          else if (!p_.active())
            activate(rate_);
          break;
        case sc::Op::Seed:
          break;  // applied before creation
        case sc::Op::Process: {
          if (!p_.active()) activate(rate_);
          // The first call after an activation gets its waiting changes through flush, before
          // processing starts; later calls get them as events at frame 0. The flag is cleared even
          // when nothing was waiting.
          if (justActivated_) flushPending();
          justActivated_ = false;
          if (!p_.startProcessing()) fail(c, "start_processing failed");
          const Call call = gather(commands_, i);
          if (c.doublePrecision)
            playCall<double>(call, out);
          else
            playCall<float>(call, out);
          // The commands up to last were consumed inside the call; the loop goes on behind them.
          i = call.last;
          break;
        }
      }
    }
  }

 private:
  // Ends the whole run; the exception is caught in run, which prints it and returns 2.
  [[noreturn]] static void fail(const sc::Command& c, const std::string& what) {
    throw sc::failureAt(c, what);
  }

  // An invalid rate must be refused; the host then goes on at the last one.
  void activate(float rate) {
    // NaN, infinity, zero and negative rates count as invalid.
    const bool valid = std::isfinite(rate) && rate > 0.0f;
    // A scenario that processes no frames would give a maximum of 0, below the minimum of 1, so 1
    // is used.
    const bool accepted = p_.activate(rate, 1, maxFrames_ ? maxFrames_ : 1);
    if (accepted != valid)
      throw std::runtime_error("activate(" + std::to_string(rate) + ") answered " +
                               (accepted ? "true" : "false"));
    // Counts requests: a refused rate and the activation that follows it are one.
    ++activations;
    if (valid)
      rate_ = rate;
    else if (!p_.activate(rate_, 1, maxFrames_ ? maxFrames_ : 1))
      throw std::runtime_error("activate at the last valid rate failed");
    if (!valid) ++refusedRates;
    // Set after a refused rate too, since the plug-in has been activated again at the old one.
    justActivated_ = true;
  }

  void flushPending() {
    // With nothing waiting there is no flush call, so the count in the summary is of real ones.
    if (pending_.empty()) return;
    EventList events;
    for (const sc::Command& c : pending_)
      events.add(0, static_cast<clap_id>(c.index), static_cast<double>(static_cast<float>(c.value)));
    // All changes carry time 0 and keep the scenario's order, so of two changes to one parameter
    // the later one comes last.
    p_.flush(events);
    ++flushes;
    pending_.clear();
  }

  template <typename Sample>
  void playCall(const Call& call, sc::Output& out) {
    const sc::Command& head = commands_[call.first];
    // One block covers the whole merged call, with the precision and placement of its first
    // command, which gather made sure the others share.
    Block<Sample> block(call.frames, head.inPlace);
    EventList events;
    for (const sc::Command& c : pending_)
      events.add(0, static_cast<clap_id>(c.index), static_cast<double>(static_cast<float>(c.value)));
    pending_.clear();
    // The frame reached so far. In the example of 64 and 100 frames the change between them gets
    // time 64. at only grows and waiting changes go in first at 0, so the events come out sorted
    // by time, as CLAP requires.
    uint32_t at = 0;
    for (size_t k = call.first; k <= call.last; ++k) {
      const sc::Command& c = commands_[k];
      if (c.op == sc::Op::Input) input_.start(c);
      if (c.op == sc::Op::Param) {
        // The value is rounded to float and then widened: 0.1 arrives as 0.10000000149.
        events.add(at, static_cast<clap_id>(c.index), static_cast<double>(static_cast<float>(c.value)));
        if (at > 0) ++eventsInside;
      }
      if (c.op != sc::Op::Process || c.frames <= 0) continue;
      // Each command's input goes in behind the previous one's, so an input command between two of
      // them takes effect at the right frame.
      input_.fill(block.in[0] + at, block.in[1] + at, c.frames);
      at += static_cast<uint32_t>(c.frames);
    }
    const int32_t status = p_.process(block, call.frames, events);
    ++calls;
    // Only CLAP_PROCESS_CONTINUE is accepted; an answer that asks to sleep fails the run as an
    // error does.
    if (status != CLAP_PROCESS_CONTINUE) fail(head, "process answered " + std::to_string(status));
    // The block starts with every constant bit set, so the plug-in has to clear the mask itself. A
    // call of no frames writes nothing and is exempt.
    if (call.frames > 0 && block.output.constant_mask != 0) fail(head, "constant_mask left set");
    out.append(block.out[0], block.out[1], call.frames);
  }

  Instance& p_;
  const std::vector<sc::Command>& commands_;
 public:
  // What the run did, for its summary line.
  int calls = 0, eventsInside = 0, flushes = 0, activations = 0, refusedRates = 0, loads = 0;

 private:
  uint32_t maxFrames_ = 0;
  float rate_ = 44100.0f;  // the VST build's rate before any request
  // True from an activation until the next process command; it decides between flush and events at
  // frame 0.
  bool justActivated_ = false;
  std::vector<sc::Command> pending_;
  sc::InputGenerator input_;
};

// Returns 1 when the plug-in cannot be loaded or created and 2 when the scenario cannot be read or
// the plug-in misbehaves during it. The output file is written only after a complete run.
int run(const std::string& path, const std::string& scenarioPath, const std::string& outPath,
        const char* seedOption) {
  try {
    const std::vector<sc::Command> commands = sc::parseFile(nativePath(scenarioPath));
    const unsigned seed = sc::seedFor(commands, seedOption);
    Session s(path);
    if (!s.ok()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), s.error().c_str());
      return 1;
    }
    // Loading the library or reading the scenario might use rand too, so seeding comes after both.
    std::srand(seed);  // right before creation
    std::unique_ptr<Instance> p = s.createFirst();
    if (!p) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), s.error().c_str());
      return 1;
    }
    sc::Output out;
    sc::replaySeeds(seed, out);
    ScenarioRun scenario(*p, commands);
    scenario.play(out);
    std::printf("%zu frames in %d process calls, %d parameter events inside blocks, %d flushes, "
                "%d state loads, %d activations (%d rates refused)\n",
                out.samples.size() / 2, scenario.calls, scenario.eventsInside, scenario.flushes,
                scenario.loads, scenario.activations, scenario.refusedRates);
    // Destroyed before the file is written, so a plug-in that crashes on destruction leaves no
    // output that looks complete.
    p.reset();
    sc::writeOutput(nativePath(outPath), out);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}

// ---- State files ----

int stateSave(const std::string& path, const std::string& file, int argc, char** argv) {
  Session s(path);
  std::unique_ptr<Instance> p = s.ok() ? s.createFirst() : nullptr;
  if (!p) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), s.error().c_str());
    return 1;
  }
  // The values as a host sets them while the plug-in is inactive: flush.
  std::vector<hostkit::Assignment> values;
  if (!hostkit::parseAssignments(argc, argv, values)) return usage();
  // A later assignment to the same parameter comes later in the list, all at time 0. With no
  // assignments the list is empty and the saved state is the one the plug-in starts with.
  EventList events;
  for (const hostkit::Assignment& v : values) events.add(0, static_cast<clap_id>(v.index), v.value);
  p->flush(events);
  std::vector<unsigned char> bytes;
  // Five bytes per write, so a 28-byte state needs at least six writes.
  if (!p->save(bytes, 5)) {
    std::fprintf(stderr, "state save failed\n");
    return 1;
  }
  return writeFile(file, bytes) ? 0 : 1;
}

int stateLoad(const std::string& path, const std::string& file) {
  std::vector<unsigned char> bytes;
  // The file is read first, so an unreadable one is reported without loading the plug-in.
  if (!hostkit::readFileOrSay(file, bytes)) return 1;
  Session s(path);
  std::unique_ptr<Instance> p = s.ok() ? s.createFirst() : nullptr;
  if (!p || !p->params) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), s.error().c_str());
    return 1;
  }
  if (!p->load(bytes, 3)) {
    std::fprintf(stderr, "state load refused %zu bytes\n", bytes.size());
    return 1;
  }
  // Reads each value back from the plug-in after the load, so what is printed is what it took from
  // the file and not the file's bytes.
  for (uint32_t i = 0; i < p->params->count(p->get()); ++i) {
    clap_param_info info{};
    if (!p->params->get_info(p->get(), i, &info)) continue;
    hostkit::printValue(static_cast<int32_t>(info.id), info.name, static_cast<float>(p->value(info.id)));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each command needs at least its own name and a plug-in path.
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string a = argv[2];
  // The arguments after the plug-in path. Each command tests their exact number or a minimum, so a
  // surplus or missing one falls through to the usage text.
  const int rest = argc - 3;
  char** more = argv + 3;
  if (command == "info" && rest == 0) return info(a);
  if (command == "probe" && rest == 0) return probe(a);
  if (command == "check" && rest == 0) return check(a);
  if (command == "check" && rest == 1 && std::strcmp(more[0], "--no-editor") == 0) return check(a, false);
  if (command == "state-save" && rest >= 1) return stateSave(a, more[0], rest - 1, more + 1);
  if (command == "state-load" && rest == 1) return stateLoad(a, more[0]);
  if (command == "run" && rest == 2) return run(a, more[0], more[1], nullptr);
  if (command == "run" && rest == 4 && std::strcmp(more[2], "--seed") == 0)
    return run(a, more[0], more[1], more[3]);
#if defined(VANTORELLE_GUIKIT)
  guikit::EditorOptions options;
  // Without the GUI kit this branch is not built, and gui ends in the usage text like an unknown
  // command.
  if (command == "gui") return guikit::parseEditorOptions(rest, more, options) ? guiCheck(a, options) : usage();
#endif
  return usage();
}
