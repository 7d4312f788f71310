// The CLAP audio path never allocates, releases or locks. Every heap request
// and every mutex lock of this process passes through the counters
// (tests/realtime); counting happens only while a test arms it, and
// everything a host allocates itself (blocks, event lists, streams) is made
// before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/state_chunk.h"
#include "tests/clap/in_process.h"
#include "tests/realtime/counters.h"

namespace {

using claphost::Block;
using claphost::EventList;

TEST(ClapRealTime, TheCountersSeeAllocationsAndLocks) {
  long counted, locked;
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  {
    Counting counting;
    std::free(std::malloc(10));
    delete new int(3);
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
    counted = allocations;
    locked = locks;
  }
  EXPECT_EQ(counted, 2);
  EXPECT_EQ(locked, 1);
}

// From the first block of a fresh instance: both precisions, in place or
// not, every frame count from 0 up, events of every kind (values that
// clear the reverb included), flush between blocks, a load taken over by the
// audio side, reset, the tail and latency queries, a host told of a new
// tail: no allocation, no release, no lock.
TEST(ClapRealTime, TheAudioPathNeverAllocatesOrLocks) {
  claphost::Host host;
  auto p = vantorelle::clap_testing::create(host);
  ASSERT_TRUE(p && p->activate(192000.0, 1, 4096));
  Block<float> single(4096), singleInPlace(4096, true);
  Block<double> wide(4096), wideInPlace(4096, true);
  for (auto* b : {&single, &singleInPlace})
    for (size_t i = 0; i < 4096; ++i) b->in[0][i] = b->in[1][i] = 0.25f * (i % 3);
  for (auto* b : {&wide, &wideInPlace})
    for (size_t i = 0; i < 4096; ++i) b->in[0][i] = b->in[1][i] = -0.25 * (i % 5);
  EventList none, mixed, poison, flush;
  for (uint32_t i = 0; i < 7; ++i) mixed.add(i * 300, i, 0.1 * i);
  mixed.add(10, 7, 1.0);
  mixed.add(20, 3, 1.0, CLAP_EVENT_PARAM_MOD);
  mixed.add(30, 3, 1.0, CLAP_EVENT_PARAM_VALUE, 2);
  mixed.add(99999, 0, 0.95);
  mixed.add(5, 0, 0.3);
  poison.add(100, 5, NAN);
  poison.add(200, 5, 0.5);
  poison.add(300, 0, INFINITY);
  poison.add(400, 0, 0.65);
  flush.add(0, 6, 0.5);
  unsigned char chunk[vantorelle::kChunkSize];
  vantorelle::encodeChunk(vantorelle::ParameterValues{0.2f, 1.0f, 0.0f, 0.5f, 0.1f, 0.9f, 0.4f}, chunk);
  claphost::InStream stream(std::vector<unsigned char>(chunk, chunk + sizeof chunk), 3);
  const clap_plugin* plugin = p->get();

  long counted, released, locked;
  {
    Counting counting;
    p->startProcessing();
    for (uint32_t frames : {1u, 64u, 4096u, 0u, 333u}) {
      for (const EventList* events : {&none, &mixed, &poison}) {
        p->process(single, frames, *events);
        p->process(singleInPlace, frames, *events);
        p->process(wide, frames, *events);
        p->process(wideInPlace, frames, *events);
      }
      p->flush(flush);
    }
    p->state->load(plugin, stream.get());
    p->process(single, 512, mixed);
    plugin->reset(plugin);
    p->process(wide, 512, none);
    (void)p->tail->get(plugin);
    (void)p->latency->get(plugin);
    counted = allocations;
    released = releases;
    locked = locks;
  }
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(locked, 0);
  EXPECT_GT(host.log.tailChanged, 0) << "the host was told of new tails";
}

}  // namespace
