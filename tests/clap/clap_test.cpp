// The CLAP shell at the level the binary checks cannot reach: its output
// against the engine driven directly (events inside blocks, reset, loads
// while active), and its texts and state against the VST build's object.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/seeds.h"
#include "core/state_chunk.h"
#include "core/tail_length.h"
#include "engine/reverb.h"
#include "formats/vst2/vantorelle.h"
#include "tests/clap/in_process.h"

using namespace vantorelle;
using claphost::Block;
using claphost::EventList;
using claphost::Host;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The engine with the seeds a plug-in created after srand(seed) draws.
std::unique_ptr<Reverb> referenceEngine(unsigned seed) {
  // Reseeding directly before the draw makes the result depend on the seed alone; another rand
  // call in between would shift both generator seeds.
  std::srand(seed);
  const GeneratorSeeds s = drawSeeds();
  return std::make_unique<Reverb>(s.left, s.right);
}

template <typename Sample>
void fill(Block<Sample>& b, uint32_t frames, uint32_t start) {
  // The left channel is a steady sine, the right a cosine let through at each seventh frame only.
  // The phase runs on through start, but the gate counts from the block's first frame: with 512
  // frames, frame 511 (7 * 73) and frame 0 of the next block both pass.
  for (uint32_t i = 0; i < frames; ++i) {
    b.in[0][i] = static_cast<Sample>(0.5 * std::sin(0.031 * (start + i)));
    b.in[1][i] = static_cast<Sample>(0.4 * std::cos(0.017 * (start + i)) * (i % 7 == 0));
  }
}

template <typename Sample>
void engineBlock(Reverb& r, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                 int32_t n, const ParameterValues& p, float rate) {
  // The branch not taken is discarded at compile time; as a plain if it would have to compile with
  // the wrong pointer type.
  if constexpr (sizeof(Sample) == sizeof(float))
    r.processReplacing(inL, inR, outL, outR, n, p, rate);
  else
    r.processDoubleReplacing(inL, inR, outL, outR, n, p, rate);
}

bool sameSample(double a, double b) {
  // Compares bits, so -0.0 and 0.0 differ, while two NaNs match whatever their payload. Float
  // samples widen to double exactly, so the check is just as strict for them.
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// One change the reference applies: at frame `at` of block `block`.
struct Change {
  int block;
  // May equal the block length: the change then comes after the last frame and is first heard in
  // the next block.
  uint32_t at;
  int32_t index;
  float value;
};

// Pairs what the host sends with what should come of it. The lists need not match one to one:
// ignored events have no entry in expected, and late or unordered ones appear there at the frame
// where they take effect.
struct EventCase {
  const char* what;
  // Events as the host sends them, per block: time, id, value, type, space, size.
  struct Event {
    int block;
    uint32_t time;
    clap_id id;
    double value;
    uint16_t type = CLAP_EVENT_PARAM_VALUE;
    uint16_t space = CLAP_CORE_EVENT_SPACE_ID;
    uint32_t size = sizeof(clap_event_param_value);
  };
  std::vector<Event> events;
  // Within a block the frames must not decrease, because the reference renders forward only and
  // cannot go back to an earlier frame.
  std::vector<Change> expected;  // where each takes effect
};

// The numeric ids in the events are the indices that expected names, such as 5 for kParamDryWet.
// Times assume blocks of 512 frames, so 511 is the last frame and 512 the end. The 1e300 in the
// last case exceeds the float range and is expected as infinity.
const std::vector<EventCase>& eventCases() {
  static const std::vector<EventCase> cases = {
      {"one change inside the block",
       {{0, 200, 5, 1.0}},
       {{0, 200, kParamDryWet, 1.0f}}},
      {"changes at the first and last frame, two at once, every parameter",
       {{0, 0, 0, 0.05}, {0, 100, 1, 1.0}, {0, 100, 2, 0.0}, {0, 300, 3, 0.1}, {0, 300, 4, 0.0},
        {1, 1, 6, 0.9}, {1, 511, 5, 0.2}},
       {{0, 0, kParamRT60, 0.05f}, {0, 100, kParamFurnish, 1.0f}, {0, 100, kParamSolidWall, 0.0f},
        {0, 300, kParamReflectWall, 0.1f}, {0, 300, kParamPredelay, 0.0f},
        {1, 1, kParamDistance, 0.9f}, {1, 511, kParamDryWet, 0.2f}}},
      {"the same parameter twice at one frame: the later wins",
       {{0, 50, 6, 0.5}, {0, 50, 6, 0.25}},
       {{0, 50, kParamDistance, 0.5f}, {0, 50, kParamDistance, 0.25f}}},
      {"past the block: at its end",
       {{0, 100000, 5, 1.0}, {1, 512, 6, 0.7}},
       {{0, 512, kParamDryWet, 1.0f}, {1, 512, kParamDistance, 0.7f}}},
      {"out of order: a change timed before an earlier one applies at the earlier one's frame",
       {{0, 300, 5, 0.9}, {0, 100, 6, 0.6}, {0, 400, 0, 0.95}},
       {{0, 300, kParamDryWet, 0.9f}, {0, 300, kParamDistance, 0.6f}, {0, 400, kParamRT60, 0.95f}}},
      {"other types, spaces, ids and short events are ignored",
       {{0, 10, 5, 1.0, CLAP_EVENT_PARAM_MOD},
        {0, 20, 5, 1.0, CLAP_EVENT_PARAM_GESTURE_BEGIN},
        {0, 30, 5, 1.0, CLAP_EVENT_PARAM_VALUE, 1},
        {0, 40, 5, 1.0, CLAP_EVENT_PARAM_VALUE, CLAP_CORE_EVENT_SPACE_ID, sizeof(clap_event_header)},
        {0, 50, 7, 1.0},
        {0, 60, CLAP_INVALID_ID, 1.0},
        {0, 70, 5, 1.0, CLAP_EVENT_MIDI},
        {0, 250, 6, 0.3}},
       {{0, 250, kParamDistance, 0.3f}}},
      {"values outside 0..1 and non-finite ones reach the engine unchanged",
       {{0, 64, 0, 1.5}, {0, 128, 4, 1.2}, {0, 192, 6, -0.4}, {1, 100, 5, kNan}, {1, 200, 5, 0.5},
        {1, 300, 6, kInf}, {1, 301, 6, 0.0}, {2, 5, 1, 1e300}},
       {{0, 64, kParamRT60, 1.5f}, {0, 128, kParamPredelay, 1.2f}, {0, 192, kParamDistance, -0.4f},
        {1, 100, kParamDryWet, kNan}, {1, 200, kParamDryWet, 0.5f}, {1, 300, kParamDistance, kInf},
        {1, 301, kParamDistance, 0.0f}, {2, 5, kParamFurnish, kInf}}},
  };
  return cases;
}

// Blocks with events, against the engine given the same changes between
// separate calls at the same frames.
template <typename Sample>
void expectEventsMatchSplitBlocks(bool inPlace) {
  const uint32_t frames = 512;
  const int blocks = 4;
  for (const EventCase& c : eventCases()) {
    Host host;
    auto plugin = clap_testing::create(host, 11);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000.0, 1, frames));
    ASSERT_TRUE(plugin->startProcessing());
    auto engine = referenceEngine(11);
    ParameterValues values = kDefaultValues;
    std::vector<Sample> inL(frames), inR(frames), refL(frames), refR(frames);
    for (int b = 0; b < blocks; ++b) {
      Block<Sample> block(frames, inPlace);
      fill(block, frames, b * frames);
      std::copy(block.in[0], block.in[0] + frames, inL.begin());
      std::copy(block.in[1], block.in[1] + frames, inR.begin());
      EventList events;
      for (const auto& e : c.events)
        if (e.block == b) events.add(e.time, e.id, e.value, e.type, e.space, e.size);
      ASSERT_EQ(plugin->process(block, frames, events), CLAP_PROCESS_CONTINUE) << c.what;

      uint32_t done = 0;
      for (const Change& change : c.expected) {
        if (change.block != b) continue;
        if (change.at > done) {
          engineBlock(*engine, &inL[done], &inR[done], &refL[done], &refR[done],
                      static_cast<int32_t>(change.at - done), values, 48000.0f);
          done = change.at;
        }
        setParameterValue(values, change.index, change.value);
      }
      engineBlock(*engine, &inL[done], &inR[done], &refL[done], &refR[done],
                  static_cast<int32_t>(frames - done), values, 48000.0f);
      for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(sameSample(block.out[0][i], refL[i]) && sameSample(block.out[1][i], refR[i]))
            << c.what << ": block " << b << " frame " << i;
      }
    }
    for (int32_t i = 0; i < kNumParameters; ++i)
      EXPECT_TRUE(sameSample(plugin->value(static_cast<clap_id>(i)), parameterValue(values, i)))
          << c.what << ": value of " << i;
  }
}

TEST(ClapEvents, ApplyAtTheirFrameLikeSeparateBlocksSingle) { expectEventsMatchSplitBlocks<float>(false); }
TEST(ClapEvents, ApplyAtTheirFrameLikeSeparateBlocksDouble) { expectEventsMatchSplitBlocks<double>(false); }
// The reference still uses separate buffers, so equal output shows that sharing input and output
// memory makes no difference.
TEST(ClapEvents, ApplyAtTheirFrameLikeSeparateBlocksInPlace) {
  expectEventsMatchSplitBlocks<float>(true);
  expectEventsMatchSplitBlocks<double>(true);
}

// Runs blocks of noise-like input with changing values on a plug-in and
// returns the last block's left output.
std::vector<float> playSome(claphost::Instance& p, int blocks, uint32_t start = 0) {
  std::vector<float> last;
  for (int b = 0; b < blocks; ++b) {
    Block<float> block(256);
    fill(block, 256, start + 256 * b);
    EventList events;
    // Cycles through the parameters while frame and value move on. At b = 8 the event sets
    // parameter 1 at frame 136 to 0.1 + 0.13 * 8 = 1.14, so runs this long also send values above
    // 1.
    events.add(17 * b % 256, b % 7, 0.1 + 0.13 * b);
    p.process(block, 256, events);
    // Replaced on each pass, so only the last block survives; with 0 blocks the result is empty.
    last.assign(block.out[0], block.out[0] + 256);
  }
  return last;
}

TEST(ClapLifecycle, ResetReturnsToTheStateAtCreationAndKeepsTheParameters) {
  Host host;
  auto used = clap_testing::create(host, 5);
  auto fresh = clap_testing::create(host, 5);
  for (auto* p : {used.get(), fresh.get()}) {
    ASSERT_TRUE(p->activate(96000.0, 1, 256));
    ASSERT_TRUE(p->startProcessing());
  }
  // Nine blocks reach each of the seven parameters at least once and leave a tail and moved
  // generators for reset to undo.
  playSome(*used, 9);
  used->get()->reset(used->get());
  // The fresh instance takes the used one's values, then both run alike.
  EventList values;
  for (clap_id i = 0; i < 7; ++i) values.add(0, i, used->value(i));
  // A flush carries the values over without processing audio, so the fresh engine is still as
  // created when the comparison starts.
  fresh->flush(values);
  for (clap_id i = 0; i < 7; ++i) EXPECT_EQ(fresh->value(i), used->value(i));
  EXPECT_EQ(playSome(*used, 3, 5000), playSome(*fresh, 3, 5000));
}

// The VST build keeps its tail when switched off and on or given a new
// rate; so does this one across deactivate and activate.
TEST(ClapLifecycle, ReactivationKeepsTheTail) {
  Host host;
  auto p = clap_testing::create(host, 3);
  auto engine = referenceEngine(3);
  const ParameterValues values = kDefaultValues;
  std::vector<float> l(256), r(256);
  float rate = 44100.0f;
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(p->activate(rate, 1, 256));
    ASSERT_TRUE(p->startProcessing());
    Block<float> block(256);
    fill(block, 256, 256 * round);
    p->process(block, 256, EventList());
    engine->processReplacing(block.in[0], block.in[1], l.data(), r.data(), 256, values, rate);
    EXPECT_EQ(std::vector<float>(block.out[0], block.out[0] + 256), l) << "round " << round;
    EXPECT_EQ(std::vector<float>(block.out[1], block.out[1] + 256), r) << "round " << round;
    p->deactivate();
    rate = round % 2 ? 44100.0f : 96000.0f;
  }
}

// A load while active takes effect at the start of the next block, before
// that block's events.
TEST(ClapState, LoadWhileActiveTakesEffectAtTheNextBlock) {
  Host host;
  auto p = clap_testing::create(host, 8);
  ASSERT_TRUE(p->activate(48000.0, 1, 256));
  ASSERT_TRUE(p->startProcessing());
  auto engine = referenceEngine(8);
  ParameterValues values = kDefaultValues;
  std::vector<float> l(256), r(256);
  const ParameterValues loaded{0.2f, 1.0f, 0.0f, 0.5f, 0.1f, 0.9f, 0.4f};
  unsigned char chunk[kChunkSize];
  encodeChunk(loaded, chunk);
  for (int b = 0; b < 3; ++b) {
    Block<float> block(256);
    fill(block, 256, 256 * b);
    EventList events;
    if (b == 1) {
      ASSERT_TRUE(p->load(std::vector<unsigned char>(chunk, chunk + kChunkSize), 3));
      EXPECT_EQ(p->value(kParamDryWet), 0.9f) << "the loaded value is in effect at once";
      events.add(100, kParamDistance, 0.0);
    }
    p->process(block, 256, events);
    if (b == 1) {
      values = loaded;
      engine->processReplacing(block.in[0], block.in[1], l.data(), r.data(), 100, values, 48000.0f);
      values.distance = 0.0f;
      engine->processReplacing(block.in[0] + 100, block.in[1] + 100, l.data() + 100, r.data() + 100,
                               156, values, 48000.0f);
    } else {
      engine->processReplacing(block.in[0], block.in[1], l.data(), r.data(), 256, values, 48000.0f);
    }
    EXPECT_EQ(std::vector<float>(block.out[0], block.out[0] + 256), l) << "block " << b;
    EXPECT_EQ(std::vector<float>(block.out[1], block.out[1] + 256), r) << "block " << b;
  }
}

intptr_t VSTCALLBACK vstHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  // Answers the version query with VST 2.4 and everything else with 0.
  return opcode == audioMasterVersion ? 2400 : 0;
}

struct VstCloser {
  void operator()(Vantorelle* p) const {
    p->getAeffect()->dispatcher(p->getAeffect(), effClose, 0, 0, nullptr, 0.0f);
  }
};
using VstPlugin = std::unique_ptr<Vantorelle, VstCloser>;

VstPlugin createVst() { return VstPlugin(createEffectInstance(vstHost)); }

// Every value a host may show, in the VST build's display and through
// value_to_text: the same text.
TEST(ClapParameters, TextsAreTheVstDisplays) {
  Host host;
  auto p = clap_testing::create(host);
  VstPlugin vst = createVst();
  std::vector<float> values = {kNan, kInf, -kInf, -0.0f, 1.5f, -0.5f, 1e10f, -1e10f, 1e-40f,
                               1234567.0f, 12345678.0f, 0.99999994f};
  // Multiples of 1/4096 are exact in float. With the 12 special values this gives 4109 per
  // parameter.
  for (int k = 0; k <= 4096; ++k) values.push_back(static_cast<float>(k) / 4096.0f);
  for (int32_t i = 0; i < kNumParameters; ++i)
    for (float v : values) {
      char display[kVstMaxParamStrLen + 1];
      // The VST display formats the stored value, so it must be set first; value_to_text gets the
      // value as an argument and needs no such step.
      vst->setParameter(i, v);
      vst->getParameterDisplay(i, display);
      ASSERT_EQ(p->text(static_cast<clap_id>(i), v), display) << "parameter " << i << " at " << v;
    }
}

// The state is the VST chunk, byte for byte, both ways; loading clamps as
// setChunk does.
TEST(ClapState, IsTheVstChunkBothWays) {
  // The rows are values within range, values beyond both ends, and extremes such as NaN, infinity
  // and a denormal.
  const float cases[][7] = {
      {0.65f, 0.75f, 0.75f, 0.75f, 0.54f, 0.5f, 0.0f},
      {-0.25f, 2.0f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f},
      {kNan, -0.0f, 1e30f, -1e30f, 1e-40f, 0.99999994f, kInf},
  };
  for (const auto& c : cases) {
    unsigned char chunk[kChunkSize];
    // Writes the floats' own bytes without encodeChunk, which would not show a fault shared by
    // encoder and decoder. This gives the chunk's little-endian layout on a little-endian machine.
    for (int32_t i = 0; i < kNumParameters; ++i) std::memcpy(chunk + 4 * i, &c[i], 4);
    const std::vector<unsigned char> bytes(chunk, chunk + kChunkSize);

    Host host;
    auto p = clap_testing::create(host);
    VstPlugin vst = createVst();
    // Both sides load the same bytes, so the saved states must agree on the clamping too: -0.25
    // becomes 0 and 2 becomes 1.
    ASSERT_TRUE(p->load(bytes, 5));
    vst->setChunk(chunk, kChunkSize, false);
    std::vector<unsigned char> saved;
    ASSERT_TRUE(p->save(saved, 3));
    void* vstChunk = nullptr;
    ASSERT_EQ(vst->getChunk(&vstChunk, false), kChunkSize);
    EXPECT_EQ(saved, std::vector<unsigned char>(static_cast<unsigned char*>(vstChunk),
                                                static_cast<unsigned char*>(vstChunk) + kChunkSize));

    // Saved as set (unclamped) on both sides.
    EventList events;
    // A new VST object is enough here; the CLAP one is reused because the seven events replace all
    // the values it loaded.
    VstPlugin vst2 = createVst();
    for (int32_t i = 0; i < kNumParameters; ++i) {
      events.add(0, static_cast<clap_id>(i), c[i]);
      vst2->setParameter(i, c[i]);
    }
    p->flush(events);
    ASSERT_TRUE(p->save(saved, 28));
    // From here vstChunk points into the buffer of vst2, which owns it.
    ASSERT_EQ(vst2->getChunk(&vstChunk, false), kChunkSize);
    EXPECT_EQ(saved, std::vector<unsigned char>(static_cast<unsigned char*>(vstChunk),
                                                static_cast<unsigned char*>(vstChunk) + kChunkSize));
  }
}

// The tail follows the values and the rate. The audio side never works it
// out: a change there asks for a main-thread callback, which does, and a
// host that offers the tail extension hears of it once, at the next block.
// Until then tail() answers the length the main thread last worked out.
TEST(ClapTail, FollowsTheValuesAndTellsTheHost) {
  Host host;
  auto p = clap_testing::create(host);
  ASSERT_TRUE(p->activate(96000.0, 1, 64));
  ASSERT_TRUE(p->startProcessing());
  Block<float> block(64);
  p->process(block, 64, EventList());
  EXPECT_EQ(host.log.tailChanged, 1) << "a new rate changes the length in samples";
  ParameterValues values = kDefaultValues;
  EXPECT_EQ(p->tail->get(p->get()), tailLengthSamples(values, 96000.0));

  EventList same, rt60, dryWet;
  same.add(0, kParamRT60, 0.65f);
  rt60.add(10, kParamRT60, 0.95);
  dryWet.add(20, kParamDryWet, 0.25);
  p->process(block, 64, same);
  EXPECT_EQ(host.log.callbackRequests, 0) << "nothing changed";
  p->process(block, 64, rt60);
  p->process(block, 64, dryWet);
  EXPECT_EQ(host.log.callbackRequests, 1) << "one request until it is answered";
  EXPECT_EQ(host.log.tailChanged, 1) << "not worked out on the audio thread";
  EXPECT_EQ(p->tail->get(p->get()), tailLengthSamples(kDefaultValues, 96000.0))
      << "the length the main thread keeps";
  p->get()->on_main_thread(p->get());
  p->process(block, 64, EventList());
  EXPECT_EQ(host.log.tailChanged, 2);
  values.rt60 = 0.95f;
  values.dryWet = 0.25f;
  EXPECT_EQ(p->tail->get(p->get()), tailLengthSamples(values, 96000.0));
  p->process(block, 64, EventList());
  EXPECT_EQ(host.log.tailChanged, 2) << "told once";

  // A load: worked out at once on the main thread.
  unsigned char chunk[kChunkSize];
  encodeChunk(kDefaultValues, chunk);
  ASSERT_TRUE(p->load(std::vector<unsigned char>(chunk, chunk + kChunkSize), 7));
  p->process(block, 64, EventList());
  EXPECT_EQ(host.log.tailChanged, 3);
  EXPECT_EQ(host.log.callbackRequests, 1);
}

// A host without the tail extension may still ask for the tail: the length
// is kept current all the same, through the callback or, while inactive,
// by the flush on the main thread.
TEST(ClapTail, KeptCurrentForAHostWithoutTheExtension) {
  Host host(false);
  auto p = clap_testing::create(host);
  ParameterValues values = kDefaultValues;
  EventList rt60;
  rt60.add(0, kParamRT60, 0.95);
  p->flush(rt60);
  values.rt60 = 0.95f;
  EXPECT_EQ(p->tail->get(p->get()), tailLengthSamples(values, 44100.0));
  ASSERT_TRUE(p->activate(48000.0, 1, 64));
  EXPECT_EQ(p->tail->get(p->get()), tailLengthSamples(values, 48000.0));
  ASSERT_TRUE(p->startProcessing());
  Block<float> block(64);
  EventList dryWet;
  dryWet.add(5, kParamDryWet, 0.25);
  p->process(block, 64, dryWet);
  EXPECT_EQ(host.log.callbackRequests, 1);
  p->get()->on_main_thread(p->get());
  values.dryWet = 0.25f;
  EXPECT_EQ(p->tail->get(p->get()), tailLengthSamples(values, 48000.0));
  EXPECT_EQ(host.log.tailChanged, 0);
}

}  // namespace
