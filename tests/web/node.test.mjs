// The web build in node: the shipped engine module and processor, in a
// worklet scope of their own, against the golden outputs and against the
// native engine processing the same blocks.
import assert from 'node:assert/strict';
import test from 'node:test';
import v8 from 'node:v8';

import { describeDifference, goldenPrefix, nativeReference, scenarios, site, timelineOf } from './lib/env.mjs';
import { chunkBytes, firstDifference, freshRuntimeSeeds, interleave } from './lib/scenario.js';
import { createScope, playTimeline } from './lib/worklet.mjs';

const ids = ['rt60', 'furnish', 'solidWall', 'reflectWall', 'predelay', 'dryWet', 'distance'];
const defaults = [0.65, 0.75, 0.75, 0.75, 0.54, 0.5, 0.0].map(Math.fround);
const { golden, web } = scenarios();

function assertSame(actual, expected, what) {
  const at = firstDifference(actual, expected);
  assert.equal(at, -1, `${what}: ${at < 0 ? '' : describeDifference(at, actual, expected)}`);
}

test('the instances of a fresh run-time draw their seeds from its rand, one after another', async () => {
  const scope = await createScope(site, 48000);
  const expected = freshRuntimeSeeds(3);
  // musl's first draw is 0, which the seeding skips.
  assert.deepEqual(expected[0], [2 ** 32 - 740882966, 2 ** 32 - 1616430695]);
  for (const seeds of expected) assert.deepEqual(await (await scope.createNode()).getSeeds(), seeds);
  const other = await createScope(site, 48000);
  assert.deepEqual(await (await other.createNode()).getSeeds(), expected[0], 'another scope is another run-time');
});

test('the golden scenarios, as far as they fit the web, give the golden output', async () => {
  const whole = [];
  for (const scenario of golden) {
    const timeline = timelineOf(scenario.file, { otherSplits: true });
    if (timeline.frames === 0) continue;
    if (!timeline.stop) whole.push(scenario.name);
    const expected = goldenPrefix(scenario, timeline.frames);
    const scope = await createScope(site, timeline.rate);
    const { output } = await playTimeline(scope, timeline, ids, expected.seeds);
    assertSame(interleave(output), expected.samples, `${scenario.name}, ${timeline.frames} frames`);
  }
  assert.deepEqual(whole, ['g01-defaults-44k', 'g03-diffusers-impulse']);
});

test('with the seeds of a fresh run-time, the output is the native engine\'s for the same blocks', async () => {
  const [seeds] = freshRuntimeSeeds(1);
  for (const scenario of [...web, ...golden]) {
    const timeline = timelineOf(scenario.file);
    if (timeline.frames === 0) continue;
    const scope = await createScope(site, timeline.rate);
    const played = await playTimeline(scope, timeline, ids, undefined);
    assert.deepEqual(played.seeds, seeds);
    assertSame(interleave(played.output), nativeReference(scenario, seeds, timeline.frames, 'node'),
      `${scenario.name}, ${timeline.frames} frames`);
  }
});

test('the state is the 28-byte chunk; exactly 28 bytes restore it, clamped', async () => {
  const scope = await createScope(site, 48000);
  const node = await scope.createNode();
  const state = await node.getState();
  assert.equal(Object.prototype.toString.call(state), '[object Uint8Array]');
  assert.deepEqual([...state], [...chunkBytes(defaults)]);

  const values = [-0.25, 2.0, 0.3, -0.0, NaN, 1.0, 0.0];
  await node.setState(chunkBytes(values));
  const restored = [0.0, 1.0, Math.fround(0.3), -0.0, NaN, 1.0, 0.0];
  assert.deepEqual([...await node.getState()], [...chunkBytes(restored)]);
  await node.setState(chunkBytes(values).buffer);  // an ArrayBuffer does as well
  assert.deepEqual([...await node.getState()], [...chunkBytes(restored)]);

  // A NaN keeps its sign and payload, as in the native builds.
  const nans = chunkBytes(defaults);
  const nanView = new DataView(nans.buffer);
  nanView.setUint32(4 * 4, 0x7fc12345, true);
  nanView.setUint32(4 * 6, 0xffa00001, true);
  await node.setState(nans);
  assert.deepEqual([...await node.getState()], [...nans]);

  const before = [...await node.getState()];
  for (const other of [new Uint8Array(27), new Uint8Array(29), new Uint8Array(0), null, 'x'.repeat(28),
    Array(28).fill(0), { parameterValues: { rt60: { id: 'rt60', value: 0.1, normalized: false } } }]) {
    await node.setState(other);
    assert.deepEqual([...await node.getState()], before, `ignored: ${Object.prototype.toString.call(other)}`);
  }
});

test('parameters: seven floats in 0..1 with the VST names and defaults, changed by automation', async () => {
  const scope = await createScope(site, 48000);
  const node = await scope.createNode();
  const info = await node.getParameterInfo();
  assert.deepEqual(Object.keys(info), ids);
  assert.deepEqual(Object.values(info).map((p) => p.label), ['RT60', 'Furnish', 'SolidWl', 'ReflcWl', 'Predlay', 'Dry/Wet', 'Distnce']);
  for (const [i, p] of Object.values(info).entries()) {
    assert.equal(p.type, 'float');
    assert.equal(p.minValue, 0);
    assert.equal(p.maxValue, 1);
    assert.equal(p.defaultValue, defaults[i]);
  }
  // Values are stored as floats, as a VST host's are, and not clamped.
  node.scheduleEvents(
    { type: 'wam-automation', time: 0, data: { id: 'rt60', value: 0.3, normalized: false } },
    { type: 'wam-automation', time: 0, data: { id: 'distance', value: 1.5, normalized: false } },
    { type: 'wam-automation', time: 0, data: { id: 'furnish', value: 0.25, normalized: true } },
    { type: 'wam-automation', time: 0, data: { id: 'nothing', value: 0.5, normalized: false } },
    { type: 'wam-transport', time: 0, data: { tempo: 120 } });
  scope.process(node, [new Float32Array(128), new Float32Array(128)], [new Float32Array(128), new Float32Array(128)], 0, 1);
  const values = await node.getParameterValues();
  assert.equal(values.rt60.value, Math.fround(0.3));
  assert.equal(values.distance.value, 1.5);
  assert.equal(values.furnish.value, 0.25);
  assert.equal(values.dryWet.value, 0.5);
  assert.equal(Object.keys(values).length, 7);
});

// More changes in one quantum than it has frames: the last change of a
// parameter at a frame is the one that runs, and the rest of the quantum
// splits where the others are due, as a single change each would.
test('a crowd of changes in one quantum plays as the last one at each frame', async () => {
  const rate = 48000;
  const input = [new Float32Array(256).map((_, i) => Math.sin(i / 3)), new Float32Array(256).map((_, i) => Math.cos(i / 4))];
  const render = async (events) => {
    const scope = await createScope(site, rate);
    const node = await scope.createNode([0x9e3779b9, 0x7f4a7c15]);
    node.scheduleEvents(...events.map(([frame, id, value]) =>
      ({ type: 'wam-automation', time: frame / rate, data: { id, value, normalized: false } })));
    const output = [new Float32Array(256), new Float32Array(256)];
    scope.process(node, input, output, 0, 2);
    const values = await node.getParameterValues();
    return { output: interleave(output), values: ids.map((id) => values[id].value) };
  };
  const crowd = [];
  for (let i = 0; i < 3000; ++i) crowd.push([40, ids[i % 7], (i % 997) / 997]);
  crowd.push([40, 'dryWet', 0.9], [41, 'distance', 0.7], [90, 'predelay', 0.1], [90, 'predelay', 0.2]);
  const last = new Map();
  for (const [frame, id, value] of crowd) last.set(`${frame} ${id}`, [frame, id, value]);
  const alone = await render([...last.values()]);
  const crowded = await render(crowd);
  assert.equal(firstDifference(crowded.output, alone.output), -1);
  assert.deepEqual(crowded.values, alone.values);
  assert.equal(crowded.values[ids.indexOf('predelay')], Math.fround(0.2));
});

test('a quantum allocates nothing on the JavaScript heap', async () => {
  const scope = await createScope(site, 48000);
  const node = await scope.createNode();
  const inputs = [[new Float32Array(128).fill(0.25), new Float32Array(128).fill(-0.25)]];
  const outputs = [[new Float32Array(128), new Float32Array(128)]];
  const none = {};
  const run = (quanta) => { for (let q = 0; q < quanta; ++q) node.processor.process(inputs, outputs, none); };
  run(20000);  // compiled, the views bound
  // The heap's use grows by what is allocated, until a collection: the
  // median of a few short runs is that growth (or a collection's drop).
  const grown = [];
  for (let i = 0; i < 5; ++i) {
    const before = v8.getHeapStatistics().used_heap_size;
    run(2000);
    grown.push(v8.getHeapStatistics().used_heap_size - before);
  }
  grown.sort((a, b) => a - b);
  assert.ok(grown[2] < 1024, `${grown[2]} bytes for 2000 quanta`);
});

test('an instance plays on unchanged when later instances grow the memory', async () => {
  const input = [new Float32Array(4096).map((_, i) => Math.sin(i / 7)), new Float32Array(4096).map((_, i) => Math.cos(i / 5))];
  const render = async (crowd) => {
    const scope = await createScope(site, 48000);
    const node = await scope.createNode();
    const output = [new Float32Array(4096), new Float32Array(4096)];
    const memory = [];
    scope.process(node, input, output, 0, 16);
    for (let i = 0; i < crowd; ++i) {
      const other = await scope.createNode();
      memory.push(other.processor._engine.memory.buffer.byteLength);
    }
    scope.process(node, input, output, 16, 16);
    return { output, grew: memory.length > 0 && memory[memory.length - 1] > memory[0] };
  };
  const alone = await render(0);
  const crowded = await render(60);
  assert.equal(crowded.grew, true, 'sixty more instances need more memory');
  assert.equal(firstDifference(interleave(crowded.output), interleave(alone.output)), -1);
});
