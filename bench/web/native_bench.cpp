// web-bench-native WORKLOAD FRAMES
// The engine's SSE2 path as the web build runs the engine: 128-frame blocks
// (Web Audio's render quantum) at 48 kHz, single precision, noise input.
// WORKLOAD is "defaults" or "expensive" (distance 1, furnish 1, both walls
// 0). Prints the nanoseconds per stereo frame of the quickest of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/parameter_table.h"
#include "engine/kernel.h"
#include "engine/reverb.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "defaults") != 0 && std::strcmp(argv[1], "expensive") != 0)) {
    std::fprintf(stderr, "usage: web-bench-native defaults|expensive FRAMES\n");
    return 2;
  }
  const int64_t frames = std::max<int64_t>(128, std::strtoll(argv[2], nullptr, 10)) / 128 * 128;
  vantorelle::forceKernelPath(vantorelle::KernelPath::Sse2);
  vantorelle::ParameterValues params = vantorelle::kDefaultValues;
  if (argv[1][0] == 'e') {
    params.distance = 1.0f;
    params.furnish = 1.0f;
    params.solidWall = 0.0f;
    params.reflectWall = 0.0f;
  }
  // The noise of wasm_bench.js: xorshift, amplitude 0.5.
  std::vector<float> inL(frames), inR(frames), outL(128), outR(128);
  uint32_t left = 1, right = 2654435761u;
  auto step = [](uint32_t x) { x ^= x << 13; x ^= x >> 17; return x ^ (x << 5); };
  for (int64_t i = 0; i < frames; ++i) {
    left = step(left);
    right = step(right);
    inL[i] = static_cast<float>(0.5 * (static_cast<int32_t>(left) / 2147483648.0));
    inR[i] = static_cast<float>(0.5 * (static_cast<int32_t>(right) / 2147483648.0));
  }
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    auto reverb = std::make_unique<vantorelle::Reverb>(0x9E3779B9u, 0x7F4A7C15u);
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t at = 0; at < frames; at += 128)
      reverb->processReplacing(&inL[at], &inR[at], outL.data(), outR.data(), 128, params, 48000.0f);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ns / static_cast<double>(frames));
  }
  std::printf("%.2f\n", best);
  return 0;
}
