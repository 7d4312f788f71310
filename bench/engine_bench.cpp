// The engine alone: cost per host sample frame at several rates, in both
// precisions, at the defaults and at the most expensive settings, for one
// instance and for 16 processed in turn (their states no longer fit the
// nearest caches). Block size 512, noise input; block size 509 (.../b509)
// for the steps beyond a multiple of the vector width.
//
// Counters: ns/frame is CPU time per stereo frame and instance; tsc/step is
// time-stamp counter ticks per internal step, min tsc/step the same for the
// quickest round; min cycles/step is that round in core cycles (x86: the
// ticks scaled by the core cycles per tick that a chain of dependent
// additions measures at start); bound/step is the latency of the longest
// serial recursion per internal step in core cycles (see serialBound), the
// floor that no amount of vector width lowers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "core/parameter_table.h"
#include "engine/block_settings.h"
#include "engine/kernel.h"
#include "engine/reverb.h"
#include "testing/engine_settings.h"

namespace {

using vantorelle::kDefaultValues;
using vantorelle::ParameterValues;

constexpr int32_t kBlock = 512;

// The "tsc" counters: time-stamp counter ticks on x86, the generic timer's
// ticks on aarch64, nanoseconds elsewhere.
inline uint64_t ticksNow() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#elif defined(__aarch64__)
  uint64_t t;
  __asm__ __volatile__("isb; mrs %0, cntvct_el0" : "=r"(t) : : "memory");
  return t;
#else
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch()).count());
#endif
}

// Core cycles per tick of ticksNow(), from a chain of dependent integer
// additions (one cycle each), the quickest of five runs; 0 where not known.
// Measured beside each benchmark: on a shared virtual machine the clock and
// the time the core is away both vary. Eight additions per loop turn: with
// one, the turn itself (fetch, the taken branch) can take two cycles on a
// busy core and the figure drops to about half.
double cyclesPerTick() {
#if defined(__x86_64__) || defined(__i386__)
  constexpr long kAdds = 20000000;
  uint64_t fewest = ~uint64_t{0};
  for (int run = 0; run < 5; ++run) {
    unsigned long x = 0;
    const uint64_t t0 = ticksNow();
    for (long i = 0; i < kAdds / 8; ++i)
      __asm__ __volatile__(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(x));
    const uint64_t t = ticksNow() - t0;
    if (t < fewest) fewest = t;
  }
  return static_cast<double>(kAdds) / static_cast<double>(fewest);
#else
  return 0.0;
#endif
}

// Host samples per internal step at a rate (the accumulator from zero).
int hostSamplesPerStep(float rate) {
  const float step = vantorelle::computeBlockSettings(kDefaultValues, rate).subPhaseStep;
  float phase = 0.0f;
  int n = 0;
  do {
    phase = phase + step;
    ++n;
  } while (!(static_cast<double>(phase) > 0.9999999));
  return n;
}

// Latency, in core cycles, of the longest one-step recursion per internal
// step, taking 3 cycles per float add or multiply, 4 per conversion or load
// and 1 per integer or logic operation: the solid-wall memory (two
// multiplies by powers of two, a subtraction and an addition: 12), the
// smoothing (add, multiply: 6; in double with both conversions: 14), the
// distance chain's stages (6 each, independent across stages), and the right
// generator per host sample: its walk along its orbit (a load, a
// subtraction, a compare and an add with carry: 7), and at more than 8 host
// samples per step, where the kernel steps it, two xorshift steps and a
// select (13).
double serialBound(float rate, bool doublePath) {
  const double walls = 12.0;
  const double smoothing = doublePath ? 14.0 : 6.0;
  const int hosts = hostSamplesPerStep(rate);
  const double generator = (hosts <= 8 ? 7.0 : 13.0) * hosts;
  double bound = walls;
  if (smoothing > bound) bound = smoothing;
  if (generator > bound) bound = generator;
  return bound;
}

struct Noise {
  uint32_t state = 12345;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(static_cast<int32_t>(state)) * (1.0f / 2147483648.0f);
  }
};

template <typename Engine, typename Sample>
void runEngine(benchmark::State& state, float rate, bool expensive, int instances,
               int32_t block = kBlock) {
  std::vector<std::unique_ptr<Engine>> engines;
  for (int i = 0; i < instances; ++i)
    engines.push_back(std::make_unique<Engine>(16386u + 7919u * i, 99991u + 104729u * i));
  const ParameterValues params = vantorelle::measuredSettings(expensive);
  std::vector<Sample> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  Noise noise;
  for (int32_t i = 0; i < kBlock; ++i) {
    inL[i] = static_cast<Sample>(0.5f * noise.next());
    inR[i] = static_cast<Sample>(0.5f * noise.next());
  }
  auto process = [&](Engine& e) {
    if constexpr (sizeof(Sample) == 4)
      e.processReplacing(inL.data(), inR.data(), outL.data(), outR.data(), block, params, rate);
    else
      e.processDoubleReplacing(inL.data(), inR.data(), outL.data(), outR.data(), block, params, rate);
  };
  for (int warm = 0; warm < 200; ++warm)
    for (auto& e : engines) process(*e);
  uint64_t ticks = 0;
  uint64_t fewest = ~uint64_t{0};
  for (auto _ : state) {
    const uint64_t t0 = ticksNow();
    for (auto& e : engines) process(*e);
    const uint64_t t = ticksNow() - t0;
    ticks += t;
    if (t < fewest) fewest = t;
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  const double frames = static_cast<double>(state.iterations()) * block * instances;
  const double steps = frames / hostSamplesPerStep(rate);
  state.counters["ns/frame"] = benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate |
                                                                     benchmark::Counter::kInvert);
  state.counters["tsc/step"] = static_cast<double>(ticks) / steps;
  state.counters["bound/step"] = serialBound(rate, sizeof(Sample) == 8);
  // The quickest round: what the code costs when nothing else on the
  // machine interferes (a shared machine's noise only ever adds time).
  state.counters["min tsc/step"] = static_cast<double>(fewest) * state.iterations() / steps;
  const double cyclesPerTickNow = cyclesPerTick();
  if (cyclesPerTickNow > 0.0)
    state.counters["min cycles/step"] =
        static_cast<double>(fewest) * state.iterations() / steps * cyclesPerTickNow;
}

#if defined(__x86_64__) || defined(__i386__)
// The floor of the distance chain in double precision, set by throughput:
// each of its 104 lanes (52 stages, two channels) rounds its state to float
// and back, adds and multiplies every step, as 26 independent vectors of 4
// doubles (AVX) or 52 of 2 (SSE2), with nothing else around them. tsc/step
// of this against the whole chain's (check-stages --bench) shows how much
// of the chain's cost is its conversions.
// Always inlined into the functions of each instruction set, so no AVX
// vector crosses a call (GCC warns of the ABI at the template regardless).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename V, int kVectors>
__attribute__((always_inline)) inline uint64_t chainRoundingTicks(long steps, V (*round)(V)) {
  V s[kVectors];
  for (int i = 0; i < kVectors; ++i) s[i] = V{} + 0.001 * (i + 1);
  V in = V{} + 0.25, half = V{} + 0.5;
  __asm__("" : "+x"(in), "+x"(half));
  const uint64_t t0 = ticksNow();
  for (long k = 0; k < steps; ++k)
    for (int i = 0; i < kVectors; ++i) s[i] = (round(s[i]) + in) * half;
  const uint64_t t = ticksNow() - t0;
  for (int i = 0; i < kVectors; ++i) benchmark::DoNotOptimize(s[i]);
  return t;
}
#pragma GCC diagnostic pop

typedef double Double4 __attribute__((vector_size(32)));
typedef double Double2 __attribute__((vector_size(16)));

__attribute__((target("avx"))) Double4 roundToFloatAvx(Double4 v) {
  return reinterpret_cast<Double4>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(v))));
}
__attribute__((target("avx"), noinline)) uint64_t chainRoundingTicksAvx(long steps) {
  return chainRoundingTicks<Double4, 26>(steps, roundToFloatAvx);
}
Double2 roundToFloatSse2(Double2 v) {
  return reinterpret_cast<Double2>(_mm_cvtps_pd(_mm_cvtpd_ps(reinterpret_cast<__m128d>(v))));
}
__attribute__((noinline)) uint64_t chainRoundingTicksSse2(long steps) {
  return chainRoundingTicks<Double2, 52>(steps, roundToFloatSse2);
}

void chainRoundingFloor(benchmark::State& state, bool avx) {
  constexpr long kSteps = 4096;
  uint64_t ticks = 0;
  uint64_t fewest = ~uint64_t{0};
  for (auto _ : state) {
    const uint64_t t = avx ? chainRoundingTicksAvx(kSteps) : chainRoundingTicksSse2(kSteps);
    ticks += t;
    if (t < fewest) fewest = t;
  }
  const double steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["tsc/step"] = static_cast<double>(ticks) / steps;
  state.counters["min tsc/step"] = static_cast<double>(fewest) / kSteps;
}
#endif

void registerAll() {
  const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
  for (const vantorelle::KernelPath path : vantorelle::kKernelPaths) {
    if (path == vantorelle::KernelPath::Reference || !vantorelle::kernelPathAvailable(path)) continue;
    const char* pathName = vantorelle::kernelPathName(path);
    for (float rate : rates)
      for (bool expensive : {false, true})
        for (int instances : {1, 16})
          for (bool dbl : {false, true}) {
            std::string name = std::string("Engine/") + pathName + "/" +
                               std::to_string(static_cast<int>(rate)) + "/" +
                               (dbl ? "f64" : "f32") + "/" + (expensive ? "expensive" : "defaults") +
                               "/x" + std::to_string(instances);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
              vantorelle::forceKernelPath(path);
              if (dbl)
                runEngine<vantorelle::Reverb, double>(st, rate, expensive, instances);
              else
                runEngine<vantorelle::Reverb, float>(st, rate, expensive, instances);
            });
          }
    for (float rate : {48000.0f, 96000.0f})
      for (bool expensive : {false, true})
        for (bool dbl : {false, true}) {
          std::string name = std::string("Engine/") + pathName + "/" +
                             std::to_string(static_cast<int>(rate)) + "/" + (dbl ? "f64" : "f32") +
                             "/" + (expensive ? "expensive" : "defaults") + "/x1/b509";
          benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
            vantorelle::forceKernelPath(path);
            if (dbl)
              runEngine<vantorelle::Reverb, double>(st, rate, expensive, 1, 509);
            else
              runEngine<vantorelle::Reverb, float>(st, rate, expensive, 1, 509);
          });
        }
  }
#if defined(__x86_64__) || defined(__i386__)
  benchmark::RegisterBenchmark("ChainRoundingFloor/sse2", [](benchmark::State& st) {
    chainRoundingFloor(st, false);
  });
  if (__builtin_cpu_supports("avx"))
    benchmark::RegisterBenchmark("ChainRoundingFloor/avx", [](benchmark::State& st) {
      chainRoundingFloor(st, true);
    });
#endif
  // The reference kernel, for scale.
  for (bool expensive : {false, true}) {
    std::string name = std::string("Reference/48000/f32/") + (expensive ? "expensive" : "defaults") + "/x1";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
      vantorelle::forceKernelPath(vantorelle::KernelPath::Reference);
      runEngine<vantorelle::Reverb, float>(st, 48000.0f, expensive, 1);
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
