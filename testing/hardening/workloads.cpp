/*
 * Runs the long workloads behind the robustness programs and measures them as they go. The
 * stability grid and the denormal measurement each drive a Reverb of their own, while the soak
 * drives a PluginHost through its effect record. All feed seeded noise and silence block by block
 * and read peaks, energy, memory or time along the way. Grid and denormal runs share no state, so
 * parallelFor may spread them over threads; the soak reads process-wide memory figures, which
 * other threads' allocations would disturb.
 */
#include "testing/hardening/workloads.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "core/state_chunk.h"
#include "engine/reverb.h"
#include "testing/hardening/host_float_control.h"
#include "testing/hardening/plugin_host.h"

namespace vantorelle::hardening {

// A ring position added to ReverbState must be listed here too, since all_of sees only what is in
// the array.
bool positionsAtConstruction(const ReverbState& st) {
  const int32_t positions[] = {st.predelayPos, st.pos1,  st.pos2,  st.pos3,  st.pos4,  st.pos5,
                               st.pos6,        st.pos7,  st.pos8,  st.pos9,  st.pos10, st.pos11,
                               st.pos12,       st.pos13, st.pos14, st.pos15, st.pos16};
  return std::all_of(std::begin(positions), std::end(positions), [](int32_t p) { return p == 1; });
}

// Threads take the next index from a shared counter, so long and short items even out without a
// fixed split. Calls overlap in no set order, so each must write only to its own place, such as
// results[i]. A count of 0 starts no thread.
void parallelFor(size_t count, const std::function<void(size_t)>& work) {
  // hardware_concurrency may return 0 when it cannot tell; one thread then does all the work.
  const size_t threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t t = 0; t < std::min(threads, count); ++t)
    pool.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
    });
  for (std::thread& th : pool) th.join();
}

std::vector<Corner> stabilityCorners() {
  // One value per wall count 0..4 (thresholds at c / 4.99).
  const float wallValue[5] = {0.0f, 0.25f, 0.45f, 0.65f, 1.0f};
  std::vector<Corner> corners;
  for (float rt60 : {0.0f, 1.0f})
    for (int solid = 0; solid < 5; ++solid)
      for (int reflect = 0; reflect < 5; ++reflect)
        for (float furnish : {0.0f, 1.0f})
          for (float distance : {0.0f, 1.0f}) {
            Corner c;
            c.params.rt60 = rt60;
            // The values sit between the thresholds: 0.45 is above 2 / 4.99 = 0.401 and below 3 /
            // 4.99 = 0.601, so it stands for a count of 2.
            c.params.solidWall = wallValue[solid];
            c.params.reflectWall = wallValue[reflect];
            c.params.furnish = furnish;
            c.params.distance = distance;
            c.params.dryWet = 1.0f;
            // The finished label is 55 characters plus the terminator, so a longer wording soon
            // needs a larger buffer.
            char label[64];
            std::snprintf(label, sizeof label, "RT60 step %d  SolidWl %d  ReflcWl %d  Furnish %d  Distnce %d",
                          rt60 == 0.0f ? 0 : 9, solid, reflect, static_cast<int>(furnish),
                          static_cast<int>(distance));
            c.label = label;
            corners.push_back(c);
          }
  return corners;
}

namespace {

double sumOfSquares(const float* out, int32_t n) {
  double sum = 0.0;
  // The cast makes the product double as well; 1e20 squared would already overflow a float.
  for (int32_t i = 0; i < n; ++i) sum += static_cast<double>(out[i]) * out[i];
  return sum;
}

float blockPeak(const float* out, int32_t n, bool& finite) {
  float peak = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(out[i])) finite = false;
    // With peak as the first argument a NaN compares false and leaves it unchanged, so NaN shows
    // only in the finite flag, while an infinity shows in both.
    peak = std::max(peak, std::fabs(out[i]));
  }
  return peak;
}

}  // namespace

CornerResult runCorner(const ParameterValues& params, const CornerRun& run, uint32_t seed) {
  auto reverb = std::make_unique<Reverb>(0xC0FFEE11u, 0x0BADF00Du);
  Noise noise(seed);
  const int32_t n = run.blockSize;
  std::vector<float> inL(n), inR(n), outL(n), outR(n);
  const auto noiseBlocks = static_cast<int64_t>(run.noiseSeconds * run.sampleRate / n);
  const auto silenceBlocks = static_cast<int64_t>(run.silenceSeconds * run.sampleRate / n);
  // Rounded down to whole blocks: 48000 / 512 gives 93, so a "second" here is 47616 samples per
  // channel.
  const auto secondBlocks = static_cast<int64_t>(run.sampleRate / n);
  CornerResult r;
  for (int64_t b = 0; b < noiseBlocks + silenceBlocks; ++b) {
    const bool loud = b < noiseBlocks;
    for (int32_t i = 0; i < n; ++i) {
      inL[i] = loud ? noise.next(run.amplitude) : 0.0f;
      inR[i] = loud ? noise.next(run.amplitude) : 0.0f;
    }
    reverb->processReplacing(inL.data(), inR.data(), outL.data(), outR.data(), n, params,
                             run.sampleRate);
    if (positionsAtConstruction(reverb->state())) ++r.resets;
    const float peak = std::max(blockPeak(outL.data(), n, r.allFinite),
                                blockPeak(outR.data(), n, r.allFinite));
    const int64_t s = b - noiseBlocks;
    const double energy = sumOfSquares(outL.data(), n) + sumOfSquares(outR.data(), n);
    if (loud) {
      r.noisePeak = std::max(r.noisePeak, peak);
    } else if (s < secondBlocks) {
      r.silencePeak = std::max(r.silencePeak, peak);
      // The RMS fields hold plain sums of squares until the loop ends; only then are they divided
      // and rooted.
      r.silenceRms += energy;
    }
    // A separate test, not an else: in a silence shorter than two seconds the first and last
    // second overlap, and a block must count in both.
    if (!loud && s >= silenceBlocks - secondBlocks) {
      r.finalPeak = std::max(r.finalPeak, peak);
      r.finalRms += energy;
    }
  }
  // Both channels of a full second go into the divisor, so the silence must last at least
  // secondBlocks for the RMS values to hold.
  const double samples = 2.0 * static_cast<double>(secondBlocks * n);
  r.silenceRms = std::sqrt(r.silenceRms / samples);
  r.finalRms = std::sqrt(r.finalRms / samples);
  return r;
}

namespace {

long residentKb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  // The second field of statm counts pages, so with 4096-byte pages 100 of them give 400 kB. A
  // file that cannot be opened or parsed gives 0.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Counts bytes handed out and not yet freed, so memory the allocator merely keeps for reuse is not
// taken for growth.
long heapInUse() { return static_cast<long>(mallinfo2().uordblks); }

// Buffers for one block of either precision, in place or not.
template <typename Sample>
struct StereoBuffers {
  std::vector<Sample> inL, inR, outL, outR;
  explicit StereoBuffers(size_t n) : inL(n), inR(n), outL(n), outR(n) {}
};

template <typename Sample>
void soakBlock(const PluginHost& host, StereoBuffers<Sample>& b, int32_t count, bool inPlace,
               bool silent, Noise& noise, SoakResult& r) {
  // A zero or negative count still goes to the plug-in as it is; only the filling, checking and
  // sample counting use the clamped value.
  const int32_t filled = std::max(count, 0);
  for (int32_t i = 0; i < filled; ++i) {
    b.inL[i] = silent ? Sample(0) : static_cast<Sample>(noise.next(1.0f));
    b.inR[i] = silent ? Sample(0) : static_cast<Sample>(noise.next(1.0f));
  }
  Sample* in[2] = {b.inL.data(), b.inR.data()};
  Sample* separate[2] = {b.outL.data(), b.outR.data()};
  // In place, the outputs overwrite the input buffers, which is harmless because they are refilled
  // before the next call.
  Sample** out = inPlace ? in : separate;
  host.process(in, out, count);
  for (int32_t i = 0; i < filled; ++i)
    for (Sample v : {out[0][i], out[1][i]}) {
      if (!std::isfinite(v))
        ++r.nonFinite;
      else
        r.peak = std::max(r.peak, static_cast<float>(std::fabs(v)));
    }
  r.samples += static_cast<uint64_t>(filled);
}

}  // namespace

SoakResult runSoak(const SoakRun& run) {
  constexpr int32_t kMaxBlock = 2048;
  PluginHost host;
  host.setSampleRate(run.sampleRate);
  Noise noise(run.seed);
  StereoBuffers<float> single(kMaxBlock);
  StereoBuffers<double> wide(kMaxBlock);
  SoakResult r;

  const auto total = static_cast<uint64_t>(run.seconds * run.sampleRate);
  // An hour at 192 kHz warms up for the full 10 s, as a twentieth would be 3 min; a 60 s run warms
  // up for 3 s.
  const uint64_t warmUp = std::min<uint64_t>(total / 20, static_cast<uint64_t>(10 * run.sampleRate));
  const auto minute = static_cast<uint64_t>(60 * run.sampleRate);
  const auto silencePeriod = static_cast<uint64_t>(10 * run.sampleRate);
  long heapStart = 0, residentStart = 0;
  bool measuring = false;
  uint64_t nextReport = minute;
  const float invalidRates[] = {0.0f, -48000.0f, NAN, INFINITY, -INFINITY};

  while (r.samples < total) {
    if (!measuring && r.samples >= warmUp) {
      measuring = true;
      residentStart = residentKb();  // first, so its own one-time allocations are counted out
      heapStart = heapInUse();
    }
    // All random choices come from one generator, so adding, removing or reordering a draw changes
    // the whole session that a given seed produces.
    for (int32_t p = 0; p < kNumParameters; ++p) host.setParameter(p, noise.unit());
    const int32_t pick = noise.below(64);
    // One block in 64 on average gets a count of 0, -1 or -2, the others 1 to 2048, which is the
    // capacity of the buffers.
    const int32_t count = pick == 0 ? -noise.below(3) : 1 + noise.below(kMaxBlock);
    const bool inPlace = noise.below(2) == 0;
    const bool silent = r.samples % silencePeriod < silencePeriod / 5;  // 2 s of every 10
    if (noise.below(2) == 0) {
      soakBlock(host, wide, count, inPlace, silent, noise, r);
      ++r.doubleBlocks;
    } else {
      soakBlock(host, single, count, inPlace, silent, noise, r);
    }
    ++r.blocks;
    if (pick == 1) host.setSampleRate(invalidRates[noise.below(5)]);  // ignored
    if (pick == 2) {  // an autosave and a preset load
      void* chunk = nullptr;
      const auto size = host.dispatch(effGetChunk, 0, 0, &chunk);
      // Only a chunk of exactly the expected size goes back, and it carries the parameters just
      // set, so the next block's automation replaces them anyway.
      if (size == kChunkSize && chunk) host.dispatch(effSetChunk, 0, size, chunk);
      ++r.chunkRoundTrips;
    }
    if (run.progress && r.samples >= nextReport) {
      std::fprintf(run.progress, "  %3llu min of audio  peak %.4f  non-finite %llu  heap %ld B  rss %ld kB\n",
                   static_cast<unsigned long long>(r.samples / minute), r.peak,
                   static_cast<unsigned long long>(r.nonFinite), heapInUse(), residentKb());
      std::fflush(run.progress);
      nextReport += minute;
    }
  }
  // The heap is read before residentKb opens its file, so that call cannot add to the figure.
  // Either growth can be negative if memory was given back.
  r.heapGrowthBytes = heapInUse() - heapStart;
  r.residentGrowthKb = residentKb() - residentStart;
  return r;
}

int64_t subnormalsIn(const ReverbState& st) {
  // The state's float members, scanned as words: the integer members are
  // small positive numbers whose bit patterns are themselves "subnormal",
  // so they are skipped by their known offsets.
  static_assert(sizeof(float) == sizeof(uint32_t));
  const auto* words = reinterpret_cast<const uint32_t*>(&st);
  const size_t n = sizeof st / sizeof(uint32_t);
  // Turns a member's address into its index in 32-bit words: a member 40 bytes into the state has
  // index 10.
  const auto skip = [&](const void* member) {
    return static_cast<size_t>(reinterpret_cast<const uint32_t*>(member) - words);
  };
  // Skipped as one range, which relies on pos1 to pos16 lying next to each other in ReverbState
  // with no float between them. An integer member added elsewhere needs its own entry in the list
  // below, or its small values would count as subnormals.
  const size_t posFirst = skip(&st.pos1), posLast = skip(&st.pos16);
  const size_t skipped[] = {skip(&st.predelayPos), skip(&st.distanceFill), skip(&st.rngL),
                            skip(&st.rngR)};
  int64_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i >= posFirst && i <= posLast) continue;
    if (std::find(std::begin(skipped), std::end(skipped), i) != std::end(skipped)) continue;
    float v;
    std::memcpy(&v, &words[i], sizeof v);
    if (std::fpclassify(v) == FP_SUBNORMAL) ++count;
  }
  return count;
}

namespace {

template <typename Sample>
DenormalResult measureDenormal(const DenormalRun& run) {
  auto reverb = std::make_unique<Reverb>(0x9E3779B9u, 0x7F4A7C15u);
  const ParameterValues params = kDefaultValues;  // the defaults: the decay a user hears first
  const int32_t n = run.blockSize;
  std::vector<Sample> inL(n), inR(n), outL(n), outR(n);
  Noise noise(7);

  // The control register belongs to the thread, and parallelFor gives one thread several runs, so
  // the setting must be put back at the end or it would leak into the next configuration. A return
  // added before that point must restore it too.
  const FloatControl hostControl = readFloatControl();
  if (run.hostFlushToZero) writeFloatControl(withFlushToZero(hostControl));

  using Clock = std::chrono::steady_clock;
  const auto process = [&]() {
    // Only the engine call is timed; noise generation and the subnormal scan stay outside. A block
    // of 512 that takes 5120 ns counts as 10 ns per sample.
    const auto start = Clock::now();
    if constexpr (std::is_same_v<Sample, float>)
      reverb->processReplacing(inL.data(), inR.data(), outL.data(), outR.data(), n, params,
                               run.sampleRate);
    else
      reverb->processDoubleReplacing(inL.data(), inR.data(), outL.data(), outR.data(), n,
                                     params, run.sampleRate);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
  };

  const auto blocksOf = [&](double seconds) {
    // At least one block, so that even a tiny duration gives a figure and the divisions by block
    // counts below never meet zero.
    return std::max<int64_t>(1, static_cast<int64_t>(seconds * run.sampleRate / n));
  };
  DenormalResult result;
  // The burst: full-scale noise.
  DenormalWindow w{-run.burstSeconds, 0.0, 0.0, 0};
  const int64_t burstBlocks = blocksOf(run.burstSeconds);
  for (int64_t b = 0; b < burstBlocks; ++b) {
    for (int32_t i = 0; i < n; ++i) inL[i] = noise.next(1.0f), inR[i] = noise.next(1.0f);
    const double ns = process();
    w.meanNsPerSample += ns / static_cast<double>(burstBlocks);
    w.worstNsPerSample = std::max(w.worstNsPerSample, ns);
  }
  w.subnormalsInState = subnormalsIn(reverb->state());
  result.burst = w;

  std::fill(inL.begin(), inL.end(), Sample(0));
  std::fill(inR.begin(), inR.end(), Sample(0));
  const int64_t windowBlocks = blocksOf(run.windowSeconds);
  // Whole windows only: at 44.1 kHz, 7200 s is 620156 blocks and 600 s is 51679, giving 12 windows
  // with 8 blocks left out. A silence shorter than one window still runs a full window, so
  // result.silence is never empty and callers may use front and back.
  const int64_t windows = std::max<int64_t>(1, blocksOf(run.silenceSeconds) / windowBlocks);
  for (int64_t k = 0; k < windows; ++k) {
    // The start follows from the blocks really run, so at 44.1 kHz the second 600 s window starts
    // at 599.992 s.
    DenormalWindow s{static_cast<double>(k * windowBlocks * n) / run.sampleRate, 0.0, 0.0, 0};
    for (int64_t b = 0; b < windowBlocks; ++b) {
      const double ns = process();
      s.meanNsPerSample += ns / static_cast<double>(windowBlocks);
      s.worstNsPerSample = std::max(s.worstNsPerSample, ns);
    }
    s.subnormalsInState = subnormalsIn(reverb->state());
    result.silence.push_back(s);
  }
  writeFloatControl(hostControl);
  return result;
}

}  // namespace

// Turns the run-time choice of precision into a template argument, so the timed code holds no
// branch on it.
DenormalResult runDenormal(const DenormalRun& run) {
  return run.doublePrecision ? measureDenormal<double>(run) : measureDenormal<float>(run);
}

}  // namespace vantorelle::hardening
