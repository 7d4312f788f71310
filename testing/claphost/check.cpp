/*
 * Drives one CLAP binary through its C interface and compares the answers with fixed expectations.
 * check() opens a Session, tests the entry and the factory, then takes a single instance through
 * ports, parameters, state, processing and finally the editor or its absence. That order matters:
 * the parameter checks expect untouched defaults, and the state and processing checks put the
 * defaults back for whatever follows. Failures are recorded through expect() and the run goes on,
 * except where a null pointer would make the next calls impossible.
 */
#include "testing/claphost/check.h"
#include "testing/claphost/editor_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "core/parameter_table.h"
#include "core/version.h"
#include "testing/claphost/session.h"
#include "testing/hostkit/hostkit.h"

namespace claphost {
namespace {

using hostkit::chunkOf;
using hostkit::expect;
using hostkit::kDefaults;
using hostkit::kNames;

// Null gets a text of its own, because building a std::string from a null pointer is undefined.
std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "(null)"; }

// Null on either side is a mismatch, so a text the plug-in leaves null fails its check instead of
// reaching strcmp.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool sameValue(double got, float want) {
  return (std::isnan(got) && std::isnan(want)) ||
         (got == static_cast<double>(want) && std::signbit(got) == std::signbit(want));
}

// Instance::value() returns NaN when the plug-in refuses an id, which matches no ordinary number,
// so a refused read also shows up here as a failure.
void expectValues(Instance& p, const float (&want)[7], const std::string& what) {
  for (clap_id i = 0; i < 7; ++i) {
    const double got = p.value(i);
    expect(sameValue(got, want[i]), what + ": parameter " + std::to_string(i) + " is " +
                                        std::to_string(got) + ", expected " + std::to_string(want[i]));
  }
}

void checkEntry(Session& s) {
  const clap_plugin_entry* e = s.entry();
  expect(e->clap_version.major == 1, "entry at CLAP major version 1");
  // Repeated and unbalanced calls (the session's own init stays in force).
  expect(e->init(s.path().c_str()) && e->init(s.path().c_str()), "init twice more answers true");
  // Two deinit calls pair with the two extra init calls above. The session's own init must still
  // count afterwards, as the get_factory calls below depend on it.
  e->deinit();
  e->deinit();
  // Near misses of the real id: one is longer, one is only its beginning. A comparison by prefix
  // in either direction would let one of them through.
  for (const char* id : {"clap.plugin-factory-x", "clap.preset-discovery-factory", "", "clap"})
    expect(e->get_factory(id) == nullptr, std::string("no factory for ") + quoted(id));
  expect(e->get_factory(nullptr) == nullptr, "no factory for a null id");
  expect(e->get_factory(CLAP_PLUGIN_FACTORY_ID) == s.factory(), "the plug-in factory again");
}

void checkFactory(Session& s) {
  const clap_plugin_factory* f = s.factory();
  expect(f->get_plugin_count(f) == 1, "one plug-in");
  expect(f->get_plugin_descriptor(f, 1) == nullptr, "no second descriptor");
  const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
  expect(d != nullptr, "a descriptor");
  // The checks below read through d, so a missing descriptor ends this function early.
  if (!d) return;
  expect(d->clap_version.major == 1, "descriptor at CLAP major version 1");
  expect(same(d->id, "com.fenwhistle.vantorelle"), "id, got " + quoted(d->id));
  expect(same(d->name, "Vantorelle"), "name, got " + quoted(d->name));
  expect(same(d->vendor, "fenwhistle"), "vendor, got " + quoted(d->vendor));
  expect(same(d->version, vantorelle::kVersionString), "version, got " + quoted(d->version));
  for (const char* text : {d->url, d->manual_url, d->support_url, d->description})
    expect(text != nullptr, "descriptor texts are not null");
  std::vector<std::string> features;
  // CLAP ends the feature array with a null pointer. The test on p itself lets a null array give
  // an empty list, which then fails the comparison.
  for (const char* const* p = d->features; p && *p; ++p) features.push_back(*p);
  expect(features == std::vector<std::string>{"audio-effect", "reverb", "stereo"},
         "features audio-effect, reverb, stereo");

  // No instance for another id or an incompatible host, and no host call
  // inside create_plugin.
  for (const char* id : {"com.fenwhistle.vantorelle ", "com.fenwhistle.vantorelle2",
                         "com.fenwhistle", "", "COM.FENWHISTLE.VANTORELLE"})
    expect(f->create_plugin(f, s.host.get(), id) == nullptr, std::string("no plug-in for ") + quoted(id));
  expect(f->create_plugin(f, s.host.get(), nullptr) == nullptr, "no plug-in for a null id");
  expect(f->create_plugin(f, nullptr, d->id) == nullptr, "no plug-in without a host");
  // CLAP counts versions from major 1 as compatible, so both of these hosts must be turned away.
  for (clap_version_t v : {clap_version_t{0, 9, 0}, clap_version_t{0, 0, 0}}) {
    Host old(true, v);
    expect(f->create_plugin(f, old.get(), d->id) == nullptr,
           "no plug-in for a CLAP " + std::to_string(v.major) + "." + std::to_string(v.minor) + " host");
  }
  // The host is declared before the instance so that it is destroyed after it; the plug-in can
  // still call its host while it is being destroyed.
  Host host;
  Instance p(f->create_plugin(f, host.get(), d->id));
  expect(bool(p), "create_plugin");
  if (!p) return;
  // This has to come before init(), because each extension query the plug-in makes there raises
  // the same counter.
  expect(host.log.calls == 0, "create_plugin calls no host function");
  expect(p.get()->desc == d, "the instance's descriptor is the factory's");
  expect(p.init(), "init");
  expect(host.log.extensionQueries > 0, "init may ask the host for its extensions");
  expect(p.ports && p.params && p.state && p.latency && p.tail, "five extensions");
  // Ids the plug-in does not offer, with one that differs from a real id only by a trailing space,
  // so the match must be exact.
  for (const char* id : {"clap.note-ports", "clap.render", "clap.audio-ports-config",
                         "clap.params ", ""})
    expect(p.get()->get_extension(p.get(), id) == nullptr, std::string("no extension ") + quoted(id));
  expect(p.get()->get_extension(p.get(), nullptr) == nullptr, "no extension for a null id");
}

void checkPorts(Instance& p) {
  for (bool input : {true, false}) {
    const std::string side = input ? "input" : "output";
    expect(p.ports->count(p.get(), input) == 1, "one " + side + " port");
    clap_audio_port_info info;
    // Filling the struct with a nonzero pattern exposes fields the plug-in forgets to set: an id
    // left alone would read 0x5A5A5A5A, not the expected 0.
    std::memset(&info, 0x5A, sizeof info);
    expect(p.ports->get(p.get(), 0, input, &info), side + " port info");
    // Both ports carry id 0, since input and output ids are separate. An in_place_pair of 0
    // therefore names the port on the other side.
    expect(info.id == 0 && info.channel_count == 2 && same(info.port_type, "stereo") &&
               info.in_place_pair == 0,
           side + " port: id 0, 2 channels, stereo, in place with the other");
    // Compared as a whole, so an additional flag fails just as a missing one does.
    expect(info.flags == (CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                          CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE),
           side + " port flags main, 64-bit, common sample size");
    expect(same(info.name, input ? "Main In" : "Main Out"), side + " port name");
    expect(!p.ports->get(p.get(), 1, input, &info), "no second " + side + " port");
  }
}

void checkParameters(Instance& p) {
  expect(p.params->count(p.get()) == 7, "seven parameters");
  for (uint32_t i = 0; i < 7; ++i) {
    clap_param_info info;
    // The same nonzero fill as for the ports: a null cookie or a 0.0 minimum has to be written by
    // the plug-in to pass.
    std::memset(&info, 0x5A, sizeof info);
    const std::string which = "parameter " + std::to_string(i);
    expect(p.params->get_info(p.get(), i, &info), which + " info");
    expect(info.id == i && info.flags == CLAP_PARAM_IS_AUTOMATABLE && info.cookie == nullptr,
           which + ": id, automatable only, no cookie");
    expect(same(info.name, kNames[i]) && same(info.module, ""), which + " name and module");
    expect(info.min_value == 0.0 && info.max_value == 1.0 &&
               info.default_value == static_cast<double>(kDefaults[i]),
           which + " range 0..1 and default");
  }
  clap_param_info info;
  expect(!p.params->get_info(p.get(), 7, &info), "no info for index 7");
  expectValues(p, kDefaults, "default");
  double v = 0;
  for (clap_id id : {clap_id{7}, CLAP_INVALID_ID})
    expect(!p.params->get_value(p.get(), id, &v), "no value for id " + std::to_string(id));

  // The VST display texts.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One expected display text per id and value. Values outside 0..1 are included and are not
  // clamped: for id 0, 1.0 shows 9 and 1.5 shows 14. The texts hold at most eight characters,
  // which is why -0.5 shows as -0.50000 with one decimal fewer than 0.5.
  struct Text {
    clap_id id;
    double value;
    const char* text;
  };
  const Text texts[] = {
      {0, 0.1, "0"},       {0, 0.11, "1"},        {0, 0.65, "6"},        {0, 1.0, "9"},
      {0, 1.5, "14"},      {0, nan, "0"},         {0, 1e10, "Huge!"},    {1, 0.2, "0"},
      {1, 0.21, "1"},      {2, 1.0, "4"},         {3, 0.75, "3"},        {4, 0.02, "1"},
      {4, 0.54, "1194"},   {4, 1.0, "4096"},      {4, -inf, "Huge!"},    {5, 0.5, "0.500000"},
      {5, 0.65, "0.649999"}, {5, -0.5, "-0.50000"}, {5, nan, "NaN"},     {6, 0.0, "0.000000"},
      {6, inf, "Huge!"},   {6, 1.0, "1.000000"},
  };
  for (const Text& t : texts)
    expect(p.text(t.id, t.value) == t.text, "text of " + std::to_string(t.value) + " for " +
                                                std::to_string(t.id) + ": " + p.text(t.id, t.value));
  for (clap_id id = 0; id < 7; ++id)
    for (int k = 0; k <= 1000; ++k) {
      // Leaves one character more than the display length for the terminator.
      char want[vantorelle::kDisplayLength + 1];
      // The value is narrowed to float for the reference text, while the plug-in receives the
      // double. The two agree only if the plug-in narrows in the same way.
      vantorelle::formatParameterDisplay(static_cast<int32_t>(id), static_cast<float>(k / 1000.0), want);
      if (p.text(id, k / 1000.0) != want) {
        expect(false, "text of " + std::to_string(k / 1000.0) + " for " + std::to_string(id));
        // One report per parameter is enough; a wrong formatter would otherwise print up to 1001
        // lines.
        break;
      }
    }
  char small[4] = {'x', 'x', 'x', 'x'};
  // The text 0.500000 needs nine bytes with its terminator and the buffer has four. The plug-in
  // must answer false, and the last byte must keep its x.
  expect(!p.params->value_to_text(p.get(), 5, 0.5, small, 4), "a text longer than the buffer: false");
  expect(small[3] == 'x', "nothing written past a small buffer");
  // One digit and the terminator fill the two bytes exactly, so this is the smallest capacity that
  // can succeed for a one-digit text.
  expect(p.params->value_to_text(p.get(), 0, 0.5, small, 2) && same(small, "4"),
         "a text that fits a 2-byte buffer");
  expect(!p.params->value_to_text(p.get(), 7, 0.5, small, 4), "no text for id 7");

  // Texts read back: an integer to the smallest value that shows it.
  struct Read {
    clap_id id;
    const char* text;
    bool ok;
    const char* shows;  // the text of the value read
  };
  const Read reads[] = {
      {0, "6", true, "6"},        {0, " 9 ", true, "9"},         {0, "12", true, "9"},
      {0, "-1", true, "0"},       {0, "six", false, nullptr},    {0, "6.5", false, nullptr},
      {4, "1194", true, "1194"},  {1, "3", true, "3"},           {5, "0.649999", true, "0.649999"},
      {5, "0.25", true, "0.250000"}, {6, "2", true, "1.000000"}, {6, "", false, nullptr},
      {6, "nan", false, nullptr}, {7, "1", false, nullptr},
  };
  for (const Read& r : reads) {
    // A marker outside 0..1: after a refusal it must still be there, which shows that the output
    // was left alone.
    double value = -7;
    const bool ok = p.params->text_to_value(p.get(), r.id, r.text, &value);
    expect(ok == r.ok && (!ok ? value == -7 : p.text(r.id, value) == r.shows),
           std::string("text ") + quoted(r.text) + " for " + std::to_string(r.id));
  }
  // Values up to 0.1 all show 0 for this parameter, so reading the text back has to pick the
  // lowest of them, 0.0.
  expect(p.params->text_to_value(p.get(), 0, "0", &v) && v == 0.0, "RT60 step 0 reads as 0");
  expect(!p.params->text_to_value(p.get(), 0, nullptr, &v), "a null text: false");

  // Value, text, value, text: the same text twice, the same value twice.
  for (clap_id id = 0; id < 7; ++id)
    for (int k = 0; k <= 100; ++k) {
      const std::string first = p.text(id, k / 100.0);
      double a = -1, b = -1;
      const bool ok = p.params->text_to_value(p.get(), id, first.c_str(), &a) &&
                      p.params->text_to_value(p.get(), id, p.text(id, a).c_str(), &b);
      // The value read need not equal k / 100.0, since several values share one text: 0.65 shows 6
      // and reads back as the smallest value showing 6. Only the text and the second reading have
      // to be stable.
      if (!ok || p.text(id, a) != first || a != b) {
        expect(false, "text round trip of " + std::to_string(k / 100.0) + " for " + std::to_string(id));
        break;
      }
    }
}

void checkState(Instance& p, Host& host) {
  const std::vector<unsigned char> defaults = chunkOf(kDefaults);
  // The step is the most bytes the stream takes per call. The state has 28 bytes, so 1 and 7 force
  // repeated writes, 7 splits a float between two calls, 28 fits exactly and 100 leaves room to
  // spare.
  for (size_t step : {1, 7, 28, 100}) {
    std::vector<unsigned char> bytes;
    expect(p.save(bytes, step) && bytes == defaults,
           "state at the defaults, " + std::to_string(step) + " bytes per write");
  }
  for (int64_t failure : {-1, 0}) {
    // The stream takes 7 and 7 bytes, then gives the failure answer once it holds 14 of the 28. An
    // answer of 0 has to end the save too; a plug-in that simply tried again would never finish.
    OutStream stream(7, 14, failure);
    expect(!p.state->save(p.get(), stream.get()),
           "a stream answering " + std::to_string(failure) + " half way fails the save");
  }

  // Later counts are compared with this starting point, because the session's host keeps one log
  // for the whole run.
  const int rescans = host.log.rescans;
  std::vector<hostkit::ChunkRestore> restores(std::begin(hostkit::kChunkRestores),
                                              std::end(hostkit::kChunkRestores));
  // This row has to stay last: the refused loads below expect its values to be still in force.
  restores.push_back({{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f},
                      {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f},
                      "in range"});
  for (const hostkit::ChunkRestore& r : restores) {
    // Three does not divide the four bytes of a float, so the plug-in has to join values from
    // pieces of separate reads.
    expect(p.load(chunkOf(r.in), 3), std::string(r.what) + ": loads in 3-byte reads");
    expectValues(p, r.out, r.what);
    std::vector<unsigned char> again;
    expect(p.save(again, 7) && again == chunkOf(r.out), std::string(r.what) + ": saves the clamped values");
  }
  // One rescan for each entry of restores, including the one added above. A change in the number
  // of kChunkRestores rows changes this 3 and the one after the refused loads.
  expect(host.log.rescans == rescans + 3 && (host.log.rescanFlags & CLAP_PARAM_RESCAN_VALUES),
         "each load asks the host to read the values again");

  // Not a state this plug-in wrote: refused, nothing changed.
  const float kept[7] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
  std::vector<unsigned char> other = chunkOf(kDefaults);
  // A stream to be refused: size is the length offered, and errorAt the position from which reads
  // fail, with -1 for no failure. The 28, 28 row delivers a complete state and fails only on the
  // next read, so the plug-in must look for the end of the stream before it applies anything.
  struct Bad {
    size_t size;
    int64_t errorAt;
    const char* what;
  };
  const Bad bads[] = {{0, -1, "empty"}, {27, -1, "27 bytes"}, {29, -1, "29 bytes"},
                      {4096, -1, "4096 bytes"}, {28, 10, "a read error"}, {28, 28, "an error at the end"}};
  for (const Bad& b : bads) {
    std::vector<unsigned char> bytes = other;
    // Shorter sizes cut the default state and longer ones pad it. The first bytes stay valid
    // defaults, which differ from kept, so a partly applied load would be noticed.
    bytes.resize(b.size, 0x3F);
    InStream stream(bytes, 5, b.errorAt);
    expect(!p.state->load(p.get(), stream.get()), std::string(b.what) + ": refused");
    expectValues(p, kept, b.what);
  }
  expect(host.log.rescans == rescans + 3, "a refused load asks the host for nothing");
  // The processing checks count on the defaults for the parameters they do not set.
  expect(p.load(defaults, 28), "defaults again");
}

// Runs the same checks for 32-bit and 64-bit samples. The instance must be active and processing
// already.
template <typename Sample>
void checkBlocks(Instance& p, const char* precision) {
  const std::string what = precision;
  const uint32_t frames = 256;
  for (bool inPlace : {false, true}) {
    Block<Sample> b(frames, inPlace);
    for (uint32_t i = 0; i < frames; ++i) {
      b.in[0][i] = static_cast<Sample>(std::sin(0.05 * i) * 0.5);
      b.in[1][i] = static_cast<Sample>(std::cos(0.03 * i) * 0.5);
    }
    EventList none;
    // Four blocks from the same buffers. In place, each block after the first takes the previous
    // output as its input.
    for (int k = 0; k < 4; ++k)
      expect(p.process(b, frames, none) == CLAP_PROCESS_CONTINUE, what + " process continues");
    // Block sets all bits of constant_mask beforehand, so a plug-in that never touches the mask
    // fails here.
    expect(b.output.constant_mask == 0, what + " constant_mask cleared");
    bool finite = true, written = true;
    for (uint32_t i = 0; i < frames; ++i) {
      finite = finite && std::isfinite(b.out[0][i]) && std::isfinite(b.out[1][i]);
      // Separate outputs start out as 7, far outside the input's -0.5 to 0.5, so a remaining 7
      // marks a sample that was skipped. In place the output begins as the input and has no such
      // marker.
      written = written && (inPlace || (b.out[0][i] != 7 && b.out[1][i] != 7));
    }
    expect(finite && written, what + (inPlace ? " in place" : "") + ": every sample written, finite");
  }
  // A host may pass no buffers with 0 frames.
  Block<Sample> empty(1);
  empty.input.data32 = nullptr;
  empty.input.data64 = nullptr;
  empty.output.data32 = nullptr;
  empty.output.data64 = nullptr;
  EventList none;
  expect(p.process(empty, 0, none) == CLAP_PROCESS_CONTINUE, what + ": 0 frames without buffers");
}

void checkProcessing(Instance& p) {
  // These come while the instance is inactive. Besides zero, negative and non-finite rates,
  // positive but absurd ones must be refused.
  for (double rate : {0.0, -0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), 1e-300, 1e300})
    expect(!p.activate(rate, 1, 512), "activate refuses rate " + std::to_string(rate));
  expect(p.activate(48000.0, 1, 512), "activate at 48000");
  expect(p.latency->get(p.get()) == 0, "latency 0");
  expect(p.tail->get(p.get()) > 0, "a tail");
  expect(p.startProcessing(), "start_processing");
  checkBlocks<float>(p, "f32");
  checkBlocks<double>(p, "f64");

  // Events: only parameter values of ours in the core space count; one
  // timed past the block applies at its end.
  Block<float> b(64);
  EventList events;
  // Only this event and the last are taken. The others each have one thing wrong: a modulation, a
  // foreign event space, a size of 16 that covers just the header, two unknown ids, and a note
  // type.
  events.add(0, 0, 0.9);
  events.add(10, 1, 0.2, CLAP_EVENT_PARAM_MOD);
  events.add(11, 2, 0.2, CLAP_EVENT_PARAM_VALUE, 1);
  events.add(12, 3, 0.2, CLAP_EVENT_PARAM_VALUE, CLAP_CORE_EVENT_SPACE_ID, 16);
  events.add(13, 7, 0.2);
  events.add(14, CLAP_INVALID_ID, 0.2);
  events.add(15, 4, 0.2, CLAP_EVENT_NOTE_ON);
  events.add(1000, 6, 0.25);
  expect(p.process(b, 64, events) == CLAP_PROCESS_CONTINUE, "process with mixed events");
  // Parameters 0 and 6 have changed; the remaining five must still have their defaults.
  const float after[7] = {0.9f, 0.75f, 0.75f, 0.75f, 0.54f, 0.5f, 0.25f};
  expectValues(p, after, "after the events");
  EventList flush;
  // These two events undo the changes the block made, so the defaults hold again for the checks
  // below.
  flush.add(0, 0, 0.65);
  flush.add(0, 6, 0.0);
  flush.add(0, 5, 0.5, CLAP_EVENT_PARAM_VALUE, 3);
  p.flush(flush);  // active, between blocks
  expectValues(p, kDefaults, "after flush while active");
  p.get()->reset(p.get());
  expect(p.process(b, 64, EventList()) == CLAP_PROCESS_CONTINUE, "process after reset");

  // Buffers the ports do not describe: nothing rendered, the error said,
  // the host's changes still taken.
  struct Broken {
    const char* what;
    void (*breakIt)(Block<float>&);
  };
  const Broken broken[] = {
      {"one output channel", [](Block<float>& k) { k.output.channel_count = 1; }},
      {"no input channels", [](Block<float>& k) { k.input.data32 = nullptr; }},
      {"a null channel", [](Block<float>& k) { k.out[1] = nullptr; }},
      {"a 64-bit output for a 32-bit input", [](Block<float>& k) {
         // The cast only makes the 64-bit pointer non-null while the 32-bit one is null; the
         // plug-in has to notice the mismatch without reading the samples.
         k.output.data64 = reinterpret_cast<double**>(k.output.data32);
         k.output.data32 = nullptr;
       }},
  };
  for (const Broken& c : broken) {
    Block<float> k(64);
    c.breakIt(k);
    EventList change;
    change.add(3, 2, 0.5);
    // outL is read directly because some cases have altered the pointers in out. Its first sample
    // still being 7 shows that nothing was rendered.
    expect(p.process(k, 64, change) == CLAP_PROCESS_ERROR && k.outL[0] == 7,
           std::string(c.what) + ": an error, nothing written");
    expect(p.value(2) == 0.5, std::string(c.what) + ": the change is taken");
    EventList back;
    // Puts parameter 2 back to its default, so each case starts alike and the values expected
    // after the inactive flush hold.
    back.add(0, 2, 0.75);
    p.flush(back);
  }
  p.deactivate();
  EventList inactive;
  inactive.add(0, 5, 0.3);
  p.flush(inactive);
  const float flushed[7] = {0.65f, 0.75f, 0.75f, 0.75f, 0.54f, 0.3f, 0.0f};
  expectValues(p, flushed, "after flush while inactive");
  inactive.clear();
  // Returns the last changed parameter to its default before the editor checks run.
  inactive.add(0, 5, 0.5);
  p.flush(inactive);
}

}  // namespace

int check(const std::string& path, bool editor) {
  // Declared before the instance, so the session and its host are still there when the instance is
  // destroyed.
  Session s(path);
  if (!s.ok()) {
    std::printf("FAIL %s: %s\n", path.c_str(), s.error().c_str());
    return 1;
  }
  checkEntry(s);
  checkFactory(s);
  std::unique_ptr<Instance> p = s.createFirst();
  expect(p && p->ports && p->params && p->state && p->latency && p->tail, "an instance");
  // The functions below use these pointers without testing them, so an incomplete instance skips
  // them all; the failure is already recorded above.
  if (p && p->ports && p->params && p->state && p->latency && p->tail) {
    checkPorts(*p);
    checkParameters(*p);
    checkState(*p, s.host);
    checkProcessing(*p);
    if (editor) {
      checkGuiWithoutWindow(*p, s.host);
    } else {
      const clap_plugin* plugin = p->get();
      expect(!plugin->get_extension(plugin, CLAP_EXT_GUI) && !plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT) &&
                 !plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT),
             "no editor: no clap.gui, no fd or timer callbacks");
    }
  }
  return hostkit::reportChecks("check: ");
}

}  // namespace claphost
