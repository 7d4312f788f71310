// The long-session soak through the plug-in's effect record: random
// automation every block, random precision and block sizes, chunk saves.
// Fails on any non-finite or unbounded output or on memory growth.
//   soak [minutes of audio (60)] [sample rate (192000)] [seed (1)]
#include <cstdio>
#include <cstdlib>

#include "testing/hardening/workloads.h"

using namespace vantorelle::hardening;

int main(int argc, char** argv) {
  SoakRun run{60.0 * 60.0};
  if (argc > 1) run.seconds = 60.0 * std::atof(argv[1]);
  if (argc > 2) run.sampleRate = static_cast<float>(std::atof(argv[2]));
  if (argc > 3) run.seed = static_cast<uint32_t>(std::atol(argv[3]));
  run.progress = stdout;

  std::printf("Soak: %.0f min of audio at %.0f Hz, seed %u\n", run.seconds / 60.0, run.sampleRate, run.seed);
  const SoakResult r = runSoak(run);
  std::printf("samples %llu, blocks %llu (%llu double), chunk round trips %llu\n",
              static_cast<unsigned long long>(r.samples), static_cast<unsigned long long>(r.blocks),
              static_cast<unsigned long long>(r.doubleBlocks),
              static_cast<unsigned long long>(r.chunkRoundTrips));
  std::printf("peak |output| %.5f, non-finite outputs %llu\n", r.peak,
              static_cast<unsigned long long>(r.nonFinite));
  std::printf("heap growth %ld bytes, resident growth %ld kB\n", r.heapGrowthBytes, r.residentGrowthKb);
  const bool ok = r.nonFinite == 0 && r.peak < kSoakPeakBound && r.heapGrowthBytes == 0 &&
                  r.residentGrowthKb <= kSoakResidentSlackKb;
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
