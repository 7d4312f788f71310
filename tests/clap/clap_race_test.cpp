// Built with ThreadSanitizer. Phase 1: one thread processes through the
// plug-in (both precisions, parameter events inside blocks, flush between
// blocks) while the host's main thread saves and loads states, reads the
// values, their texts and the tail, and answers the plug-in's callback
// requests. Phase 2: the hand-over of loaded values
// alone, a writer publishing sets whose seven values are equal and a reader
// that must never take a mixed set. Any data race fails the run.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "formats/clap/parameter_exchange.h"
#include "tests/clap/in_process.h"

using claphost::Block;
using claphost::EventList;

namespace {

int pluginUnderLoad() {
  claphost::Host host;
  auto p = vantorelle::clap_testing::create(host);
  if (!p || !p->activate(48000.0, 1, 256)) return 1;
  std::atomic<bool> done{false};

  std::thread audio([&] {
    p->startProcessing();
    Block<float> single(256);
    Block<double> wide(256, true);
    EventList events, flush;
    uint32_t x = 777;
    for (int block = 0; block < 3000; ++block) {
      events.clear();
      for (int k = 0; k < 3; ++k) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        events.add(x % 300, x % 8, static_cast<double>(x >> 8) / 16777216.0);
      }
      if (block % 2)
        p->process(single, 256, events);
      else
        p->process(wide, 256, events);
      if (block % 50 == 0) {
        flush.clear();
        flush.add(0, block % 7, 0.5);
        p->flush(flush);
      }
    }
    done = true;
  });

  const clap_plugin* plugin = p->get();
  long rounds = 0;
  int answered = 0;
  std::vector<unsigned char> state;
  while (!done) {
    p->save(state, 5);
    if (rounds % 3 == 0) state[4 * (rounds % 7)] ^= 0x10;  // another value, still 28 bytes
    p->load(state, 3);
    char text[64];
    for (clap_id id = 0; id < 7; ++id) {
      const double v = p->value(id);
      p->params->value_to_text(plugin, id, v, text, sizeof text);
      double back;
      p->params->text_to_value(plugin, id, text, &back);
    }
    (void)p->tail->get(plugin);
    // The host answers the plug-in's callback requests (its tail checks).
    const int asked = host.log.callbackRequests;
    if (asked != answered) {
      answered = asked;
      plugin->on_main_thread(plugin);
    }
    ++rounds;
  }
  audio.join();
  std::printf("%ld rounds of state saves, loads and reads during 3000 blocks, %d tail checks "
              "asked for, %d tail changes told\n", rounds, answered, host.log.tailChanged.load());
  return rounds > 0 ? 0 : 1;
}

int handOver() {
  vantorelle::clap::ParameterExchange exchange{vantorelle::kDefaultValues};
  std::atomic<bool> done{false};
  long taken = 0, mixed = 0;
  std::thread reader([&] {
    while (!done.load()) {
      if (!exchange.takeLoaded()) continue;
      ++taken;
      const vantorelle::ParameterValues& v = exchange.audio();
      for (int32_t i = 1; i < vantorelle::kNumParameters; ++i)
        if (vantorelle::parameterValue(v, i) != v.rt60) ++mixed;
    }
  });
  for (int n = 0; n < 50000; ++n) {
    const float f = static_cast<float>(n % 1000) / 1000.0f;
    exchange.publishLoaded({f, f, f, f, f, f, f});
  }
  done = true;
  reader.join();
  std::printf("%ld loaded sets taken, %ld mixed\n", taken, mixed);
  return taken > 0 && mixed == 0 ? 0 : 1;
}

}  // namespace

int main() { return pluginUnderLoad() | handOver(); }
