// web-reference SCENARIO OUTPUT SEED_L SEED_R [FRAMES]
// The output that the web build must give for a scenario, computed by this
// build's engine: the first FRAMES frames (all by default) processed as Web
// Audio does, one engine block per 128-frame quantum, split only at the
// frames where parameters change. Parameter and chunk commands take effect
// at the frame where they stand; valid rate requests set the context's rate,
// invalid ones are ignored. Every input is rounded to float, as Web Audio
// carries it. The scenario must fit the web (one rate, single precision,
// chunks at quantum starts); the tests decide that and pass FRAMES.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "core/parameter_table.h"
#include "core/state_chunk.h"
#include "core/timed_changes.h"
#include "engine/reverb.h"
#include "testing/scenario/scenario.h"

namespace {

namespace sc = vantorelle::scenario;
using vantorelle::ChangeList;
using vantorelle::kDefaultValues;
using vantorelle::TimedChange;
using vantorelle::renderBetweenChanges;
using vantorelle::ParameterValues;

constexpr int64_t kQuantum = 128;

struct Change {
  int64_t frame;
  const sc::Command* command;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: web-reference SCENARIO OUTPUT SEED_L SEED_R [FRAMES]\n");
    return 2;
  }
  try {
    const std::vector<sc::Command> commands = sc::parseFile(argv[1]);
    const auto seedL = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
    const auto seedR = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
    const int64_t limit = argc == 6 ? std::strtoll(argv[5], nullptr, 0) : INT64_MAX;

    // The timeline: inputs per frame, changes at the frames where they stand.
    float rate = 44100.0f;
    std::vector<float> inL, inR;
    std::vector<Change> changes;
    sc::InputGenerator input;
    for (const sc::Command& c : commands) {
      const auto frame = static_cast<int64_t>(inL.size());
      if (frame >= limit) break;
      switch (c.op) {
        case sc::Op::Rate: {
          const float r = static_cast<float>(c.value);
          if (std::isfinite(r) && r > 0.0f) rate = r;
          break;
        }
        case sc::Op::Param:
        case sc::Op::Chunk:
          changes.push_back({frame, &c});
          break;
        case sc::Op::Input:
          input.start(c);
          break;
        case sc::Op::Process:
          for (int32_t i = 0; i < c.frames && static_cast<int64_t>(inL.size()) < limit; ++i) {
            double l, r;
            input.next(l, r);
            inL.push_back(static_cast<float>(l));
            inR.push_back(static_cast<float>(r));
          }
          break;
        case sc::Op::Mains:
        case sc::Op::Seed:
          break;
      }
    }

    auto reverb = std::make_unique<vantorelle::Reverb>(seedL, seedR);
    ParameterValues params = kDefaultValues;
    const auto frames = static_cast<int64_t>(inL.size());
    std::vector<float> outL(frames), outR(frames);
    // Quantum by quantum, as the WAM processor hands its events to the
    // engine: the changes due in the quantum, a chunk as the seven clamped
    // values it loads.
    size_t next = 0;
    std::vector<TimedChange> due;
    for (int64_t start = 0; start < frames; start += kQuantum) {
      const int64_t end = std::min(frames, start + kQuantum);
      due.clear();
      for (; next < changes.size() && changes[next].frame < end; ++next) {
        const sc::Command& c = *changes[next].command;
        const auto at = static_cast<int32_t>(std::max<int64_t>(changes[next].frame - start, 0));
        if (c.op == sc::Op::Param) {
          due.push_back({at, c.index, static_cast<float>(c.value)});
        } else {
          for (int32_t i = 0; i < vantorelle::kNumParameters; ++i)
            due.push_back({at, i, vantorelle::clampToUnit(c.chunk[i])});
        }
      }
      ChangeList list(due.data(), static_cast<int32_t>(due.size()), params);
      renderBetweenChanges(static_cast<int32_t>(end - start), list, [&](int32_t from, int32_t to) {
        reverb->processReplacing(&inL[start + from], &inR[start + from], &outL[start + from],
                                 &outR[start + from], to - from, params, rate);
      });
    }

    sc::Output out;
    out.seedL = seedL;
    out.seedR = seedR;
    out.append(outL.data(), outR.data(), frames);
    sc::writeOutput(argv[2], out);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web-reference: %s\n", e.what());
    return 2;
  }
}
