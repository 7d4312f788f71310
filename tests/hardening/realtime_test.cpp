// The audio path never allocates. Every heap request of this process passes
// through the counters (tests/realtime); counting happens only while a test
// arms it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/state_chunk.h"
#include "formats/lv2/shell.h"
#include "testing/hardening/plugin_host.h"
#include "tests/realtime/counters.h"

namespace vantorelle::hardening {
namespace {

TEST(RealTime, TheCountersSeeEveryKindOfAllocation) {
  long counted;
  {
    Counting counting;
    void* a = std::malloc(10);
    std::free(a);
    delete new int(3);
    std::vector<float> v(100);
    counted = allocations;
  }
  EXPECT_EQ(counted, 3);
}

template <typename Sample>
void processBlocks(const PluginHost& host, std::vector<Sample>& buffer) {
  Sample* l = buffer.data();
  Sample* r = buffer.data() + buffer.size() / 4;
  Sample* outL = buffer.data() + buffer.size() / 2;
  Sample* outR = buffer.data() + 3 * buffer.size() / 4;
  Sample* in[2] = {l, r};
  Sample* out[2] = {outL, outR};
  const auto quarter = static_cast<int32_t>(buffer.size() / 4);
  for (int32_t count : {1, 64, quarter, 0, -5, INT_MIN}) {
    host.process(in, out, count);
    host.process(in, in, count);  // in place
  }
}

// The first block of a fresh object, blocks of both precisions, in place or
// not, empty ones, non-finite input (which ends with the state reset), and
// between blocks parameter changes of every kind and rate requests valid and
// invalid: no allocation and no release.
TEST(RealTime, ProcessingAutomationAndRateChangesNeverAllocate) {
  PluginHost host;
  std::vector<float> single(4 * 4096, 0.25f);
  std::vector<double> wide(4 * 4096, -0.25);
  long counted, released;
  {
    Counting counting;
    processBlocks(host, single);
    for (float rate : {48000.0f, 192000.0f, 0.0f, NAN, -1.0f, INFINITY, 44100.0f}) {
      host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
      for (int32_t index = -1; index <= kNumParameters; ++index)
        for (float value : {0.0f, 1.0f, 0.3f, NAN, -INFINITY, 1e30f}) {
          host.setParameter(index, value);
          (void)host.getParameter(index);
        }
      for (int32_t index = 0; index < kNumParameters; ++index) host.setParameter(index, 0.5f);
      processBlocks(host, single);
      processBlocks(host, wide);
    }
    single[7] = NAN;
    wide[9] = INFINITY;
    processBlocks(host, single);
    processBlocks(host, wide);
    host.dispatch(effStartProcess);
    host.dispatch(effSetBlockSize, 0, 4096);
    host.dispatch(effStopProcess);
    counted = allocations;
    released = releases;
  }
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(released, 0);
}

// The LV2 shell's audio side: port connections, blocks of every size (0
// included, in place or not, non-finite input), controls of every kind
// (unconnected too), and switching off and on, which clears the state.
TEST(RealTime, Lv2RunNeverAllocates) {
  const LV2_Descriptor* d = lv2::descriptor();
  LV2_Handle instance = d->instantiate(d, 48000.0, "/", nullptr);
  ASSERT_NE(instance, nullptr);
  std::vector<float> in(2 * 4096, 0.25f), out(2 * 4096);
  float controls[kNumParameters];
  long counted, released;
  {
    Counting counting;
    for (float value : {0.5f, NAN, INFINITY, -1e30f, 4096.0f, 2.5f}) {
      for (uint32_t port = 0; port < lv2::kNumPorts; ++port)
        d->connect_port(instance, port, nullptr);
      d->run(instance, 512);  // nothing connected
      for (int32_t i = 0; i < kNumParameters; ++i) {
        controls[i] = value;
        d->connect_port(instance, lv2::kFirstControlPort + i, &controls[i]);
      }
      d->activate(instance);
      for (bool inPlace : {false, true}) {
        float* outputs = inPlace ? in.data() : out.data();
        d->connect_port(instance, lv2::kPortInL, in.data());
        d->connect_port(instance, lv2::kPortInR, in.data() + 4096);
        d->connect_port(instance, lv2::kPortOutL, outputs);
        d->connect_port(instance, lv2::kPortOutR, outputs + 4096);
        for (uint32_t count : {1u, 64u, 0u, 4096u}) d->run(instance, count);
      }
      in[5] = NAN;
      d->run(instance, 4096);
      std::fill(in.begin(), in.end(), 0.25f);
      d->deactivate(instance);
    }
    counted = allocations;
    released = releases;
  }
  d->cleanup(instance);
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(released, 0);
}

TEST(RealTime, GetChunkWithNullDestinationAllocatesNothing) {
  PluginHost host;
  long counted;
  {
    Counting counting;
    EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, nullptr), 0);
    counted = allocations;
  }
  EXPECT_EQ(counted, 0);
}

// A host that autosaves for hours: each getChunk may allocate its buffer,
// but releases the one before, and closing the object releases everything
// it ever allocated.
TEST(RealTime, ChunkSavesAndTheWholeLifetimeLeakNothing) {
  long counted, released;
  {
    Counting counting;
    {
      PluginHost host;
      for (int i = 0; i < 1000; ++i) {
        void* data = nullptr;
        ASSERT_EQ(host.dispatch(effGetChunk, i % 2, 0, &data), kChunkSize);
        host.dispatch(effSetChunk, 0, kChunkSize, data);
      }
    }
    counted = allocations;
    released = releases;
  }
  EXPECT_GE(counted, 1000);
  EXPECT_EQ(counted, released);
}

}  // namespace
}  // namespace vantorelle::hardening
