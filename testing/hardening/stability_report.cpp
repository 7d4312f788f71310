// Ten minutes of noise, then silence, for every corner of the stability
// grid, in parallel. Prints the largest peak per corner and fails if any
// output is not finite or the non-finite-state reset ever fires.
//   stability_report [noise seconds (600)] [silence seconds (60)] [amplitude (10)]
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "testing/hardening/workloads.h"

using namespace vantorelle::hardening;

int main(int argc, char** argv) {
  CornerRun run{600.0, 60.0, 10.0f};
  if (argc > 1) run.noiseSeconds = std::atof(argv[1]);
  if (argc > 2) run.silenceSeconds = std::atof(argv[2]);
  if (argc > 3) run.amplitude = static_cast<float>(std::atof(argv[3]));

  const std::vector<Corner> corners = stabilityCorners();
  std::vector<CornerResult> results(corners.size());
  parallelFor(corners.size(), [&](size_t i) { results[i] = runCorner(corners[i].params, run, 1000 + i); });

  std::printf("Stability grid: %.0f s of noise (amplitude %g) then %.0f s of silence, %.0f Hz, fully wet\n",
              run.noiseSeconds, run.amplitude, run.silenceSeconds, run.sampleRate);
  std::printf("%-58s %11s %11s %11s %9s  %s\n", "corner", "noise peak", "quiet peak",
              "last peak", "tail dB", "(tail: RMS of the last second of silence against the first)");
  int failures = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const CornerResult& r = results[i];
    const double change = 20.0 * std::log10(r.finalRms / r.silenceRms);
    const bool sustains = std::fabs(change) < 0.05;
    const bool bad = !r.allFinite || r.resets != 0;
    failures += bad;
    std::printf("%-58s %11.5g %11.5g %11.5g %9.1f  %s%s\n", corners[i].label.c_str(), r.noisePeak,
                r.silencePeak, r.finalPeak, change, sustains ? "sustains" : "decays",
                bad ? "  FAIL (non-finite output or reset)" : "");
  }
  std::printf("%d of %zu corners failed\n", failures, corners.size());
  return failures == 0 ? 0 : 1;
}
