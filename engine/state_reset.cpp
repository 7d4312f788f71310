/*
 * Tests a fixed set of the state's memories for NaN or infinity, and rebuilds the silent state in
 * place.
 */
#include "engine/state_reset.h"

#include <cmath>
#include <cstring>

namespace vantorelle {
namespace {

bool finite(float x) { return std::isfinite(x); }

template <size_t N>
bool allFinite(const float (&values)[N]) {
  for (float x : values)
    if (!finite(x)) return false;
  return true;
}

}  // namespace

// The predelay, the lines, the taps and the sums are not scanned, so a bad value held only there
// gives false.
bool stateIsPoisoned(const ReverbState& st) {
  return !(finite(st.outL) && finite(st.outR) && finite(st.lastOutL) && finite(st.lastOutR) &&
           finite(st.mixL) && finite(st.mixR) && finite(st.smoothL) && finite(st.smoothR) &&
           allFinite(st.feedbackL) && allFinite(st.feedbackR) && allFinite(st.solidL) &&
           allFinite(st.solidR) && allFinite(st.reflectL) && allFinite(st.reflectR) &&
           allFinite(st.distanceL) && allFinite(st.distanceR));
}

void resetToConstruction(ReverbState& st) {
  // Saved first because the memset clears the whole struct; Reverb::reset() overwrites them with
  // the seeds afterwards.
  const uint32_t rngL = st.rngL;
  const uint32_t rngR = st.rngR;
  std::memset(&st, 0, sizeof st);  // no 93 KB temporary on the audio thread's stack
  st.predelayPos = 1;
  st.pos1 = st.pos2 = st.pos3 = st.pos4 = st.pos5 = st.pos6 = st.pos7 = st.pos8 = 1;
  st.pos9 = st.pos10 = st.pos11 = st.pos12 = st.pos13 = st.pos14 = st.pos15 = st.pos16 = 1;
  st.rngL = rngL;
  st.rngR = rngR;
}

}  // namespace vantorelle
