#pragma once
// The block drivers: how the host samples of a block map onto internal
// steps, and the chunks of steps run by the network (network.h) with the
// host-rate work (guard_dither.h) and the generators (generators.h) around
// them. Three schedules: every host sample a step (rates up to 48 kHz), a
// step every n-th host sample (n = 2 .. 8, the accumulator repeating one
// cycle), and any other accumulator step by step.
#include <cstdint>
#include <type_traits>

#include "engine/block_settings.h"
#include "engine/generator.h"
#include "engine/kernel/generators.h"
#include "engine/kernel/guard_dither.h"
#include "engine/kernel/mix_distance.h"
#include "engine/kernel/network.h"
#include "engine/kernel/scratch.h"
#include "engine/reverb_state.h"

namespace vantorelle::VANTORELLE_KERNEL_NS {
namespace {

// Steps per span: the chunks of a span run the network, then the distance
// chain and the host-rate output run over the whole span.
constexpr int32_t kSpan = 4 * kChunk;

// At host rates up to 48 kHz (a step of 1 or more) every host sample runs
// one internal step and leaves the accumulator at 0, so the host-rate work
// needs no accumulator and runs across time: the generators' states come
// ahead (orbits and walk, the walk riding along the chunk before), then
// guard, interpolation and dither as loops.
template <typename Sample>
__attribute__((noinline)) void processEveryStep(ReverbState& st, const Sample* inL,
                                                const Sample* inR, Sample* outL, Sample* outR,
                                                int32_t count, const BlockSettings& s) {
  Scratch sc;
  using Value = ValueOf<Sample>;
  // gen[c][h]: the generator state before host sample h of the span (and
  // after the one before). While a chunk runs, the next chunk's states are
  // its left orbit and the right walk riding along the serial loop; those
  // of the next span move to the start.
  alignas(32) uint32_t gen[2][kSpan + kOrbitBlockL + 1];
  alignas(32) uint32_t orbitR[orbitCellsR(kChunk)];
  alignas(32) Value blend[2][kSpan];
  alignas(32) float next[2][kSpan];
  Value* const blendRows[2] = {blend[0], blend[1]};
  float* const nextRows[2] = {next[0], next[1]};
  gen[0][0] = st.rngL;
  gen[1][0] = st.rngR;
  int32_t ready = 0;  // states of the next chunk known ahead
  int32_t done = 0;
  while (done < count) {
    const int32_t span = count - done < kSpan ? count - done : kSpan;
    for (int32_t at = 0; at < span;) {
      const int32_t n = span - at < kChunk ? span - at : kChunk;
      uint32_t* const genL = gen[0] + at;
      uint32_t* const genR = gen[1] + at;
      if (done + at == 0) {
        orbitsOf(genL[0], genL, n + 1, genR[0], orbitR, 2 * n + 2);
        GenWalk first{genL, orbitR, genR, 0, 0, n};
        first.finish();
      }
      st.rngL = genL[n];
      st.rngR = genR[n];

      guardRun(inL + done + at, inR + done + at, genL, genR, sc, n);

      const int32_t after = count - done - at - n;
      ready = after < kChunk ? after : kChunk;
      if (ready > 0) orbitsOf(genL[n], genL + n, ready + 1, genR[n], orbitR, 2 * ready + 2);
      WalkJob job;
      job.walk = GenWalk{genL + n, orbitR, genR + n, 0, 0, ready};
      Value* const chunkBlend[2] = {blend[0] + at, blend[1] + at};
      runChunkSteps<Value>(st, sc, s, n, chunkBlend, job);
      job.walk.finish();
      at += n;
    }
    runChainSteps(st, s, blendRows, span, nextRows);

    // On a step's own host sample the accumulator is 0: the output is
    // ((out - lastOut) * 0) + lastOut with the pair after the step.
    outputRun(next[0], st.outL, gen[0] + 1, outL + done, span);
    outputRun(next[1], st.outR, gen[1] + 1, outR + done, span);
    st.lastOutL = span >= 2 ? next[0][span - 2] : st.outL;
    st.lastOutR = span >= 2 ? next[1][span - 2] : st.outR;
    st.outL = next[0][span - 1];
    st.outR = next[1][span - 1];
    st.subPhase = 0.0f;
    done += span;
    for (int32_t j = 0; j <= ready; ++j) {
      gen[0][j] = gen[0][span + j];
      gen[1][j] = gen[1][span + j];
    }
  }
}

// A chunk's host samples above 48 kHz: at most kChunk steps, kMaxHost samples.
struct HostPass {
  alignas(32) float phase[kMaxHost];     // accumulator after each host sample
  alignas(32) uint32_t rngL[kMaxHost + 1];  // generator states before host sample h
  alignas(32) uint32_t rngR[kMaxHost + 1];  // ([h] after the last one)
  uint8_t steps[kMaxHost];               // the host sample runs a step
  int32_t stepHost[kChunk];              // host sample of each step
  int32_t hosts;
  int32_t stepCount;
};

// The accumulator and the generators for the next host sample of a pass
// that is under way: the two chains.
struct HostPassWriter {
  HostPass& pass;
  GenPair gen;
  float phase;
  float stepSize;
  int32_t limit;
  VR_INLINE bool open() const { return pass.hosts < limit && pass.stepCount < kChunk; }
  VR_INLINE void next() {
    const int32_t h = pass.hosts;
    phase = phase + stepSize;
    const bool step = static_cast<double>(phase) > 0.9999999;
    if (step) {
      pass.stepHost[pass.stepCount++] = h;
      phase = 0.0f;
    }
    pass.steps[h] = step;
    pass.phase[h] = phase;
    gen = advancePair(gen);
    pass.rngL[h + 1] = gen[0];
    pass.rngR[h + 1] = gen[1];
    pass.hosts = h + 1;
  }
};

inline HostPassWriter startPass(HostPass& pass, const ReverbState& st, float stepSize,
                                int32_t limit) {
  pass.hosts = 0;
  pass.stepCount = 0;
  pass.rngL[0] = st.rngL;
  pass.rngR[0] = st.rngR;
  return {pass, GenPair{st.rngL, st.rngR, 0, 0}, st.subPhase, stepSize, limit};
}

inline void finishPass(const HostPassWriter& w, ReverbState& st) {
  st.subPhase = w.phase;
  st.rngL = w.gen[0];
  st.rngR = w.gen[1];
}

// Host rates above 48 kHz at more than kMaxCycle host samples per step (or
// an accumulator that never steps): per chunk, the host-rate pass
// (accumulator and generators, per host sample), the guard of the samples
// that run a step, the network, then interpolation and dither per host
// sample. The output work of a chunk runs in the same loop as the next
// chunk's host-rate pass, beside its two chains.
template <typename Sample>
void processSubSteps(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                     Sample* outR, int32_t count, const BlockSettings& s) {
  Scratch sc;
  using Value = ValueOf<Sample>;
  const float stepSize = s.subPhaseStep;
  HostPass passes[2];
  int32_t b = 0;
  {
    HostPassWriter w = startPass(passes[0], st, stepSize, count < kMaxHost ? count : kMaxHost);
    while (w.open()) w.next();
    finishPass(w, st);
  }
  int32_t done = 0;
  while (done < count) {
    const HostPass& pass = passes[b];
    const int32_t h = pass.hosts;
    const int32_t n = pass.stepCount;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = pass.stepHost[k];
      guardStep(sc, k, inL[done + j], inR[done + j], pass.rngL[j], pass.rngR[j]);
    }

    if (n > 0) {
      alignas(32) Value blend[2][kChunk];
      Value* const blendRows[2] = {blend[0], blend[1]};
      float* const outRows[2] = {sc.newOut[0], sc.newOut[1]};
      WalkJob none;
      runChunkSteps<Value>(st, sc, s, n, blendRows, none);
      runChainSteps(st, s, blendRows, n, outRows);
    }

    // Output pass of this chunk (the output pair, interpolation, dither),
    // and the host-rate pass of the next one.
    const int32_t rest = count - done - h;
    HostPassWriter w = startPass(passes[b ^ 1], st, stepSize, rest < kMaxHost ? rest : kMaxHost);
    float lastL = st.lastOutL, curL = st.outL, lastR = st.lastOutR, curR = st.outR;
    int32_t k = 0;
    Sample* VR_RESTRICT oL = outL + done;
    Sample* VR_RESTRICT oR = outR + done;
    for (int32_t j = 0; j < h; ++j) {
      if (pass.steps[j]) {
        lastL = curL;
        curL = sc.newOut[0][k];
        lastR = curR;
        curR = sc.newOut[1][k];
        ++k;
      }
      const float ph = pass.phase[j];
      const float il = ((curL - lastL) * ph) + lastL;
      const float ir = ((curR - lastR) * ph) + lastR;
      if constexpr (std::is_same_v<Sample, float>) {
        oL[j] = ditherSample(il, pass.rngL[j + 1]);
        oR[j] = ditherSample(ir, pass.rngR[j + 1]);
      } else {
        oL[j] = static_cast<double>(il);
        oR[j] = static_cast<double>(ir);
      }
      if (w.open()) w.next();
    }
    while (w.open()) w.next();
    finishPass(w, st);
    st.lastOutL = lastL;
    st.outL = curL;
    st.lastOutR = lastR;
    st.outR = curR;
    done += h;
    b ^= 1;
  }
}

template <typename Sample>
__attribute__((noinline)) void processCycled(ReverbState& st, const Sample* inL,
                                             const Sample* inR, Sample* outL, Sample* outR,
                                             int32_t count, const BlockSettings& s,
                                             const StepCycle& cy) {
  using Value = ValueOf<Sample>;
  const int32_t n = cy.length;
  GenPair g = {st.rngL, st.rngR, 0, 0};

  // Up to the block's first step the accumulator runs on from where the
  // block before left it.
  int32_t first = 0;
  {
    float phase = st.subPhase;
    const float lastL = st.lastOutL, curL = st.outL, lastR = st.lastOutR, curR = st.outR;
    for (; first < count; ++first) {
      const float next = phase + s.subPhaseStep;
      if (static_cast<double>(next) > 0.9999999) break;
      phase = next;
      g = advancePair(g);
      writeHostSample(outL, outR, first, ((curL - lastL) * phase) + lastL,
                      ((curR - lastR) * phase) + lastR, g);
    }
    st.subPhase = phase;
    st.rngL = g[0];
    st.rngR = g[1];
  }
  if (first == count) return;

  Scratch sc;
  constexpr int32_t kChunkHosts = kChunk * kMaxCycle;
  // gen[c][i]: the generator state before host sample i of the chunk (and
  // after the one before); the next chunk's states follow: the left ones
  // are its orbit, the right ones are walked along the right orbit while
  // the chunk runs.
  alignas(32) uint32_t gen[2][kChunkHosts + orbitCellsL(kChunkHosts)];
  alignas(32) uint32_t orbitR[orbitCellsR(kChunkHosts)];
  // outs[c][0]: the output before the chunk's steps, then the new ones.
  alignas(32) float outs[2][1 + kChunk + kLanes];
  alignas(32) Value blend[2][kChunk];
  Value* const blendRows[2] = {blend[0], blend[1]};
  float* const outRows[2] = {outs[0] + 1, outs[1] + 1};
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 1 + kChunk; j < 1 + kChunk + kLanes; ++j) outs[c][j] = 0.0f;
  const int32_t steps = (count - first + n - 1) / n;
  for (int32_t k0 = 0; k0 < steps;) {
    const int32_t m = steps - k0 < kChunk ? steps - k0 : kChunk;
    const int32_t at = first + k0 * n;
    const int32_t hosts = count - at < m * n ? count - at : m * n;
    if (k0 == 0) {
      orbitsOf(g[0], gen[0], hosts + 1, g[1], orbitR, 2 * hosts + 2);
      GenWalk walk{gen[0], orbitR, gen[1], 0, 0, hosts};
      gen[1][0] = g[1];
      walk.finish();
    }
    for (int32_t k = 0; k < m; ++k) {
      const int32_t i = k * n;
      guardStep(sc, k, inL[at + i], inR[at + i], gen[0][i], gen[1][i]);
    }

    const int32_t nextSteps = steps - k0 - m < kChunk ? steps - k0 - m : kChunk;
    const int32_t nextAt = at + m * n;
    const int32_t nextHosts =
        nextSteps <= 0 ? 0 : (count - nextAt < nextSteps * n ? count - nextAt : nextSteps * n);
    WalkJob job;
    if (nextHosts > 0)
      orbitsOf(gen[0][hosts], gen[0] + hosts, nextHosts + 1, gen[1][hosts], orbitR,
               2 * nextHosts + 2);
    job.walk = GenWalk{gen[0] + hosts, orbitR, gen[1] + hosts, 0, 0, nextHosts};
    // One host sample per step in the serial loop, the rest shared by the
    // two vector loops (the leftover steps take none).
    const int32_t vectorSteps = m - m % kLanes;
    const int32_t vectors = vectorSteps / kLanes;
    const int32_t beyond = nextHosts - vectorSteps;
    job.perVector = vectors > 0 && beyond > 0 ? (beyond + 2 * vectors - 1) / (2 * vectors) : 0;
    runChunkSteps<Value>(st, sc, s, m, blendRows, job);
    job.walk.finish();
    outs[0][0] = st.outL;
    outs[1][0] = st.outR;
    runChainSteps(st, s, blendRows, m, outRows);

    cycledOutput(outs[0], cy, gen[0] + 1, outL + at, hosts);
    cycledOutput(outs[1], cy, gen[1] + 1, outR + at, hosts);
    st.lastOutL = outs[0][m - 1];
    st.outL = outs[0][m];
    st.lastOutR = outs[1][m - 1];
    st.outR = outs[1][m];
    for (int32_t j = 0; j <= nextHosts; ++j) {
      gen[0][j] = gen[0][hosts + j];
      gen[1][j] = gen[1][hosts + j];
    }
    k0 += m;
  }
  st.subPhase = cy.phase[(count - 1 - first) % n];
  st.rngL = gen[0][0];
  st.rngR = gen[1][0];
}

// The drivers stay out of line (processSubSteps by its size alone), each
// with its own scratch, so that the stack holds the buffers of one of them
// at a time.
template <typename Sample>
void processBlock(ReverbState& st, const Sample* inL, const Sample* inR, Sample* outL,
                  Sample* outR, int32_t count, const BlockSettings& s) {
  StepCycle cycle;
  if (s.subPhaseStep >= 1.0f)
    processEveryStep(st, inL, inR, outL, outR, count, s);
  else if (stepCycleOf(s.subPhaseStep, cycle))
    processCycled(st, inL, inR, outL, outR, count, s, cycle);
  else
    processSubSteps(st, inL, inR, outL, outR, count, s);
}

}  // namespace
}  // namespace vantorelle::VANTORELLE_KERNEL_NS
