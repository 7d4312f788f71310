// A minimal VST 2.4 host that times plug-ins the way a DAW drives them:
// load, open, set the rate and block size, switch on, process the same
// noise input block after block, switch off, close. Every entry runs at
// every rate, each as its own instance, and all of them run alternately,
// round by round; the first entry is the reference of the ratios at each
// rate (median of the per-round ratios, so that drifts of the machine's
// speed cancel).
//
//   vst_bench_host [--rate R | --rates R1,R2,...] [--block N] [--rounds N]
//                  [--seconds S] [--markdown] ENTRY...
//   ENTRY: [--label NAME] [--double] [--set INDEX=VALUE]... plugin.so
//
// --label names the entry in the table, --double times
// processDoubleReplacing instead of processReplacing, --set changes a
// parameter after the plug-in is switched on; these apply to the next
// plug-in path only.
#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/vst2/abi.h"
#include "testing/vsthost/vsthost.h"

namespace {

int32_t gBlock = 512;
float gCreatingRate = 48000.0f;         // the rate of the instance being created
std::map<const AEffect*, float> gRates;  // the rate of every instance

intptr_t VSTCALLBACK hostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*,
                                  float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: {
      const auto it = gRates.find(effect);
      return static_cast<intptr_t>(it != gRates.end() ? it->second : gCreatingRate);
    }
    case audioMasterGetBlockSize: return gBlock;
    default: return 0;
  }
}

// CPU time of this thread; on Windows (and under wine, whose thread times
// tick in 10 ms) the performance counter instead, a wall clock.
double cpuSeconds() {
#if defined(_WIN32)
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
#else
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
#endif
}

struct EntrySpec {
  std::string path, label;
  bool dbl = false;
  std::vector<std::pair<int32_t, float>> sets;
};

// One entry at one rate: its own instance and buffers.
struct Instance {
  const EntrySpec* spec = nullptr;
  float rate = 48000.0f;
  AEffect* effect = nullptr;
  std::vector<std::vector<float>> in, out;
  std::vector<std::vector<double>> inD, outD;
  std::vector<float*> inPtr, outPtr;
  std::vector<double*> inPtrD, outPtrD;
  std::vector<double> nsPerFrame;  // one per round

  intptr_t dispatch(int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
};

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const char* suffix : {".so", ".dll"}) {
    const size_t dot = name.rfind(suffix);
    if (dot != std::string::npos && dot + std::strlen(suffix) == name.size()) name.resize(dot);
  }
  return name;
}

AEffect* create(const std::string& path, float rate) {
  std::string error;
  const vsthost::Library library = vsthost::loadLibrary(vsthost::nativePath(path), error);
  if (!library.entry()) {
    std::fprintf(stderr, "skip %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
  }
  gCreatingRate = rate;
  AEffect* effect = library.entry()(hostCallback);
  if (!effect || effect->magic != kEffectMagic || !effect->processReplacing) {
    std::fprintf(stderr, "skip %s: no usable effect\n", path.c_str());
    return nullptr;
  }
  gRates[effect] = rate;
  return effect;
}

bool load(Instance& p, const EntrySpec& spec, float rate, const std::vector<float>& noiseL,
          const std::vector<float>& noiseR) {
  p.spec = &spec;
  p.rate = rate;
  p.effect = create(spec.path, rate);
  if (!p.effect) return false;
  const bool canDouble =
      (p.effect->flags & effFlagsCanDoubleReplacing) && p.effect->processDoubleReplacing;
  if (spec.dbl && !canDouble) {
    std::fprintf(stderr, "skip %s: no double processing\n", spec.path.c_str());
    return false;
  }
  p.dispatch(effOpen, 0, 0, nullptr, 0.0f);
  p.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
  p.dispatch(effSetBlockSize, 0, gBlock, nullptr, 0.0f);
  p.dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
  p.dispatch(effStartProcess, 0, 0, nullptr, 0.0f);
  for (const auto& [index, value] : spec.sets) p.effect->setParameter(p.effect, index, value);
  const int32_t ins = std::max<int32_t>(p.effect->numInputs, 0);
  const int32_t outs = std::max<int32_t>(p.effect->numOutputs, 1);
  for (int32_t c = 0; c < ins; ++c) p.in.push_back(c % 2 ? noiseR : noiseL);
  p.out.assign(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(gBlock)));
  for (auto& b : p.in) p.inD.emplace_back(b.begin(), b.end());
  for (auto& b : p.out) p.outD.emplace_back(b.begin(), b.end());
  for (auto& b : p.in) p.inPtr.push_back(b.data());
  for (auto& b : p.out) p.outPtr.push_back(b.data());
  for (auto& b : p.inD) p.inPtrD.push_back(b.data());
  for (auto& b : p.outD) p.outPtrD.push_back(b.data());
  if (p.inPtr.empty()) {
    p.inPtr.push_back(p.out[0].data());
    p.inPtrD.push_back(p.outD[0].data());
  }
  return true;
}

void runBlocks(Instance& p, int32_t blocks) {
  if (p.spec->dbl) {
    for (int32_t b = 0; b < blocks; ++b)
      p.effect->processDoubleReplacing(p.effect, p.inPtrD.data(), p.outPtrD.data(), gBlock);
  } else {
    for (int32_t b = 0; b < blocks; ++b)
      p.effect->processReplacing(p.effect, p.inPtr.data(), p.outPtr.data(), gBlock);
  }
}

void unload(Instance& p) {
  p.dispatch(effStopProcess, 0, 0, nullptr, 0.0f);
  p.dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
  p.dispatch(effClose, 0, 0, nullptr, 0.0f);
  // The library stays loaded: some plug-ins keep process-wide state past close.
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<float> parseRates(const char* text) {
  std::vector<float> rates;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const float r = std::strtof(p, &end);
    if (end == p) break;
    rates.push_back(r);
    p = *end == ',' ? end + 1 : end;
  }
  return rates;
}

int usage(const char* argv0) {
  std::fprintf(stderr,
               "usage: %s [--rate R | --rates R1,R2,...] [--block N] [--rounds N] [--seconds S]\n"
               "          [--markdown] [--label NAME] [--double] [--set INDEX=VALUE]... plugin.so...\n",
               argv0);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11;
  double seconds = 2.0;  // of audio per entry, rate and round
  bool markdown = false;
  std::vector<float> rates = {48000.0f};
  std::vector<EntrySpec> specs;
  EntrySpec pending;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--rate" && more) rates = {std::strtof(argv[++i], nullptr)};
    else if (a == "--rates" && more) rates = parseRates(argv[++i]);
    else if (a == "--block" && more) gBlock = std::atoi(argv[++i]);
    else if (a == "--rounds" && more) rounds = std::atoi(argv[++i]);
    else if (a == "--seconds" && more) seconds = std::strtod(argv[++i], nullptr);
    else if (a == "--markdown") markdown = true;
    else if (a == "--label" && more) pending.label = argv[++i];
    else if (a == "--double") pending.dbl = true;
    else if (a == "--set" && more) {
      const char* s = argv[++i];
      const char* eq = std::strchr(s, '=');
      if (!eq) return usage(argv[0]);
      pending.sets.emplace_back(std::atoi(s), std::strtof(eq + 1, nullptr));
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return usage(argv[0]);
    } else {
      pending.path = a;
      if (pending.label.empty()) pending.label = baseName(a) + (pending.dbl ? " (double)" : "");
      specs.push_back(pending);
      pending = EntrySpec{};
    }
  }
  if (specs.empty() || rates.empty() || gBlock <= 0 || rounds <= 0) return usage(argv[0]);
  for (float r : rates)
    if (!(r > 0.0f)) return usage(argv[0]);

  std::vector<float> noiseL(static_cast<size_t>(gBlock)), noiseR(static_cast<size_t>(gBlock));
  uint32_t s = 2463534242u;
  for (int32_t i = 0; i < gBlock; ++i) {
    for (float* x : {&noiseL[i], &noiseR[i]}) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      *x = 0.5f * static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f;
    }
  }

  // instances[r][e]: entry e at rate r; an entry that cannot load is left out.
  std::vector<std::vector<Instance>> instances(rates.size());
  std::vector<int32_t> blocks(rates.size());
  for (size_t r = 0; r < rates.size(); ++r) {
    blocks[r] = std::max<int32_t>(1, static_cast<int32_t>(seconds * rates[r] / gBlock));
    for (const EntrySpec& spec : specs) {
      Instance p;
      if (load(p, spec, rates[r], noiseL, noiseR)) instances[r].push_back(std::move(p));
    }
    if (instances[r].empty() || instances[r][0].spec != &specs[0]) {
      std::fprintf(stderr, "the reference entry %s does not load\n", specs[0].path.c_str());
      return 1;
    }
  }
  for (size_t r = 0; r < rates.size(); ++r)
    for (auto& p : instances[r]) runBlocks(p, blocks[r] / 4 + 1);  // warm up
  for (int round = 0; round < rounds; ++round) {
    for (size_t r = 0; r < rates.size(); ++r) {
      for (auto& p : instances[r]) {
        const double t0 = cpuSeconds();
        runBlocks(p, blocks[r]);
        const double t = cpuSeconds() - t0;
        p.nsPerFrame.push_back(t * 1e9 / (static_cast<double>(blocks[r]) * gBlock));
      }
    }
  }

  std::printf("block %d, %d rounds of %.2f s of audio per entry and rate, %s per frame\n",
              gBlock, rounds, seconds,
#if defined(_WIN32)
              "wall time"
#else
              "CPU time"
#endif
  );
  if (markdown) {
    std::printf("\n| plug-in | rate | ns/frame | real-time x | vs %s |\n|---|---|---|---|---|\n",
                specs[0].label.c_str());
  } else {
    std::printf("%-36s %8s %10s %12s %10s\n", "plug-in", "rate", "ns/frame", "real-time x",
                ("vs " + specs[0].label).c_str());
  }
  for (size_t r = 0; r < rates.size(); ++r) {
    const Instance& ref = instances[r][0];
    for (auto& p : instances[r]) {
      std::vector<double> ratios;
      for (int round = 0; round < rounds; ++round)
        ratios.push_back(p.nsPerFrame[round] / ref.nsPerFrame[round]);
      const double ns = median(p.nsPerFrame);
      const double realTime = 1e9 / (ns * static_cast<double>(rates[r]));
      if (markdown)
        std::printf("| %s | %.1f kHz | %.1f | %.0f | %.2f |\n", p.spec->label.c_str(),
                    static_cast<double>(rates[r]) / 1000.0, ns, realTime, median(ratios));
      else
        std::printf("%-36s %8.0f %10.2f %12.0f %10.2f\n", p.spec->label.c_str(),
                    static_cast<double>(rates[r]), ns, realTime, median(ratios));
    }
  }
  for (auto& row : instances)
    for (auto& p : row) unload(p);
  return 0;
}
