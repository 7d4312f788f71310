// check-stages: every stage of every fast kernel path against the reference
// stages, bit for bit, on random states and inputs (values below 2^-125, at
// or above 2^127, infinities, NaN and zeros among them), in the spirit of
// dav1d's checkasm. A failure names the stage, the path, the case and the
// first value that differs. Any NaN matches any NaN: their payloads may
// differ by instruction.
//
//   check-stages [--cases N] [--seed S] [--stage NAME] [--path NAME]
//   check-stages --bench [--stage NAME] [--path NAME]   each stage's cost
//       per internal step (or host sample) on each path and the reference,
//       at the defaults and the most expensive settings
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/parameter_table.h"
#include "engine/block_settings.h"
#include "engine/float_environment.h"
#include "engine/kernel.h"
#include "engine/parameters.h"
#include "engine/reverb_state.h"
#include "engine/state_reset.h"
#include "testing/engine_settings.h"
#include "tests/stages/stage_cases.h"

// The fast paths compiled into this checker.
#if defined(VANTORELLE_KERNELS_X86)
namespace vantorelle::sse2 { const stages::PathStages& checkedStages(); }
namespace vantorelle::avx2 { const stages::PathStages& checkedStages(); }
namespace vantorelle::generic { const stages::PathStages& checkedStages(); }
#elif defined(VANTORELLE_KERNELS_NEON)
namespace vantorelle::neon { const stages::PathStages& checkedStages(); }
#else
namespace vantorelle::generic { const stages::PathStages& checkedStages(); }
#endif

namespace {

using namespace vantorelle;
using namespace vantorelle::stages;

// A fast path and whether it can be executed here. A path that cannot run stays in the list, so
// the output says that it was left out instead of dropping it silently.
struct Path {
  const PathStages* stages;
  bool runs;  // this CPU runs it
};

std::vector<Path> fastPaths() {
#if defined(VANTORELLE_KERNELS_X86)
  // Just the AVX2 entry asks the processor at run time; the other two are taken to run on any
  // machine this build starts on. Calling a stage of a path that is marked as not running could
  // stop the program with an illegal instruction.
  return {{&sse2::checkedStages(), true},
          {&avx2::checkedStages(), kernelPathAvailable(KernelPath::Avx2)},
          {&generic::checkedStages(), true}};
#elif defined(VANTORELLE_KERNELS_NEON)
  return {{&neon::checkedStages(), true}};
#else
  return {{&generic::checkedStages(), true}};
#endif
}

// Random values of one magnitude range per case (ordinary, below 2^-125
// where halving rounds, at or above 2^120 up to where doubling overflows,
// or all of them), a share of them special: infinities, NaN, zeros,
// subnormals.
struct Values {
  // The generator's state, advanced by each draw.
  uint64_t x;
  double special = 0.0;  // share of special values
  int32_t lowExponent = -6, highExponent = 6;

  // The multiplication puts neighbouring seeds far apart, and the added 1 keeps seed 0 from
  // starting at zero.
  explicit Values(uint64_t seed) : x(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {  // splitmix64
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t bits() { return static_cast<uint32_t>(next() >> 32); }
  // A signed 64-bit number scaled by 2^-63, which gives -1 to 1. Callers take the absolute value
  // where they need 0 to 1.
  double unit() { return static_cast<double>(static_cast<int64_t>(next())) * 0x1p-63; }
  // Gives 0 to n - 1, and n must be positive. The result comes from the upper 31 bits, so it fits
  // an int32_t.
  int32_t below(int32_t n) { return static_cast<int32_t>((next() >> 33) % static_cast<uint64_t>(n)); }
  // Compares 53 random bits, scaled to 0 up to but not including 1, so a p of 0 is never true and
  // a p of 1 always is. A draw is used up either way.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1p-53 < p; }

  void chooseProfile() {
    // One case in three has no special values, one in three has 1 in 64, and one in three has 1 in
    // 8.
    special = below(3) == 0 ? 0.0 : (chance(0.5) ? 1.0 / 64 : 1.0 / 8);
    // The four ranges are equally likely. 2^-149 is the smallest positive float, and 2^127 is the
    // highest power of two a float holds, so the first range meets rounding among subnormals and
    // the second meets overflow when values are added or doubled.
    switch (below(4)) {
      case 0: lowExponent = -149, highExponent = -120; break;
      case 1: lowExponent = 120, highExponent = 127; break;
      case 2: lowExponent = -149, highExponent = 127; break;
      default: lowExponent = -6, highExponent = 6;
    }
  }
  double value() {
    if (special > 0.0 && chance(special)) {
      const double sign = chance(0.5) ? 1.0 : -1.0;
      switch (below(5)) {
        case 0: return sign * INFINITY;
        case 1: return NAN;
        case 2: return sign * 0.0;
        // Scales a number of at most 1 by 2^-126 down to 2^-149. That is below the smallest normal
        // float, though still a normal number as a double until f() rounds it.
        case 3: return sign * std::ldexp(std::fabs(unit()), -126 - below(24));  // subnormal
        // Lies between 2^127 and 1.99 * 2^127: finite as a float, but twice as much overflows.
        default: return sign * std::ldexp(1.0 + 0.99 * std::fabs(unit()), 127);
      }
    }
    // Sign, exponent and mantissa drawn directly: 1.m times 2^e.
    const uint64_t r = next();
    // The + 1 makes the upper exponent reachable: for -6 to 6, below(13) gives 0 to 12.
    const int64_t e = lowExponent + below(highExponent - lowExponent + 1);
    // The sign is the top bit of r and the mantissa is the 52 bits just below it, so the two are
    // independent. 1023 is the exponent bias of a double; e = 0 gives a magnitude from 1 up to 2.
    const uint64_t b = (r & (uint64_t{1} << 63)) | (static_cast<uint64_t>(e + 1023) << 52) | ((r >> 11) & ((uint64_t{1} << 52) - 1));
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
  }
  // A value near the top of the range can round up to infinity here.
  float f() { return static_cast<float>(value()); }
};

// Starts from a constructed state and then overwrites it, so a member that is not drawn below
// still has a defined value. Floats may be anything, but positions and fill counts stay within
// their ranges because the stages index with them.
void randomState(ReverbState& st, Values& v) {
  resetToConstruction(st);
  float* const first = reinterpret_cast<float*>(&st);
  const size_t words = offsetof(ReverbState, pos1) / sizeof(float);
  // Treats all that lies before pos1 as one run of 4-byte floats. A member of another size placed
  // there would be filled wrongly, and integers in that span have to be set after this loop, as
  // predelayPos is.
  for (size_t i = 0; i < words; ++i) first[i] = v.f();
  st.predelayPos = v.below(kPredelayCells);
  int32_t* const pos[kNumLines] = {&st.pos1,  &st.pos2,  &st.pos3,  &st.pos4,  &st.pos5,  &st.pos6,
                                   &st.pos7,  &st.pos8,  &st.pos9,  &st.pos10, &st.pos11, &st.pos12,
                                   &st.pos13, &st.pos14, &st.pos15, &st.pos16};
  // Each line has its own length, so each position is drawn from 0 to the length of its ring less
  // one.
  for (int32_t i = 0; i < kNumLines; ++i) *pos[i] = v.below(kRingLength[i]);
  float* const rest[] = {st.feedbackL, st.solidL, st.reflectL, st.tapL, st.feedbackR,
                         st.solidR,    st.reflectR, st.tapR};
  for (float* p : rest)
    for (int32_t k = 0; k < 4; ++k) p[k] = v.f();
  st.sumL = v.f();
  st.sumR = v.f();
  st.mixL = v.f();
  st.mixR = v.f();
  st.smoothL = v.f();
  st.smoothR = v.f();
  for (int32_t j = 0; j < kDistanceCells; ++j) {
    st.distanceL[j] = v.f();
    st.distanceR[j] = v.f();
  }
  // One more than the cell count, so that both an empty and a completely full buffer occur.
  st.distanceFill = v.below(kDistanceCells + 1);
  // Half the states start at phase zero, the rest somewhere from 0 to 1.
  st.subPhase = v.chance(0.5) ? 0.0f : static_cast<float>(std::fabs(v.unit()));
  st.lastOutL = v.f();
  st.outL = v.f();
  st.lastOutR = v.f();
  st.outR = v.f();
  // Setting the lowest bit keeps the generator state from being zero.
  st.rngL = v.bits() | 1;
  st.rngR = v.bits() | 1;
}

// Draws parameters and not the settings themselves, so the derived coefficients fit together as
// they do in the engine.
BlockSettings randomSettings(Values& v, float rate) {
  ParameterValues p = kDefaultValues;
  float* const values[] = {&p.rt60, &p.furnish, &p.solidWall, &p.reflectWall, &p.predelay, &p.dryWet, &p.distance};
  for (float* x : values) {
    // Out of eight draws, on average one is a multiple of 0.2 including both ends, one lies
    // outside the range at -0.5 or 1.5, and six are spread over 0 to 1.
    switch (v.below(8)) {
      case 0: *x = static_cast<float>(v.below(6)) / 5.0f; break;  // corners and steps
      case 1: *x = v.chance(0.5) ? -0.5f : 1.5f; break;
      default: *x = static_cast<float>(std::fabs(v.unit()));
    }
  }
  return computeBlockSettings(p, rate);
}

// A rate whose accumulator steps every host sample, or every 2nd .. 8th.
float randomRate(Values& v) {
  static const float rates[] = {44100, 48000, 8000, 48001, 88200, 96000, 144000, 176400, 192000,
                                240000, 288000, 336000, 384000, 100000, 130000};
  return rates[v.below(sizeof rates / sizeof rates[0])];
}

// Holds the state and the input that the stage case points into. check() uses one of these for all
// cases of a stage, and makeCase fills it anew each time.
struct Case {
  std::unique_ptr<ReverbState> state = std::make_unique<ReverbState>();
  std::unique_ptr<StageInput> input = std::make_unique<StageInput>();
  StageCase c{};
};

void makeCase(Stage stage, Values& v, Case& k, int32_t lanes) {
  v.chooseProfile();
  randomState(*k.state, v);
  StageInput& in = *k.input;
  // Cells that are not drawn below are then zero and do not carry over from the previous case.
  std::memset(&in, 0, sizeof in);
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t j = 0; j < kMaxHosts + kPad; ++j) {
      in.dry[c][j] = v.value();
      // With the same odds as a special value, the sample is put within a millionth of 1.18e-23,
      // so that it lands on either side of the comparison there.
      if (v.chance(v.special)) in.dry[c][j] = 1.18e-23 * (1.0 + 1e-6 * v.unit());  // the guard's edge
      // The float input is the rounded double input, so both forms of a stage work on the same
      // signal.
      in.in[c][j] = static_cast<float>(in.dry[c][j]);
    }
    for (int32_t k4 = 0; k4 < 4; ++k4)
      for (int32_t j = 0; j < kMaxSteps; ++j) in.fb[c][k4][j] = v.f();
    for (int32_t k4 = 0; k4 < 4; ++k4)
      for (int32_t j = 0; j < kMaxSteps + kPad; ++j) in.taps[c][k4][j] = v.f();
    for (int32_t j = 0; j < kMaxHosts + 1 + kPad; ++j) in.outs[c][j] = v.chance(0.2) ? 0.0f : v.f();
    // One state more than there are host samples, so the loop runs up to and including kMaxHosts.
    for (int32_t j = 0; j <= kMaxHosts; ++j) in.states[c][j] = v.bits() | 1;
  }
  const float rate = randomRate(v);
  k.c.s = randomSettings(v, rate);
  k.c.in = k.input.get();
  k.c.doublePath = v.chance(0.5);
  in.stepSize = k.c.s.subPhaseStep;
  if (kStageInfo[stage].hostRate) {
    // Half the cases draw from short lengths up to 64, where the leftovers of a vector loop weigh
    // most; the others may go up to the full buffer.
    k.c.n = 1 + v.below(v.chance(0.5) ? 64 : kMaxHosts);
    if (stage == kGuard) k.c.n = 1 + v.below(kMaxHosts);
    if (stage == kInterpolationDither) {
      // One cycle of the accumulator per step, of 1 to 8 host samples.
      float p = 0.0f;
      int32_t length = 0;
      // Repeats the accumulation to find how many host samples one internal step takes: a step
      // size of 0.25 gives 4. The limit of 16 ends the loop when the step size is very small.
      do {
        p = p + in.stepSize;
        ++length;
      } while (!(static_cast<double>(p) > 0.9999999) && length < 16);
      // A cycle longer than 8 samples is replaced by the simplest one, a step at each host sample.
      if (length > 8) in.stepSize = 1.0f, length = 1;
      // Keeps the run to 48 internal steps: with a cycle of 4 samples, n is at most 192.
      if (k.c.n > 48 * length) k.c.n = 48 * length;
    }
  } else if (kStageInfo[stage].vectors) {
    // With 8 lanes n is 8, 16, 24 and so on, up to the largest multiple that fits in kMaxSteps.
    k.c.n = lanes * (1 + v.below(kMaxSteps / lanes));  // whole vectors of steps
  } else {
    k.c.n = 1 + v.below(kMaxSteps);
  }
}

template <typename T>
bool sameBits(T a, T b) {
  // A NaN is the one value that differs from itself. All else goes by bits, so 0.0 and -0.0 are
  // told apart, which == would not do.
  if (a != a && b != b) return true;  // NaN, any payload
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T>
std::string shown(T x) {
  char text[96];
  // Nine digits for a float and seventeen for a double identify the value, and the hexadecimal
  // bits make a difference in the last place or in the sign of a zero easy to see.
  if constexpr (sizeof(T) == 4 && !std::is_integral_v<T>) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(x), b);
  } else if constexpr (sizeof(T) == 8) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", x, static_cast<unsigned long long>(b));
  } else {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(x));
  }
  return text;
}

// The first difference of two runs of values (named name[element] at
// index `at`), or "".
template <typename T>
std::string firstDifference(const char* name, int32_t element, const char* at, const T* a,
                            const T* b, int32_t count) {
  // The run in a is reported as the fast one, so the order of the arguments matters. An element
  // below zero leaves out the brackets; otherwise the text reads like "tapL[2] step 7: fast ...,
  // reference ...".
  for (int32_t i = 0; i < count; ++i) {
    if (sameBits(a[i], b[i])) continue;
    std::string where = name;
    if (element >= 0) where += "[" + std::to_string(element) + "]";
    return where + " " + at + " " + std::to_string(i) + ": fast " + shown(a[i]) + ", reference " + shown(b[i]);
  }
  return {};
}

// Compares the whole buffers and not just the first n entries. Both are cleared before the run, so
// a path that writes past its count shows up as well. The left channel is searched completely
// before the right.
std::string outputDifference(const StageOutput& a, const StageOutput& b) {
  const char* const value[2] = {"valueL", "valueR"};
  const char* const dbl[2] = {"doubleL", "doubleR"};
  const char* const state[2] = {"generator L", "generator R"};
  const char* const sum[2] = {"negated sumL", "negated sumR"};
  const char* const tap[2] = {"tapL", "tapR"};
  const char* const fb[2] = {"feedbackL", "feedbackR"};
  for (int32_t c = 0; c < 2; ++c) {
    std::string d;
    if (!(d = firstDifference(value[c], -1, "at", a.values[c], b.values[c], kMaxHosts)).empty()) return d;
    if (!(d = firstDifference(dbl[c], -1, "at", a.doubles[c], b.doubles[c], kMaxHosts)).empty()) return d;
    if (!(d = firstDifference(state[c], -1, "after host sample", a.states[c], b.states[c], kMaxHosts + 1)).empty())
      return d;
    if (!(d = firstDifference(sum[c], -1, "step", a.sums[c], b.sums[c], kMaxSteps)).empty()) return d;
    for (int32_t k = 0; k < 4; ++k) {
      if (!(d = firstDifference(tap[c], k, "step", a.taps[c][k], b.taps[c][k], kMaxSteps)).empty()) return d;
      if (!(d = firstDifference(fb[c], k, "step", a.fb[c][k], b.fb[c][k], kMaxSteps)).empty()) return d;
    }
  }
  return {};
}

// The engine state member by member.
struct Member {
  const char* name;
  size_t offset, count;
  bool integer;
};
#define VR_ARRAY(m) {#m, offsetof(ReverbState, m), sizeof(ReverbState::m) / 4, false}
#define VR_VALUE(m) {#m, offsetof(ReverbState, m), 1, false}
#define VR_INT(m) {#m, offsetof(ReverbState, m), 1, true}
// stateDifference sees just what is listed here, so a member added to ReverbState has to be added
// to this table too or a difference in it goes unnoticed.
const Member kMembers[] = {
    VR_ARRAY(predelayL), VR_ARRAY(predelayR), VR_INT(predelayPos), VR_ARRAY(line1L), VR_ARRAY(line2L),
    VR_ARRAY(line3L), VR_ARRAY(line4L), VR_ARRAY(line5L), VR_ARRAY(line6L), VR_ARRAY(line7L),
    VR_ARRAY(line8L), VR_ARRAY(line9L), VR_ARRAY(line10L), VR_ARRAY(line11L), VR_ARRAY(line12L),
    VR_ARRAY(line13L), VR_ARRAY(line14L), VR_ARRAY(line15L), VR_ARRAY(line16L), VR_ARRAY(line1R),
    VR_ARRAY(line2R), VR_ARRAY(line3R), VR_ARRAY(line4R), VR_ARRAY(line5R), VR_ARRAY(line6R),
    VR_ARRAY(line7R), VR_ARRAY(line8R), VR_ARRAY(line9R), VR_ARRAY(line10R), VR_ARRAY(line11R),
    VR_ARRAY(line12R), VR_ARRAY(line13R), VR_ARRAY(line14R), VR_ARRAY(line15R), VR_ARRAY(line16R),
    VR_INT(pos1), VR_INT(pos2), VR_INT(pos3), VR_INT(pos4), VR_INT(pos5), VR_INT(pos6), VR_INT(pos7),
    VR_INT(pos8), VR_INT(pos9), VR_INT(pos10), VR_INT(pos11), VR_INT(pos12), VR_INT(pos13),
    VR_INT(pos14), VR_INT(pos15), VR_INT(pos16), VR_ARRAY(feedbackL), VR_ARRAY(solidL),
    VR_ARRAY(reflectL), VR_ARRAY(tapL), VR_VALUE(sumL), VR_ARRAY(feedbackR), VR_ARRAY(solidR),
    VR_ARRAY(reflectR), VR_ARRAY(tapR), VR_VALUE(sumR), VR_VALUE(mixL), VR_VALUE(smoothL),
    VR_ARRAY(distanceL), VR_VALUE(mixR), VR_VALUE(smoothR), VR_ARRAY(distanceR), VR_INT(distanceFill),
    VR_VALUE(subPhase), VR_VALUE(lastOutL), VR_VALUE(outL), VR_VALUE(lastOutR), VR_VALUE(outR),
    VR_INT(rngL), VR_INT(rngR)};

std::string stateDifference(const ReverbState& a, const ReverbState& b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  for (const Member& m : kMembers) {
    for (size_t i = 0; i < m.count; ++i) {
      const size_t at = m.offset + 4 * i;
      // Builds the name when a difference has been found, which spares the string work for the
      // many words that match.
      auto where = [&] {
        return std::string("state ") + m.name + (m.count > 1 ? "[" + std::to_string(i) + "]" : "");
      };
      // Compared as integers because some generator states have the bit pattern of a NaN; as
      // floats, two different ones of that kind would pass as equal.
      if (m.integer) {
        uint32_t x, y;
        std::memcpy(&x, pa + at, 4);
        std::memcpy(&y, pb + at, 4);
        if (x != y) return where() + ": fast " + shown(x) + ", reference " + shown(y);
      } else {
        float x, y;
        std::memcpy(&x, pa + at, 4);
        std::memcpy(&y, pb + at, 4);
        if (!sameBits(x, y)) return where() + ": fast " + shown(x) + ", reference " + shown(y);
      }
    }
  }
  return {};
}

struct Options {
  // The number for each stage and path; the whole-block stage runs a quarter of it, 100 by
  // default.
  int32_t cases = 400;
  uint64_t seed = 1;
  bool bench = false;
  std::string stage, path;
};

// An empty filter selects everything; otherwise the name has to match exactly, including its case.
bool selected(const std::string& filter, const char* name) {
  return filter.empty() || filter == name;
}

// Runs the cases of one stage on one path; returns the failure or "".
std::string check(Stage stage, const PathStages& path, const Options& o) {
  // The stage is part of the seed and the path is not. Paths therefore get the same states and
  // inputs for a case number, and choosing a single stage with --stage does not change its cases.
  Values v(o.seed * 1000003u + static_cast<uint64_t>(stage) * 7919u);
  Case k;
  auto fastState = std::make_unique<ReverbState>();
  auto refState = std::make_unique<ReverbState>();
  auto fastOut = std::make_unique<StageOutput>();
  auto refOut = std::make_unique<StageOutput>();
  const int32_t cases = stage == kBlock ? o.cases / 4 : o.cases;
  for (int32_t i = 0; i < cases; ++i) {
    // The lane count affects just the length n of the stages that take whole vectors.
    makeCase(stage, v, k, path.lanes);
    *fastState = *k.state;
    *refState = *k.state;
    std::memset(fastOut.get(), 0, sizeof(StageOutput));
    std::memset(refOut.get(), 0, sizeof(StageOutput));
    {
      // Both runs happen in the same floating-point environment, which ends with this block,
      // before the comparison. With different rounding or subnormal handling the bits could not be
      // expected to match.
      ScopedFloatDefaults defaults;
      path.run[stage](*fastState, k.c, *fastOut);
      kReferenceStages.run[stage](*refState, k.c, *refOut);
    }
    std::string d = outputDifference(*fastOut, *refOut);
    // The state is compared when the outputs agree, so the report names the output first if both
    // differ.
    if (d.empty()) d = stateDifference(*fastState, *refState);
    if (!d.empty()) {
      std::string where = "case " + std::to_string(i) + " (n " + std::to_string(k.c.n);
      if (k.c.doublePath) where += ", double path";
      // With 4 lanes and n = 13, the remainder is 1. The message says so because a difference in
      // those first steps points away from the vector code.
      const int32_t leftover = k.c.n % path.lanes;
      if (stage == kNetwork && leftover != 0)
        where += ", the first " + std::to_string(leftover) + " through the reference stages";
      return where + "): " + d;
    }
  }
  return {};
}

// Whether a stage has a double path form of its own.
bool hasDoubleForm(Stage stage) {
  // The benchmark leaves out the f64 row for the other stages, where it would repeat the float
  // measurement.
  return stage == kMixDistance || stage == kGuard || stage == kInterpolationDither ||
         stage == kNetwork || stage == kBlock;
}

// Nanoseconds per step (or host sample) of a stage on a path at 48 kHz: the
// quickest of several rounds on a case of ordinary values.
double cost(Stage stage, const PathStages& path, bool expensive, bool doublePath) {
  // A fixed seed, so the paths and the reference are timed on the same material.
  Values v(99);
  Case k;
  makeCase(stage, v, k, path.lanes);
  // The state is drawn again without special values and with magnitudes below 2, since subnormals
  // or infinities could change the timing. These lines have to come after makeCase, which picks a
  // profile of its own.
  v.special = 0.0;
  v.lowExponent = -6;
  v.highExponent = 0;
  randomState(*k.state, v);
  k.c.s = computeBlockSettings(vantorelle::measuredSettings(expensive), 48000.0f);
  k.c.doublePath = doublePath;
  // Replaces the random length by a fixed one that is a multiple of 4, 8 and 16, so vector loops
  // of those widths have no remainder.
  k.c.n = kStageInfo[stage].hostRate ? (stage == kInterpolationDither ? 48 : 512) : 48;
  // makeCase took the step size from a random rate; it has to follow the settings for 48 kHz that
  // were just put in.
  k.input->stepSize = k.c.s.subPhaseStep;
  auto out = std::make_unique<StageOutput>();
  ScopedFloatDefaults defaults;
  double best = 1e30;
  for (int32_t round = 0; round < 9; ++round) {
    // Each round starts from the same state, which then moves on through the repeats of that
    // round.
    auto state = std::make_unique<ReverbState>(*k.state);
    int32_t repeats = 0;
    const auto t0 = std::chrono::steady_clock::now();
    double ns = 0.0;
    do {
      path.run[stage](*state, k.c, *out);
      ++repeats;
      // The clock is read after each call and the round goes on for at least 2 ms, so that short
      // stages are repeated often enough to measure.
      ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    } while (ns < 2e6);
    // The minimum is kept because interruptions can only make a round slower. As an example,
    // 2000000 ns over 1000 repeats of 512 samples is about 3.9 ns per sample.
    best = std::min(best, ns / repeats / k.c.n);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bench") {
      o.bench = true;
    } else if (a == "--cases" && i + 1 < argc) {
      o.cases = std::atoi(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      o.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--stage" && i + 1 < argc) {
      o.stage = argv[++i];
    } else if (a == "--path" && i + 1 < argc) {
      o.path = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: check-stages [--cases N] [--seed S] [--stage NAME] [--path NAME] [--bench]\n");
      return 2;
    }
  }
  const std::vector<Path> paths = fastPaths();

  if (o.bench) {
    std::printf("%-42s %10s", "ns per step (host sample), 48 kHz", "reference");
    for (const Path& p : paths) std::printf(" %14s", p.stages->name);
    std::printf("\n");
    for (int32_t s = 0; s < kStageCount; ++s) {
      if (!selected(o.stage, kStageInfo[s].name)) continue;
      const Stage stage = static_cast<Stage>(s);
      // Up to four rows for a stage: default and expensive settings, each in float and, where the
      // stage has one, in double.
      for (bool expensive : {false, true}) {
        for (bool doublePath : {false, true}) {
          if (doublePath && !hasDoubleForm(stage)) continue;
          char label[64];
          std::snprintf(label, sizeof label, "%s, %s%s", kStageInfo[s].name,
                        expensive ? "expensive" : "defaults", doublePath ? ", f64" : "");
          const double ref = cost(stage, kReferenceStages, expensive, doublePath);
          std::printf("%-42s %10.2f", label, ref);
          for (const Path& p : paths) {
            // The dash keeps the columns in line with the heading for a path that is filtered out
            // or cannot run.
            if (!p.runs || !selected(o.path, p.stages->name)) {
              std::printf(" %14s", "-");
              continue;
            }
            const double c = cost(stage, *p.stages, expensive, doublePath);
            // The second figure is the speed-up over the reference: 6.00 ns against 2.00 ns prints
            // 3.0x, and a value below 1 means slower.
            std::printf(" %7.2f %5.1fx", c, ref / c);
          }
          std::printf("\n");
        }
      }
    }
    return 0;
  }

  int32_t passed = 0, failed = 0;
  for (int32_t s = 0; s < kStageCount; ++s) {
    if (!selected(o.stage, kStageInfo[s].name)) continue;
    for (const Path& p : paths) {
      if (!selected(o.path, p.stages->name)) continue;
      // Counts neither as passed nor as failed, so a processor without AVX2 can still finish with
      // success.
      if (!p.runs) {
        std::printf("%-26s %-8s not run: this CPU lacks it\n", kStageInfo[s].name, p.stages->name);
        continue;
      }
      const std::string failure = check(static_cast<Stage>(s), *p.stages, o);
      if (failure.empty()) {
        ++passed;
        std::printf("%-26s %-8s ok\n", kStageInfo[s].name, p.stages->name);
      } else {
        ++failed;
        std::printf("%-26s %-8s FAILED at %s\n", kStageInfo[s].name, p.stages->name, failure.c_str());
      }
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  // At least one check must have passed, so a misspelt --stage or --path, which selects nothing,
  // ends with status 1 and not with a false success.
  return failed == 0 && passed > 0 ? 0 : 1;
}
