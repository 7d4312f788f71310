// Random blocks through the effect record: counts from negative to a few
// thousand, both precisions, in place or not, parameter values and inputs of
// every kind (NaN, infinities, subnormals, values at the guard threshold,
// beyond the float range), rate requests valid and not. Two copies of the
// engine follow along, one in place and one not, and must agree with the
// plug-in to the bit; a block of 0 or fewer samples touches nothing, the
// double path writes only floats, and no block leaves a non-finite memory.
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/reverb.h"
#include "engine/state_reset.h"
#include "fuzz/fuzz_input.h"
#include "testing/hardening/plugin_host.h"
#include "testing/hardening/workloads.h"

using vantorelle::ParameterValues;
using vantorelle::Reverb;
using vantorelle::ReverbState;
using vantorelle::fuzzing::FuzzInput;
using vantorelle::hardening::Noise;
using vantorelle::hardening::PluginHost;

namespace {

void check(bool ok) {
  // __builtin_trap ends the process at once and, unlike assert, stays in force when NDEBUG is
  // defined.
  if (!ok) __builtin_trap();
}

// Comparing bytes lets a NaN match an identical NaN and tells -0.0 from 0.0, neither of which ==
// would do. The n == 0 test comes first because an empty vector's data() may be null, which memcmp
// must not be given.
bool sameBits(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

int32_t pickCount(FuzzInput& in) {
  const uint8_t kind = in.byte();
  if (kind < 8) return static_cast<int32_t>(kind) - 4;  // -4 .. 3
  // 8 gives INT_MIN, which has no positive counterpart in int32_t; 9 to 11 give 0 down to -65535.
  if (kind < 12) return kind == 8 ? INT_MIN : -static_cast<int32_t>(in.take<uint16_t>());
  // Odd counts from 1 to 511: a second byte of 100 gives 201.
  if (kind < 250) return 1 + in.byte() * 2;
  return 1 + in.take<uint16_t>() % 5000;
}

template <typename Sample>
void fillInput(FuzzInput& in, std::vector<Sample>& l, std::vector<Sample>& r) {
  static const float levels[] = {0.0f, 1e-30f, 1.18e-23f, 1e-3f, 1.0f, 10.0f};
  const float level = levels[in.byte() % 6];
  Noise noise(in.take<uint32_t>());
  for (size_t i = 0; i < l.size(); ++i) l[i] = static_cast<Sample>(noise.next(level)), r[i] = static_cast<Sample>(noise.next(level));
  const int spikes = in.byte() % 9;
  // Positions for both channels are drawn from l.size(), so l and r must be equally long. The
  // empty test also keeps the modulo below from dividing by zero.
  for (int s = 0; s < spikes && !l.empty(); ++s) {
    const size_t at = in.take<uint16_t>() % l.size();
    Sample value = static_cast<Sample>(in.wildFloat());
    // For float the size test fails first and no selector byte is consumed. For double, eight raw
    // bytes can give a value no float can hold.
    if (sizeof(Sample) == 8 && in.byte() % 4 == 0) value = static_cast<Sample>(in.take<double>());
    (in.byte() % 2 ? r : l)[at] = value;
  }
}

template <typename Sample>
void process(Reverb& reverb, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
             int32_t count, const ParameterValues& p, float rate) {
  if constexpr (sizeof(Sample) == 4)
    reverb.processReplacing(inL, inR, outL, outR, count, p, rate);
  else
    reverb.processDoubleReplacing(inL, inR, outL, outR, count, p, rate);
}

template <typename Sample>
void block(FuzzInput& in, const PluginHost& host, Reverb& separate, Reverb& inPlace) {
  const int32_t count = pickCount(in);
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  std::vector<Sample> inL(n), inR(n);
  fillInput(in, inL, inR);
  // An output sample the engine skipped would stay at -7.25 in refL but at its input value in ioL,
  // so comparing those two below exposes it.
  const Sample untouched = static_cast<Sample>(-7.25);
  std::vector<Sample> outL(n, untouched), outR(n, untouched);
  std::vector<Sample> refL(n, untouched), refR(n, untouched);
  std::vector<Sample> ioL = inL, ioR = inR;
  const bool hostInPlace = in.byte() % 2;
  std::vector<Sample> hostL = inL, hostR = inR;

  // Values and rate are read back from the plug-in rather than taken from the requests, so the two
  // engines follow whatever it kept after an odd rate or index.
  const ParameterValues p = host.plugin().parameterValues();
  const float rate = host.plugin().getSampleRate();
  const ReverbState before = separate.state();

  Sample* hostIn[2] = {hostL.data(), hostR.data()};
  Sample* hostOut[2] = {outL.data(), outR.data()};
  host.process(hostIn, hostInPlace ? hostIn : hostOut, count);
  process(separate, inL.data(), inR.data(), refL.data(), refR.data(), count, p, rate);
  process(inPlace, ioL.data(), ioR.data(), ioL.data(), ioR.data(), count, p, rate);

  const Sample* gotL = hostInPlace ? hostL.data() : outL.data();
  const Sample* gotR = hostInPlace ? hostR.data() : outR.data();
  const size_t bytes = n * sizeof(Sample);
  check(sameBits(gotL, refL.data(), bytes) && sameBits(gotR, refR.data(), bytes));
  check(sameBits(ioL.data(), refL.data(), bytes) && sameBits(ioR.data(), refR.data(), bytes));
  // This ties the plug-in's memory to that of separate, so the checks on separate below speak for
  // the plug-in too.
  check(sameBits(&host.plugin().reverb().state(), &separate.state(), sizeof(ReverbState)));
  if (count <= 0) {
    check(sameBits(&before, &separate.state(), sizeof before));
    return;
  }
  check(!vantorelle::stateIsPoisoned(separate.state()));
  // A double that came from a float survives the round trip: 0.25 does, 0.1 does not. NaN is let
  // through first because it never equals itself.
  if constexpr (sizeof(Sample) == 8)
    for (size_t i = 0; i < n; ++i)
      check(std::isnan(refL[i]) || static_cast<double>(static_cast<float>(refL[i])) == refL[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  PluginHost host;
  // Both engines are copied from the plug-in's own, seeds included; engines with other seeds could
  // not be expected to match it bit for bit.
  auto separate = std::make_unique<Reverb>(host.plugin().reverb());
  auto inPlace = std::make_unique<Reverb>(host.plugin().reverb());
  for (int b = 0; b < 24 && !in.empty(); ++b) {
    const uint8_t what = in.byte();
    if (what & 1) host.setSampleRate(what & 2 ? 44100.0f * (1 + in.byte() % 5) : in.wildFloat());
    if (what & 4) {
      const int changes = 1 + in.byte() % 7;
      // Indices run from -1 to 7, so both ends just outside the seven parameters are tried.
      for (int c = 0; c < changes; ++c)
        host.setParameter(static_cast<int32_t>(in.byte() % 9) - 1, in.wildFloat());
    }
    if (what & 8)
      block<double>(in, host, *separate, *inPlace);
    else
      block<float>(in, host, *separate, *inPlace);
  }
  return 0;
}
