#include "tools/render/demo_signal.h"

#include <cmath>
#include <cstdint>

namespace render {
namespace {

// Uniform noise in -1..1 from a fixed xorshift sequence.
struct Noise {
  uint32_t state = 0x9E3779B9u;
  double operator()() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state / 2147483648.0 - 1.0;
  }
};

size_t at(double seconds) { return static_cast<size_t>(seconds * kDemoRate); }

}  // namespace

std::vector<double> demoSignal() {
  const size_t frames = at(4.0);
  std::vector<double> s(2 * frames, 0.0);
  Noise noise;

  // Clicks: left, right, centre. Single samples show the room's impulse.
  s[2 * at(0.10)] = 0.8;
  s[2 * at(0.40) + 1] = 0.8;
  s[2 * at(0.70)] = s[2 * at(0.70) + 1] = 0.8;

  // A plucked string at 196 Hz (Karplus-Strong): a noise-filled delay line
  // whose averaging feedback damps the high partials first.
  {
    const size_t period = static_cast<size_t>(kDemoRate / 196.0);
    std::vector<double> string(period);
    for (double& v : string) v = 0.5 * noise();
    const size_t start = at(1.10), length = at(1.30);
    double previous = 0.0;
    for (size_t i = 0; i < length; ++i) {
      const size_t k = i % period;
      const double out = string[k];
      string[k] = 0.996 * 0.5 * (out + previous);
      previous = out;
      const double fade = i + at(0.05) > length ? static_cast<double>(length - i) / at(0.05) : 1.0;
      s[2 * (start + i)] = 0.9 * out * fade;  // a little left of centre
      s[2 * (start + i) + 1] = 0.6 * out * fade;
    }
  }

  // A noise burst of 150 ms with 5 ms ramps, wider in the right channel.
  {
    const size_t start = at(2.70), length = at(0.15), ramp = at(0.005);
    for (size_t i = 0; i < length; ++i) {
      const double edge = std::fmin(1.0, std::fmin(i, length - 1 - i) / static_cast<double>(ramp));
      s[2 * (start + i)] = 0.25 * edge * noise();
      s[2 * (start + i) + 1] = 0.35 * edge * noise();
    }
  }
  return s;
}

}  // namespace render
