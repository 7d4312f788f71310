// golden-paths SCENARIO...
// Runs each scenario on the engine with every kernel path this CPU can run,
// forced in turn, and checks the output beside it (NAME.out for NAME.scn)
// bit for bit (any NaN matches any NaN). Built for every platform, so each
// build's kernels meet the golden outputs on their own code.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/kernel.h"
#include "testing/scenario/engine_runner.h"

int main(int argc, char** argv) {
  namespace sc = vantorelle::scenario;
  using vantorelle::KernelPath;
  if (argc < 2) {
    std::fprintf(stderr, "usage: golden-paths SCENARIO...\n");
    return 2;
  }
  int failures = 0, runs = 0;
  for (KernelPath path : vantorelle::kKernelPaths) {
    const char* name = vantorelle::kernelPathName(path);
    if (!vantorelle::kernelPathAvailable(path)) {
      std::printf("%s: not available in this build or on this CPU\n", name);
      continue;
    }
    vantorelle::forceKernelPath(path);
    for (int i = 1; i < argc; ++i) {
      std::string scenario = argv[i];
      const std::string golden = scenario.substr(0, scenario.size() - 4) + ".out";
      try {
        const sc::Output expected = sc::readOutput(golden);
        const sc::Output actual = sc::runOnEngine(sc::parseFile(scenario), expected.seedL, expected.seedR);
        const int64_t at = sc::firstDifference(actual.samples, expected.samples);
        ++runs;
        if (at >= 0) {
          ++failures;
          std::printf("%s %s: differs at sample %lld\n", name, scenario.c_str(), static_cast<long long>(at));
        }
      } catch (const std::exception& e) {
        ++failures;
        std::printf("%s %s: %s\n", name, scenario.c_str(), e.what());
      }
    }
  }
  std::printf("%d passed, %d failed\n", runs - failures, failures);
  return failures == 0 && runs > 0 ? 0 : 1;
}
