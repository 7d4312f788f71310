// scenario-replay SCENARIO OUTPUT
// Runs the scenario on the engine with the generator seeds from OUTPUT's
// header and checks that every sample matches OUTPUT bit for bit (any NaN
// matches any NaN). Checks a golden output against the engine of this build,
// or the output of a plug-in binary against the engine.
#include <cstdio>
#include <exception>

#include "testing/scenario/engine_runner.h"

int main(int argc, char** argv) {
  namespace sc = vantorelle::scenario;
  if (argc != 3) {
    std::fprintf(stderr, "usage: scenario-replay SCENARIO OUTPUT\n");
    return 2;
  }
  try {
    const sc::Output expected = sc::readOutput(argv[2]);
    const sc::Output actual = sc::runOnEngine(sc::parseFile(argv[1]), expected.seedL, expected.seedR);
    const int64_t at = sc::firstDifference(actual.samples, expected.samples);
    if (at < 0) {
      std::printf("%s: %zu frames match\n", argv[1], expected.samples.size() / 2);
      return 0;
    }
    if (static_cast<size_t>(at) >= actual.samples.size() || static_cast<size_t>(at) >= expected.samples.size()) {
      std::printf("%s: %zu frames from the engine, %zu expected\n", argv[1], actual.samples.size() / 2,
                  expected.samples.size() / 2);
    } else {
      std::printf("%s: frame %lld %s: engine %a, expected %a\n", argv[1], static_cast<long long>(at / 2),
                  at % 2 ? "right" : "left", actual.samples[at], expected.samples[at]);
    }
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scenario-replay: %s\n", e.what());
    return 2;
  }
}
