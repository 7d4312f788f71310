// The test scenarios (the text format of testing/scenario, read by every test
// host) as a Web Audio host plays them: one context at one rate, float
// samples, parameter changes as automation events at their frame, chunk
// loads as states set while the context is suspended at a quantum's start.
// Used by the node tests and by the browser test page alike.

export const kQuantum = 128;
export const kParameterCount = 7;

/** @returns {{op: string, line: number, [key: string]: any}[]} */
export function parseScenario(text) {
  const commands = [];
  text.split('\n').forEach((raw, i) => {
    const line = i + 1;
    const words = raw.replace(/#.*/, '').trim().split(/\s+/).filter(Boolean);
    if (words.length === 0) return;
    const fail = (what) => { throw new Error(`scenario line ${line}: ${what}`); };
    let at = 1;
    const number = () => {
      const word = words[at++];
      if (word === undefined) fail('missing number');
      const v = /^[+-]?(nan|inf|infinity)$/i.test(word)
        ? (word.replace(/^[+-]/, '').toLowerCase() === 'nan' ? NaN : word[0] === '-' ? -Infinity : Infinity)
        : Number(word);
      if (Number.isNaN(v) && !/nan/i.test(word)) fail(`not a number: ${word}`);
      return v;
    };
    const [op] = words;
    if (op === 'rate') commands.push({ op, line, value: number() });
    else if (op === 'param') commands.push({ op, line, index: Math.trunc(number()), value: number() });
    else if (op === 'chunk') commands.push({ op, line, values: Array.from({ length: kParameterCount }, number) });
    else if (op === 'input') {
      const kind = words[at++];
      if (kind === 'silence') commands.push({ op, line, kind });
      else if (kind === 'const') commands.push({ op, line, kind, a: number(), b: number() });
      else if (kind === 'impulse') commands.push({ op, line, kind, a: number() });
      else if (kind === 'noise' || kind === 'noisef') commands.push({ op, line, kind, a: number(), seed: number() >>> 0 });
      else fail(`unknown input: ${kind}`);
    } else if (op === 'process' || op === 'inplace') {
      const precision = words[at++];
      if (precision !== 'f32' && precision !== 'f64') fail('precision must be f32 or f64');
      commands.push({ op: 'process', line, double: precision === 'f64', frames: Math.trunc(number()) });
    } else if (op === 'mains' || op === 'seed') commands.push({ op, line, value: number() });
    else fail(`unknown command: ${op}`);
  });
  return commands;
}

const xorshift = (x) => {
  x = (x ^ (x << 13)) >>> 0;
  x = (x ^ (x >>> 17)) >>> 0;
  return (x ^ (x << 5)) >>> 0;
};

/** The scripted input, one stereo frame at a time, as doubles. */
export class InputGenerator {
  constructor() { this.start({ kind: 'silence' }); }

  start(c) {
    this.kind = c.kind;
    this.a = c.a;
    this.b = c.b;
    this.impulsePending = c.kind === 'impulse';
    const seed = c.seed >>> 0;
    this.left = seed || 1;
    this.right = Math.imul(seed, 2654435761) >>> 0 || 1;
  }

  next() {
    switch (this.kind) {
      case 'const': return [this.a, this.b];
      case 'impulse': {
        const v = this.impulsePending ? this.a : 0;
        this.impulsePending = false;
        return [v, v];
      }
      case 'noise':
      case 'noisef': {
        this.left = xorshift(this.left);
        this.right = xorshift(this.right);
        let l = this.a * ((this.left | 0) / 2147483648);
        let r = this.a * ((this.right | 0) / 2147483648);
        if (this.kind === 'noisef') {
          l = Math.fround(l);
          r = Math.fround(r);
        }
        return [l, r];
      }
      default: return [0, 0];
    }
  }
}

/**
 * The scenario as a web host plays it, up to the first command the web
 * cannot play (`stop` says which, `frames` how far it fits). With
 * `otherSplits`, for outputs computed with the scenario's own blocks, it
 * also stops where non-finite values enter: the engine then clears itself at
 * the end of a block, so the output depends on where blocks end.
 */
export function webTimeline(commands, { otherSplits = false } = {}) {
  let rate = 44100;
  let frame = 0;
  const left = [];
  const right = [];
  const events = [];
  const states = [];
  let stop = null;
  const input = new InputGenerator();
  for (const c of commands) {
    if (c.op === 'rate') {
      const r = Math.fround(c.value);
      if (!(Number.isFinite(r) && r > 0) || r === rate) continue;
      if (frame > 0) { stop = `line ${c.line}: a rate change`; break; }
      rate = r;
    } else if (c.op === 'param') {
      if (c.index < 0 || c.index >= kParameterCount) continue;  // no such parameter: ignored
      if (otherSplits && !Number.isFinite(c.value)) { stop = `line ${c.line}: a non-finite value`; break; }
      events.push({ frame, index: c.index, value: c.value });
    } else if (c.op === 'chunk') {
      if (frame % kQuantum !== 0) { stop = `line ${c.line}: a state load inside a quantum`; break; }
      // The chunk replaces every value: changes just before it at its frame
      // are gone (a web host applies the state first, the events after).
      for (let i = events.length - 1; i >= 0 && events[i].frame === frame; --i) events.splice(i, 1);
      states.push({ frame, values: c.values.map(Math.fround) });
    } else if (c.op === 'input') {
      if (otherSplits && c.kind === 'const' && !(Number.isFinite(c.a) && Number.isFinite(c.b))) {
        stop = `line ${c.line}: non-finite input`;
        break;
      }
      input.start(c);
    } else if (c.op === 'process') {
      if (c.frames <= 0) continue;
      if (c.double) { stop = `line ${c.line}: double precision`; break; }
      for (let i = 0; i < c.frames; ++i) {
        const [l, r] = input.next();
        left.push(l);
        right.push(r);
      }
      frame += c.frames;
    }
  }
  return {
    rate,
    frames: frame,
    input: [Float32Array.from(left), Float32Array.from(right)],
    events,
    states,
    stop,
  };
}

/** The 28-byte state chunk of seven values (little-endian floats). */
export function chunkBytes(values) {
  const bytes = new Uint8Array(4 * values.length);
  const view = new DataView(bytes.buffer);
  values.forEach((v, i) => view.setFloat32(4 * i, v, true));
  return bytes;
}

/** Output files: "VHOUT001", the seeds, then left/right doubles per frame. */
export function encodeOutput(seeds, channels) {
  const frames = channels[0].length;
  const buffer = new ArrayBuffer(16 + 16 * frames);
  const view = new DataView(buffer);
  'VHOUT001'.split('').forEach((ch, i) => view.setUint8(i, ch.charCodeAt(0)));
  view.setUint32(8, seeds[0] >>> 0, true);
  view.setUint32(12, seeds[1] >>> 0, true);
  for (let i = 0; i < frames; ++i) {
    view.setFloat64(16 + 16 * i, channels[0][i], true);
    view.setFloat64(24 + 16 * i, channels[1][i], true);
  }
  return buffer;
}

export function decodeOutput(buffer) {
  const view = new DataView(buffer);
  const magic = String.fromCharCode(...new Uint8Array(buffer, 0, Math.min(8, buffer.byteLength)));
  if (magic !== 'VHOUT001' || (buffer.byteLength - 16) % 16 !== 0) throw new Error('not an output file');
  const samples = new Float64Array((buffer.byteLength - 16) / 8);
  for (let i = 0; i < samples.length; ++i) samples[i] = view.getFloat64(16 + 8 * i, true);
  return { seeds: [view.getUint32(8, true), view.getUint32(12, true)], samples };
}

/** Interleaved doubles of a render's two channels. */
export function interleave(channels, frames = channels[0].length) {
  const out = new Float64Array(2 * frames);
  for (let i = 0; i < frames; ++i) {
    out[2 * i] = channels[0][i];
    out[2 * i + 1] = channels[1][i];
  }
  return out;
}

/**
 * The first index where two interleaved outputs differ bit for bit (any NaN
 * matches any NaN), -1 when they are equal, lengths included.
 */
export function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (!Object.is(a[i], b[i]) && !(Number.isNaN(a[i]) && Number.isNaN(b[i]))) return i;
  return a.length === b.length ? -1 : n;
}

// The seeds that instances 1, 2, ... of a fresh musl run-time draw: its rand
// is this 64-bit LCG, in the srand(1) state at the start.
export function freshRuntimeSeeds(instances) {
  let state = 0n;  // srand(1): seed = 1 - 1
  const rand = () => {
    state = (6364136223846793005n * state + 1n) & 0xffffffffffffffffn;
    return Number(state >> 33n);
  };
  const seed = () => {
    for (;;) {
      const r = rand();
      const s = Math.imul(r, 0xffffffff) >>> 0;
      if (s >= 16386) return s;
    }
  };
  const seeds = [];
  for (let i = 0; i < instances; ++i) seeds.push([seed(), seed()]);
  return seeds;
}
