// Built with ThreadSanitizer: one thread processes audio through the effect
// record, alternating precisions, while another automates all seven
// parameters, reads them and their displays back, sends rate requests and
// saves and restores chunks. Any data race the sanitizer sees fails the run.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "testing/hardening/plugin_host.h"

using vantorelle::hardening::PluginHost;

int main() {
  PluginHost host;
  std::atomic<bool> done{false};

  std::thread audio([&] {
    std::vector<float> f(4 * 256, 0.1f);
    std::vector<double> d(4 * 256, -0.1);
    float* fin[2] = {&f[0], &f[256]};
    float* fout[2] = {&f[512], &f[768]};
    double* din[2] = {&d[0], &d[256]};
    double* dout[2] = {&d[512], &d[768]};
    for (int block = 0; block < 3000; ++block) {
      if (block % 2)
        host.process(fin, fout, 256);
      else
        host.process(din, dout, 256);
    }
    done = true;
  });

  uint32_t x = 12345;
  long rounds = 0;
  char text[kVstMaxParamStrLen + 1];
  while (!done) {
    for (int32_t i = 0; i < vantorelle::kNumParameters; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      host.setParameter(i, static_cast<float>(x >> 8) / 16777216.0f);
      (void)host.getParameter(i);
      host.dispatch(effGetParamDisplay, i, 0, text);
    }
    void* chunk = nullptr;
    const intptr_t size = host.dispatch(effGetChunk, 1, 0, &chunk);
    std::vector<unsigned char> saved(static_cast<const unsigned char*>(chunk),
                                     static_cast<const unsigned char*>(chunk) + size);
    host.dispatch(effSetChunk, 1, size, saved.data());
    host.dispatch(effSetSampleRate, 0, 0, nullptr, rounds % 2 ? 48000.0f : 96000.0f);
    ++rounds;
  }
  audio.join();
  std::printf("%ld rounds of automation and chunk round trips during 3000 blocks\n", rounds);
  return rounds > 0 ? 0 : 1;
}
