// Processing cost per host sample through hours of silence after a loud
// burst, at 44.1 and 192 kHz, in both precisions, with the host's FTZ/DAZ
// flags off and on. A flat cost means no denormal slowdown. Each
// configuration runs on its own thread; the figures are wall-clock times.
//   denormal_report [hours of silence (2)] [window seconds (600)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "testing/hardening/workloads.h"

using namespace vantorelle::hardening;

int main(int argc, char** argv) {
  const double hours = argc > 1 ? std::atof(argv[1]) : 2.0;
  const double window = argc > 2 ? std::atof(argv[2]) : 600.0;
  std::vector<DenormalRun> runs;
  for (float rate : {44100.0f, 192000.0f})
    for (bool wide : {false, true})
      for (bool ftz : {false, true}) {
        DenormalRun r{rate, wide, ftz};
        r.silenceSeconds = hours * 3600.0;
        r.windowSeconds = window;
        runs.push_back(r);
      }
  std::vector<DenormalResult> results(runs.size());
  parallelFor(runs.size(), [&](size_t i) { results[i] = runDenormal(runs[i]); });

  std::printf("Cost per host sample (ns), defaults, blocks of 512, %.1f h of silence after 2 s of noise\n", hours);
  std::printf("%-8s %-6s %-7s %9s %10s %10s %10s %10s %9s %s\n", "rate", "path", "FTZ/DAZ", "burst",
              "1st window", "last window", "max window", "worst blk", "max/1st", "subnormals");
  for (size_t i = 0; i < runs.size(); ++i) {
    const DenormalResult& r = results[i];
    double maxWindow = 0, worst = 0;
    int64_t subnormals = r.burst.subnormalsInState;
    for (const DenormalWindow& w : r.silence) {
      maxWindow = std::max(maxWindow, w.meanNsPerSample);
      worst = std::max(worst, w.worstNsPerSample);
      subnormals = std::max(subnormals, w.subnormalsInState);
    }
    const double first = r.silence.front().meanNsPerSample;
    std::printf("%-8.0f %-6s %-7s %9.1f %10.1f %10.1f %10.1f %10.1f %9.2f %lld\n", runs[i].sampleRate,
                runs[i].doublePrecision ? "double" : "float", runs[i].hostFlushToZero ? "on" : "off",
                r.burst.meanNsPerSample, first, r.silence.back().meanNsPerSample, maxWindow, worst,
                maxWindow / first, static_cast<long long>(subnormals));
  }
  std::printf("(subnormals: the most subnormal floats found in the engine state at any window's end)\n");
  return 0;
}
