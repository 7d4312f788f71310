// The vector distance chain against the stage-by-stage loop, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/kernel/distance_chain.h"

namespace chain_test = vantorelle::VANTORELLE_KERNEL_NS;

namespace {

constexpr int32_t kMaxWhole = 52;
constexpr int32_t kMaxRun = 48;

// One channel, one step at a time, stage whole - 1 first.
template <typename Value>
void referenceChain(float* cells, int32_t whole, Value* v, int32_t n) {
  for (int32_t t = 0; t < n; ++t) {
    Value x = v[t];
    for (int32_t s = whole - 1; s >= 0; --s) {
      Value y;
      if constexpr (std::is_same_v<Value, float>)
        y = (x + cells[s]) * 0.5f;
      else
        y = (static_cast<double>(cells[s]) + x) * 0.5;
      cells[s] = static_cast<float>(y);
      x = y;
    }
    v[t] = x;
  }
}

// Same bits, or both NaN (payload propagation may differ by instruction).
template <typename T>
bool sameValue(T a, T b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename Value>
struct ChainCase {
  float cells[2][kMaxWhole];
  Value runs[2][kMaxRun];
};

// Runs both the vector chain and the reference over the same case; reports
// the first difference in the runs or the cells.
template <typename Value>
::testing::AssertionResult matchesReference(ChainCase<Value>& vec, ChainCase<Value>& ref,
                                            int32_t whole, int32_t n) {
  chain_test::runDistanceChain<Value>(vec.cells[0], vec.cells[1], whole, vec.runs[0],
                                      vec.runs[1], n);
  for (int c = 0; c < 2; ++c) referenceChain<Value>(ref.cells[c], whole, ref.runs[c], n);
  for (int c = 0; c < 2; ++c) {
    for (int32_t t = 0; t < kMaxRun; ++t)
      if (!sameValue(vec.runs[c][t], ref.runs[c][t]))
        return ::testing::AssertionFailure() << "whole " << whole << " n " << n << " channel "
                                             << c << " step " << t << ": " << vec.runs[c][t]
                                             << " != " << ref.runs[c][t];
    for (int32_t s = 0; s < kMaxWhole; ++s)
      if (!sameValue(vec.cells[c][s], ref.cells[c][s]))
        return ::testing::AssertionFailure() << "whole " << whole << " n " << n << " channel "
                                             << c << " cell " << s << ": " << vec.cells[c][s]
                                             << " != " << ref.cells[c][s];
  }
  return ::testing::AssertionSuccess();
}

template <typename Value>
class DistanceChain : public ::testing::Test {};
using ChainValues = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DistanceChain, ChainValues);

// Every chain length with run lengths around the vector and pass widths,
// three calls in a row on the same cells; steps past n stay untouched.
TYPED_TEST(DistanceChain, MatchesTheStageLoopForEveryLength) {
  using Value = TypeParam;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int32_t whole = 0; whole <= kMaxWhole; ++whole) {
    for (int32_t n : {1, 2, 3, 5, 7, 8, 9, 16, 17, 24, 31, 40, 47, 48}) {
      ChainCase<Value> vec;
      for (auto& row : vec.cells)
        for (float& c : row) c = unit(rng);
      for (int call = 0; call < 3; ++call) {
        for (auto& row : vec.runs)
          for (Value& v : row) v = static_cast<Value>(unit(rng)) * Value(1000);
        // A double run carries more than float precision into the chain.
        if constexpr (std::is_same_v<Value, double>)
          for (auto& row : vec.runs)
            for (Value& v : row) v += static_cast<double>(unit(rng)) * 0x1p-30;
        ChainCase<Value> ref = vec;
        ASSERT_TRUE(matchesReference(vec, ref, whole, n)) << "call " << call;
      }
    }
  }
}

// Values whose rounding, sign or class is easy to get wrong: subnormals,
// zeros of both signs, the extremes, infinities and NaN, in the cells and
// in the runs.
TYPED_TEST(DistanceChain, MatchesTheStageLoopForSpecialValues) {
  using Value = TypeParam;
  using F = std::numeric_limits<float>;
  using V = std::numeric_limits<Value>;
  const std::vector<Value> specials = {
      Value(0.0),         Value(-0.0),        Value(F::denorm_min()), -Value(F::denorm_min()),
      Value(F::min()),    Value(F::min()) * Value(0.75), Value(F::max()), -Value(F::max()),
      V::denorm_min(),    V::max(),           V::infinity(),          -V::infinity(),
      V::quiet_NaN(),     Value(1.0),         Value(-3.0),            Value(1e-40)};
  const std::vector<float> cellSpecials = {0.0f,         -0.0f,         F::denorm_min(),
                                           -F::denorm_min(), F::min(),  F::max(),
                                           -F::max(),    F::infinity(), -F::infinity(),
                                           F::quiet_NaN(), 1.0f,        -1e-39f};
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> pick(0, 1 << 20);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int32_t whole : {1, 3, 4, 5, 8, 9, 13, 20, 26, 27, 51, 52}) {
    for (int32_t n : {1, 8, 13, 48}) {
      for (int variant = 0; variant < 4; ++variant) {
        ChainCase<Value> vec;
        // Variants: specials in the runs only, in the cells only, in both,
        // and sparse specials among ordinary values.
        for (auto& row : vec.cells)
          for (float& c : row)
            c = (variant == 1 || variant == 2 || (variant == 3 && pick(rng) % 5 == 0))
                    ? cellSpecials[pick(rng) % cellSpecials.size()]
                    : unit(rng);
        for (int call = 0; call < 2; ++call) {
          for (auto& row : vec.runs)
            for (Value& v : row)
              v = (variant == 0 || variant == 2 || (variant == 3 && pick(rng) % 5 == 0))
                      ? specials[pick(rng) % specials.size()]
                      : static_cast<Value>(unit(rng));
          ChainCase<Value> ref = vec;
          ASSERT_TRUE(matchesReference(vec, ref, whole, n))
              << "variant " << variant << " call " << call;
        }
      }
    }
  }
}

// A tiny value halved down the chain walks through the subnormals to zero.
TYPED_TEST(DistanceChain, MatchesTheStageLoopWhenDecayingThroughSubnormals) {
  using Value = TypeParam;
  for (int32_t whole : {7, 52}) {
    ChainCase<Value> vec;
    for (auto& row : vec.cells)
      for (float& c : row) c = 0x1p-120f;
    for (int call = 0; call < 8; ++call) {
      for (auto& row : vec.runs)
        for (Value& v : row) v = Value(0);
      ChainCase<Value> ref = vec;
      ASSERT_TRUE(matchesReference(vec, ref, whole, kMaxRun)) << "call " << call;
    }
    EXPECT_EQ(vec.cells[0][0], 0.0f) << "whole " << whole;
  }
}

}  // namespace
