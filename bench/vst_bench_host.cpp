// A minimal VST 2.4 host that times plug-ins the way a DAW drives them:
// load, open, set the rate and block size, switch on, processReplacing on
// the same noise input block after block, switch off, close. The plug-ins
// run alternately, round by round, each at its defaults; the first one is
// the reference of the ratios (median of the per-round ratios, so that
// drifts of the machine's speed cancel).
//
//   vst_bench_host [--rate R] [--block N] [--rounds N] [--seconds S] plugin.so...
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace {

float gRate = 48000.0f;
int32_t gBlock = 512;

intptr_t VSTCALLBACK hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return static_cast<intptr_t>(gRate);
    case audioMasterGetBlockSize: return gBlock;
    default: return 0;
  }
}

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Plugin {
  std::string name;
  void* library = nullptr;
  AEffect* effect = nullptr;
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtr, outPtr;
  std::vector<double> nsPerFrame;  // one per round

  intptr_t dispatch(int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
};

bool load(Plugin& p, const char* path, const std::vector<float>& noiseL,
          const std::vector<float>& noiseR) {
  p.name = path;
  const size_t slash = p.name.rfind('/');
  if (slash != std::string::npos) p.name = p.name.substr(slash + 1);
  p.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!p.library) {
    std::fprintf(stderr, "skip %s: %s\n", path, dlerror());
    return false;
  }
  auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(p.library, "VSTPluginMain"));
  if (!entry) entry = reinterpret_cast<VstPluginMainProc>(dlsym(p.library, "main"));
  if (!entry) {
    std::fprintf(stderr, "skip %s: no entry point\n", path);
    return false;
  }
  p.effect = entry(hostCallback);
  if (!p.effect || p.effect->magic != kEffectMagic || !p.effect->processReplacing) {
    std::fprintf(stderr, "skip %s: no usable effect\n", path);
    return false;
  }
  p.dispatch(effOpen, 0, 0, nullptr, 0.0f);
  p.dispatch(effSetSampleRate, 0, 0, nullptr, gRate);
  p.dispatch(effSetBlockSize, 0, gBlock, nullptr, 0.0f);
  p.dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
  p.dispatch(effStartProcess, 0, 0, nullptr, 0.0f);
  const int32_t ins = std::max<int32_t>(p.effect->numInputs, 0);
  const int32_t outs = std::max<int32_t>(p.effect->numOutputs, 1);
  for (int32_t c = 0; c < ins; ++c) p.in.push_back(c % 2 ? noiseR : noiseL);
  p.out.assign(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(gBlock)));
  for (auto& b : p.in) p.inPtr.push_back(b.data());
  for (auto& b : p.out) p.outPtr.push_back(b.data());
  if (p.inPtr.empty()) p.inPtr.push_back(p.out[0].data());
  return true;
}

void runBlocks(Plugin& p, int32_t blocks) {
  for (int32_t b = 0; b < blocks; ++b)
    p.effect->processReplacing(p.effect, p.inPtr.data(), p.outPtr.data(), gBlock);
}

void unload(Plugin& p) {
  p.dispatch(effStopProcess, 0, 0, nullptr, 0.0f);
  p.dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
  p.dispatch(effClose, 0, 0, nullptr, 0.0f);
  // Left loaded: some plug-ins register process-wide state that outlives close.
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11;
  double seconds = 2.0;  // of audio per plug-in and round
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rate" && i + 1 < argc) gRate = std::strtof(argv[++i], nullptr);
    else if (a == "--block" && i + 1 < argc) gBlock = std::atoi(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc) seconds = std::strtod(argv[++i], nullptr);
    else paths.push_back(argv[i]);
  }
  if (paths.empty() || gBlock <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: %s [--rate R] [--block N] [--rounds N] [--seconds S] plugin.so...\n", argv[0]);
    return 2;
  }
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
  std::vector<Plugin> plugins;
  for (const char* path : paths) {
    Plugin p;
    if (load(p, path, noiseL, noiseR)) plugins.push_back(std::move(p));
  }
  if (plugins.empty()) return 1;
  const int32_t blocks = std::max<int32_t>(1, static_cast<int32_t>(seconds * gRate / gBlock));
  for (auto& p : plugins) runBlocks(p, blocks / 4 + 1);  // warm up
  for (int r = 0; r < rounds; ++r) {
    for (auto& p : plugins) {
      const double t0 = cpuSeconds();
      runBlocks(p, blocks);
      const double t = cpuSeconds() - t0;
      p.nsPerFrame.push_back(t * 1e9 / (static_cast<double>(blocks) * gBlock));
    }
  }
  std::printf("rate %.0f Hz, block %d, %d rounds of %d blocks each, CPU time per frame\n",
              static_cast<double>(gRate), gBlock, rounds, blocks);
  std::printf("%-34s %12s %14s %14s\n", "plug-in", "ns/frame", "real-time x", "vs first");
  for (auto& p : plugins) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(p.nsPerFrame[r] / plugins[0].nsPerFrame[r]);
    const double ns = median(p.nsPerFrame);
    std::printf("%-34s %12.2f %14.0f %14.2f\n", p.name.c_str(), ns, 1e9 / (ns * gRate), median(ratios));
  }
  for (auto& p : plugins) unload(p);
  return 0;
}
