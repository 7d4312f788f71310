// The LV2 shell through its descriptor: instantiation at any rate, control
// ports written with any value, connected and disconnected, blocks of 0 to a
// few thousand samples in place or not, audio ports missing, switching off
// and on. A copy of the engine follows along and must agree to the bit;
// each control must reach the engine as the documented answer (rounded and
// clamped integers, clamped values, the default for NaN and for no port);
// re-activation must give the state of a fresh instance; and audio-level
// input gives finite output whatever the controls (once a wild sample has
// entered, a value far beyond audio level may sit in the lines until the
// next reset, so from then on only the bits are compared).
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/lv2/shell.h"
#include "fuzz/fuzz_input.h"
#include "testing/hardening/workloads.h"

using namespace vantorelle;
using vantorelle::fuzzing::FuzzInput;
using vantorelle::hardening::Noise;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool sameBits(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

double pickRate(FuzzInput& in) {
  static const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 48001.0, 1.0,
                                 0.0,     -0.0,    -48000.0, NAN,      INFINITY, 1e300,  1e-50};
  const uint8_t kind = in.byte();
  if (kind < 200) return rates[kind % (sizeof rates / sizeof rates[0])];
  return in.take<double>();
}

float pickControl(FuzzInput& in) {
  const uint8_t kind = in.byte();
  if (kind < 96) return static_cast<float>(in.byte() % 12) - 1.0f;               // near the steps
  if (kind < 128) return static_cast<float>(in.take<uint16_t>() % 4200);         // predelay's range
  if (kind < 160) return static_cast<float>(in.byte()) / 50.0f - 0.5f;           // fractions, halves
  return in.wildFloat();
}

// What a control port's value must give the engine, worked out here
// independently: the integer for a stepped parameter, the value otherwise.
int32_t expectedStep(const ParameterInfo& p, const float* port) {
  if (!port || std::isnan(*port)) return p.step(p.defaultValue);
  const double v = std::fmin(std::fmax(static_cast<double>(*port), 0.0), p.maxStep);
  return static_cast<int32_t>(std::floor(v + 0.5));
}
float expectedValue(const ParameterInfo& p, const float* port) {
  if (!port || std::isnan(*port)) return p.defaultValue;
  return *port < 0.0f ? 0.0f : *port > 1.0f ? 1.0f : *port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const LV2_Descriptor* d = lv2::descriptor();
  const double rate = pickRate(in);
  auto* instance = static_cast<lv2::Instance*>(d->instantiate(d, rate, "/", nullptr));
  const bool validRate = std::isfinite(rate) && rate > 0.0 && rate <= FLT_MAX &&
                         static_cast<float>(rate) > 0.0f;
  check((instance != nullptr) == validRate);
  if (!instance) return 0;
  const float engineRate = static_cast<float>(rate);
  check(instance->sampleRate() == engineRate);

  const auto fresh = std::make_unique<Reverb>(instance->reverb());
  auto reference = std::make_unique<Reverb>(*fresh);
  float controls[kNumParameters];
  const float* connected[kNumParameters] = {};
  bool active = false, played = false, wild = false;

  for (int b = 0; b < 24 && !in.empty(); ++b) {
    const uint8_t what = in.byte();
    if (what & 1) {
      const int changes = 1 + in.byte() % 7;
      for (int c = 0; c < changes; ++c) {
        const int32_t i = in.byte() % kNumParameters;
        const bool connect = in.byte() % 8 != 0;
        controls[i] = pickControl(in);
        connected[i] = connect ? &controls[i] : nullptr;
        d->connect_port(instance, lv2::kFirstControlPort + i, connect ? &controls[i] : nullptr);
      }
    }
    if (!active || (what & 2)) {
      if (active) d->deactivate(instance);
      check(sameBits(&instance->reverb().state(), &reference->state(), sizeof(ReverbState)));
      d->activate(instance);
      if (played) *reference = *fresh, wild = false;
      played = false;
      active = true;
      check(sameBits(&instance->reverb().state(), &reference->state(), sizeof(ReverbState)));
    }

    const uint8_t kind = in.byte();
    const uint32_t count = kind < 16 ? 0 : kind < 240 ? 1 + in.byte() * 3 : in.take<uint16_t>() % 5000;
    std::vector<float> inL(count), inR(count);
    static const float levels[] = {0.0f, 1e-30f, 1.18e-23f, 1e-3f, 1.0f, 10.0f};
    const float level = levels[in.byte() % 6];
    Noise noise(in.take<uint32_t>());
    for (uint32_t i = 0; i < count; ++i) inL[i] = noise.next(level), inR[i] = noise.next(level);
    const int spikes = in.byte() % 4 == 0 ? 1 + in.byte() % 4 : 0;
    for (int s = 0; s < spikes && count > 0; ++s)
      (in.byte() % 2 ? inR : inL)[in.take<uint16_t>() % count] = in.wildFloat();
    const bool wildBlock = spikes > 0 && count > 0;

    const uint8_t layout = in.byte();
    const bool inPlace = layout & 1;
    const int missing = layout & 2 ? (layout >> 2) % 4 : -1;  // an audio port left out
    const float untouched = -7.25f;
    std::vector<float> hostL = inL, hostR = inR, outL(count, untouched), outR(count, untouched);
    float* ports[4] = {hostL.data(), hostR.data(), inPlace ? hostL.data() : outL.data(),
                       inPlace ? hostR.data() : outR.data()};
    for (int p = 0; p < 4; ++p)
      d->connect_port(instance, static_cast<uint32_t>(p), p == missing ? nullptr : ports[p]);
    d->run(instance, count);

    const ParameterValues& used = instance->lastParameters();
    for (const ParameterInfo& p : kParameters) {
      const float v = parameterValue(used, p.index);
      if (p.step) {
        check(p.step(v) == expectedStep(p, connected[p.index]));
      } else {
        const float e = expectedValue(p, connected[p.index]);
        check(sameBits(&v, &e, sizeof v));
      }
    }

    const size_t bytes = count * sizeof(float);
    if (missing >= 0) {
      for (int p = 2; p < 4; ++p)
        if (p != missing)
          for (uint32_t i = 0; i < count; ++i) check(ports[p][i] == 0.0f);
    } else if (count > 0) {
      std::vector<float> refL(count), refR(count);
      reference->processReplacing(inL.data(), inR.data(), refL.data(), refR.data(),
                                  static_cast<int32_t>(count), used, engineRate);
      played = true;
      wild = wild || wildBlock;
      check(sameBits(ports[2], refL.data(), bytes) && sameBits(ports[3], refR.data(), bytes));
      if (!wild)
        for (uint32_t i = 0; i < count; ++i) check(std::isfinite(refL[i]) && std::isfinite(refR[i]));
    }
    check(sameBits(&instance->reverb().state(), &reference->state(), sizeof(ReverbState)));
  }
  if (active) d->deactivate(instance);
  d->cleanup(instance);
  return 0;
}
