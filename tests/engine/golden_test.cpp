// Every golden scenario through the engine, with the generator seeds from
// its expected output: each sample must match bit for bit (NaN matches NaN).
#include <gtest/gtest.h>

#include <string>

#include "testing/scenario/engine_runner.h"

namespace {

using vantorelle::scenario::firstDifference;
using vantorelle::scenario::parseFile;
using vantorelle::scenario::readOutput;
using vantorelle::scenario::runOnEngine;

// Reads a scenario's expected output first, because that file carries the two generator seeds the
// engine must start from. The parsed scenario then runs with those seeds, and the two sample lists
// are compared by size before they are searched for the first difference. Each name in the value
// list serves twice: as the stem of a .scn and .out pair and, cleaned up, as part of the test
// name.
class GoldenScenario : public testing::TestWithParam<const char*> {};

TEST_P(GoldenScenario, MatchesExpectedOutputBitForBit) {
  const std::string base = std::string(VANTORELLE_GOLDEN_DIR) + "/" + GetParam();
  const auto expected = readOutput(base + ".out");
  const auto actual = runOnEngine(parseFile(base + ".scn"), expected.seedL, expected.seedR);
  ASSERT_EQ(actual.samples.size(), expected.samples.size());
  const int64_t at = firstDifference(actual.samples, expected.samples);
  // The index counts interleaved channels, so 7 is reported as frame 3, right. The message
  // operands are evaluated only on failure, so an index of -1 is not used to read a sample.
  EXPECT_EQ(at, -1) << "frame " << at / 2 << (at % 2 ? " right" : " left") << ": got "
                    << actual.samples[at] << ", expected " << expected.samples[at];
}

INSTANTIATE_TEST_SUITE_P(All, GoldenScenario,
                         testing::Values("g01-defaults-44k", "g02-double-96k",
                                         "g03-diffusers-impulse", "g04-automation",
                                         "g05-walls-distance", "g06-chunk-and-ranges",
                                         "g07-mends"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names.
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
