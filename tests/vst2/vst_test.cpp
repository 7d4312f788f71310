// The VST 2.4 base layer: bounded text copies, display formats and the
// base dispatcher's answers, through the effect record as a host calls it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "formats/vst2/audioeffectx.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A buffer filled with a canary byte, to see exactly which bytes were written.
struct Buffer {
  char bytes[32];
  // The canary fills all 32 bytes. The largest limit used here is 24, so its final zero lands at
  // index 24 and a write beyond it still hits canary bytes inside the array.
  Buffer() { std::memset(bytes, '#', sizeof bytes); }
  // The text, zeros up to and including the limit, the canary after it.
  bool holds(const std::string& text, int limit) const {
    for (int i = 0; i < static_cast<int>(sizeof bytes); ++i) {
      // With the text "abc" and limit 8, bytes 0 to 2 must be the letters, 3 to 8 zero and 9 to 31
      // the canary. With limit 0 only byte 0 may change.
      const char want = i < static_cast<int>(text.size()) ? text[i] : i <= limit ? 0 : '#';
      if (bytes[i] != want) return false;
    }
    return true;
  }
};

TEST(BoundedCopy, WritesLimitPlusOneBytes) {
  struct Case {
    const char* src;
    int limit;
    const char* expected;
  };
  // The destination needs limit + 1 bytes: "abcdefghijkl" with limit 8 keeps eight letters and
  // puts the closing zero at index 8. Shorter texts are padded with zeros over the whole range.
  for (const Case& c : {Case{"abc", 8, "abc"}, Case{"", 8, ""}, Case{"abcdefgh", 8, "abcdefgh"},
                        Case{"abcdefghijkl", 8, "abcdefgh"}, Case{"Default", 24, "Default"},
                        Case{"abc", 0, ""}}) {
    Buffer b;
    vst_strncpy(b.bytes, c.src, c.limit);
    EXPECT_TRUE(b.holds(c.expected, c.limit)) << c.src << " limit " << c.limit;
  }
}

TEST(DisplayText, IntegerFormat) {
  struct Case {
    int32_t value;
    int limit;
    const char* text;
  };
  // Positive and negative numbers that are too long end differently. 100000000 has nine digits and
  // becomes "Huge!", while -12345678, also nine characters, is cut to "-1234567". A limit below 8
  // only cuts: 123456 with limit 4 gives "1234".
  for (const Case& c : {Case{0, 8, "0"}, Case{6, 8, "6"}, Case{-4, 8, "-4"}, Case{1194, 8, "1194"},
                        Case{99999999, 8, "99999999"}, Case{100000000, 8, "Huge!"},
                        Case{std::numeric_limits<int32_t>::max(), 8, "Huge!"},
                        Case{-1234567, 8, "-1234567"}, Case{-12345678, 8, "-1234567"},
                        Case{std::numeric_limits<int32_t>::min(), 8, "-2147483"},
                        Case{123456, 4, "1234"}}) {
    Buffer b;
    AudioEffect::int2string(c.value, b.bytes, c.limit);
    EXPECT_TRUE(b.holds(c.text, c.limit)) << c.value << " gave " << b.bytes;
  }
}

TEST(DisplayText, DecimalFormatCutsAndDoesNotRound) {
  struct Case {
    float value;
    const char* text;
  };
  // The expected texts follow the stored float, not the decimal literal. 0.65f lies just below
  // 0.65 and is cut to 0.649999, while 0.1f lies just above 0.1 and gives 0.100000. The whole text
  // is then cut to eight characters, so 12.5 loses its last zero and 1234567 keeps only the point.
  // Negative zero shows no sign.
  for (const Case& c : {
           Case{0.0f, "0.000000"},   Case{0.5f, "0.500000"},   Case{0.65f, "0.649999"},
           Case{0.7f, "0.699999"},   Case{1.0f, "1.000000"},   Case{-0.5f, "-0.50000"},
           Case{0.1f, "0.100000"},   Case{1e-9f, "0.000000"},  Case{-0.0f, "0.000000"},
           Case{9.75f, "9.750000"},  Case{12.5f, "12.50000"},  Case{-3.25f, "-3.25000"},
           Case{1234567.0f, "1234567."}, Case{12345678.0f, "12345678"},
           Case{-9999999.0f, "-9999999"}, Case{-10000000.0f, "Huge!"},
           Case{1e8f, "Huge!"},      Case{kInf, "Huge!"},      Case{-kInf, "Huge!"},
           Case{kNaN, "NaN"},        Case{-kNaN, "NaN"},
       }) {
    Buffer b;
    AudioEffect::float2string(c.value, b.bytes, kVstMaxParamStrLen);
    EXPECT_TRUE(b.holds(c.text, kVstMaxParamStrLen)) << c.value << " gave " << b.bytes;
  }
}

// A plug-in that records what the base layer calls.
class Probe : public AudioEffectX {
 public:
  // No programs and three parameters. The counter behind destroyed belongs to the caller and must
  // outlive the object; null turns the counting off.
  explicit Probe(audioMasterCallback host, int* destroyed = nullptr)
      : AudioEffectX(host, 0, 3), destroyed_(destroyed) {}
  ~Probe() override {
    if (destroyed_) ++*destroyed_;
  }
  void resume() override {
    // The base version still has to run after the count, so that its own work on switching on
    // takes place. The suspend override only counts.
    ++resumes;
    AudioEffectX::resume();
  }
  void suspend() override { ++suspends; }
  int32_t canDo(char* text) override {
    // The text must not be null here, since a std::string cannot be assigned from a null pointer.
    // A null request therefore has to be answered before it reaches this override.
    asked = text;
    return canDoAnswer;
  }
  void setParameter(int32_t, float) override {
    if (throwing) throw std::runtime_error("setParameter");
  }
  float getParameter(int32_t) override {
    if (throwing) throw std::runtime_error("getParameter");
    return 0.25f;
  }
  void getParameterName(int32_t, char*) override { throw std::bad_alloc(); }
  // An int is not derived from std::exception, so a handler for that type alone would let this one
  // through. Together with the bad_alloc above and the runtime_error of the parameter calls, three
  // kinds of exception are covered.
  void processReplacing(float**, float**, int32_t) override { throw 42; }

  int resumes = 0, suspends = 0;
  int32_t canDoAnswer = -1;
  std::string asked;
  bool throwing = false;

 private:
  int* destroyed_;
};

// Shared by all tests through the host callback, so a test that reads it must reset it first.
int wantMidiRequests = 0;
intptr_t VSTCALLBACK recordingHost(AEffect*, int32_t opcode, int32_t, intptr_t value, void*,
                                   float) {
  if (opcode == audioMasterWantMidi && value == 1) ++wantMidiRequests;
  return opcode == audioMasterVersion ? 2400 : 0;
}

intptr_t call(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0,
              void* ptr = nullptr, float opt = 0.0f) {
  return e->dispatcher(e, opcode, index, value, ptr, opt);
}

TEST(BaseDispatcher, SampleRateKeepsTheLastValidRate) {
  Probe p(recordingHost);
  AEffect* e = p.getAeffect();
  EXPECT_EQ(p.getSampleRate(), 44100.0f);
  struct Case {
    float request;
    float after;
  };
  const float denormal = std::numeric_limits<float>::denorm_min();
  // The cases run in order on one object: the first sets 48000, and each bad request after it must
  // leave that rate alone. There is no lower bound on a valid rate, as even the smallest denormal
  // is taken.
  for (const Case& c : {Case{48000.0f, 48000.0f}, Case{kNaN, 48000.0f}, Case{0.0f, 48000.0f},
                        Case{-0.0f, 48000.0f}, Case{-44100.0f, 48000.0f}, Case{kInf, 48000.0f},
                        Case{-kInf, 48000.0f}, Case{22050.5f, 22050.5f}, Case{denormal, denormal}}) {
    EXPECT_EQ(call(e, effSetSampleRate, 0, 0, nullptr, c.request), 0);
    EXPECT_EQ(p.getSampleRate(), c.after) << "after a request for " << c.request;
  }
}

TEST(BaseDispatcher, FixedAnswers) {
  Probe p(recordingHost);
  AEffect* e = p.getAeffect();
  EXPECT_EQ(call(e, effGetVstVersion), 2400);
  EXPECT_EQ(call(e, effGetTailSize), 0);
  // The object has three parameters, so 3, -1 and 1000 name none; the answer is 1 for them as
  // well.
  for (int32_t index : {0, 2, 3, -1, 1000}) EXPECT_EQ(call(e, effCanBeAutomated, index), 1);
  EXPECT_EQ(call(e, effSetProgram, 0, 5), 0);
  EXPECT_EQ(call(e, effGetProgram), 0);
  // Requests with a buffer but no pointer do nothing.
  EXPECT_EQ(call(e, effGetEffectName), 0);
  EXPECT_EQ(call(e, effGetChunk), 0);
  EXPECT_EQ(call(e, effCanDo), -1);  // a null text names no capability: no, never 0
  EXPECT_EQ(call(e, effGetProgramName), 0);
}

TEST(BaseDispatcher, SwitchingOnAsksForMidiOnlyOnYes) {
  for (int32_t answer : {1, 0, -1}) {
    Probe p(recordingHost);
    p.canDoAnswer = answer;
    wantMidiRequests = 0;
    call(p.getAeffect(), effMainsChanged, 0, 1);
    EXPECT_EQ(p.resumes, 1);
    EXPECT_EQ(p.asked, "receiveVstMidiEvent");
    // Only the answer 1 leads to a request. 0 and -1 both count as no.
    EXPECT_EQ(wantMidiRequests, answer == 1 ? 1 : 0) << "canDo answer " << answer;
    call(p.getAeffect(), effMainsChanged, 0, 0);
    EXPECT_EQ(p.suspends, 1);
  }
}

TEST(BaseDispatcher, CloseDestroysTheObject) {
  int destroyed = 0;
  // The object must come from new, because closing deletes it. An object on the stack would be
  // destroyed a second time at the end of its scope.
  Probe* p = new Probe(recordingHost, &destroyed);
  EXPECT_EQ(call(p->getAeffect(), effClose), 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(EffectRecord, ConstructionAndFlags) {
  Probe p(recordingHost);
  const AEffect* e = p.getAeffect();
  EXPECT_EQ(e->magic, fourCharCode('V', 's', 't', 'P'));
  EXPECT_EQ(e->numPrograms, 0);
  EXPECT_EQ(e->numParams, 3);
  // The record holds the address of the AudioEffect base, hence the cast before the comparison.
  EXPECT_EQ(e->object, static_cast<AudioEffect*>(&p));
  EXPECT_EQ(e->ioRatio, 1.0f);
  EXPECT_EQ(e->flags, 0);
  p.canProcessReplacing(true);
  p.programsAreChunks(true);
  p.canDoubleReplacing(true);
  EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing);
  // Taking one flag back must leave the other two set.
  p.programsAreChunks(false);
  EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsCanDoubleReplacing);
  // The first character goes into the highest byte: 'v' is 0x76, 'n' 0x6e, 't' 0x74 and 'r' 0x72.
  EXPECT_EQ(fourCharCode('v', 'n', 't', 'r'), 0x766e7472);
}

TEST(EffectRecord, NoExceptionCrossesTheRecord) {
  Probe p(recordingHost);
  p.throwing = true;
  AEffect* e = p.getAeffect();
  char name[16] = "untouched";
  EXPECT_EQ(call(e, effGetParamName, 0, 0, name), 0);
  EXPECT_NO_THROW(e->setParameter(e, 0, 0.5f));
  // 0 stands in for the value when the call throws; without the exception the probe would return
  // 0.25.
  EXPECT_EQ(e->getParameter(e, 0), 0.0f);
  float sample = 0.0f;
  float* channels[2] = {&sample, &sample};
  EXPECT_NO_THROW(e->processReplacing(e, channels, channels, 1));
}

}  // namespace
