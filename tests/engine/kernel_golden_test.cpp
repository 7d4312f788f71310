// Every golden scenario through the engine with each kernel path forced.
#include <gtest/gtest.h>

#include <string>

#include "engine/cpu_features.h"
#include "engine/kernel.h"
#include "tests/engine/kernel_paths.h"
#include "testing/scenario/engine_runner.h"

namespace {

using vantorelle::KernelPath;
using namespace vantorelle::scenario;

// Repeats the golden comparison for each pair of available kernel path and scenario name. A test
// forces its path, runs the scenario with the seeds from the expected output, and switches back to
// the preferred path before it judges the result. On x86 a separate test compares the engine's
// AVX2 detection with the compiler run-time's.
class KernelGolden : public testing::TestWithParam<std::tuple<KernelPath, const char*>> {};

TEST_P(KernelGolden, MatchesExpectedOutputBitForBit) {
  const KernelPath path = std::get<0>(GetParam());
  if (!vantorelle::kernelPathAvailable(path)) GTEST_SKIP() << "CPU lacks this kernel path";
  vantorelle::forceKernelPath(path);
  const std::string base = std::string(VANTORELLE_GOLDEN_DIR) + "/" + std::get<1>(GetParam());
  const auto expected = readOutput(base + ".out");
  const auto actual = runOnEngine(parseFile(base + ".scn"), expected.seedL, expected.seedR);
  // This comes before the assertions because a failing ASSERT returns from the test at once and
  // would leave the forced path in place for whatever runs next.
  vantorelle::forceKernelPath(vantorelle::preferredKernelPath());
  ASSERT_EQ(actual.samples.size(), expected.samples.size());
  const int64_t at = firstDifference(actual.samples, expected.samples);
  EXPECT_EQ(at, -1) << "frame " << at / 2 << (at % 2 ? " right" : " left");
}

INSTANTIATE_TEST_SUITE_P(
    All, KernelGolden,
    testing::Combine(testing::ValuesIn(vantorelle::availableKernelPaths()),
                     testing::Values("g01-defaults-44k", "g02-double-96k", "g03-diffusers-impulse",
                                     "g04-automation", "g05-walls-distance",
                                     "g06-chunk-and-ranges", "g07-mends")),
    [](const auto& info) {
      // Test names must be unique within the suite, and a scenario occurs once per path, so the
      // name needs both parts.
      std::string name = std::string(vantorelle::kernelPathName(std::get<0>(info.param))) + "_" +
                         std::get<1>(info.param);
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// The build's own cpuid reading agrees with the compiler run-time's.
TEST(CpuFeatures, Avx2AsTheCompilerRuntimeSeesIt) {
  __builtin_cpu_init();
  // The builtin returns some nonzero int when the feature is present, so it is reduced to a bool
  // before the comparison.
  EXPECT_EQ(vantorelle::cpuRunsAvx2(), __builtin_cpu_supports("avx2") != 0);
}
#endif
