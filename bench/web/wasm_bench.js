// The engine module timed the way the web build runs it: one call per
// 128-frame quantum at 48 kHz, the input copied into the instance's buffers
// and the output out of them, as the processor does. The same code runs in
// node and in a browser page.
export const kWorkloads = {
  defaults: {},
  expensive: { distance: 1, furnish: 1, solidWall: 0, reflectWall: 0 },
};
const kIndex = { rt60: 0, furnish: 1, solidWall: 2, reflectWall: 3, predelay: 4, dryWet: 5, distance: 6 };

/** The noise of native_bench.cpp: xorshift, amplitude 0.5. */
export function makeNoise(frames) {
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  let l = 1;
  let r = 2654435761;
  const step = (x) => {
    x = (x ^ (x << 13)) >>> 0;
    x = (x ^ (x >>> 17)) >>> 0;
    return (x ^ (x << 5)) >>> 0;
  };
  for (let i = 0; i < frames; ++i) {
    l = step(l);
    r = step(r);
    left[i] = 0.5 * ((l | 0) / 2147483648);
    right[i] = 0.5 * ((r | 0) / 2147483648);
  }
  return [left, right];
}

/** Nanoseconds per stereo frame of the quickest of three runs. */
export function benchEngine(engine, workload, input, now) {
  const frames = Math.floor(input[0].length / 128) * 128;
  const outL = new Float32Array(128);
  const outR = new Float32Array(128);
  let best = Infinity;
  for (let run = 0; run < 3; ++run) {
    const h = engine.vantorelle_create_with_seeds(0x9e3779b9, 0x7f4a7c15);
    for (const [id, value] of Object.entries(kWorkloads[workload])) engine.vantorelle_set_parameter(h, kIndex[id], value);
    const view = (p) => new Float32Array(engine.memory.buffer, p >>> 0, 128);
    const [inL, inR, oL, oR] = [view(engine.vantorelle_input(h, 0)), view(engine.vantorelle_input(h, 1)),
      view(engine.vantorelle_output(h, 0)), view(engine.vantorelle_output(h, 1))];
    const t0 = now();
    for (let at = 0; at < frames; at += 128) {
      inL.set(input[0].subarray(at, at + 128));
      inR.set(input[1].subarray(at, at + 128));
      engine.vantorelle_process(h, 48000);
      outL.set(oL);
      outR.set(oR);
    }
    best = Math.min(best, ((now() - t0) * 1e6) / frames);
    engine.vantorelle_destroy(h);
  }
  return best;
}
