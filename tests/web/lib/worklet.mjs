// An AudioWorklet scope in node: a fresh JavaScript realm that evaluates the
// site's SDK and processor as source text, exactly as a browser's worklet
// receives them, and a host side that sends the messages a WamNode sends and
// calls process() once per 128-frame quantum, as the audio thread does.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import vm from 'node:vm';

import { chunkBytes, kQuantum } from './scenario.js';

const kModuleId = 'urn:fenwhistle:vantorelle';

/** A scope with its own engine module instance (its own C run-time). */
export async function createScope(siteDir, sampleRate) {
  // The bundle's main-thread WamNode extends this; node has none.
  if (!globalThis.AudioWorkletNode) globalThis.AudioWorkletNode = class AudioWorkletNode {};
  const sdk = await import(pathToFileURL(path.join(siteDir, 'wam', 'sdk', 'index.js')).href);
  const wam = await import(pathToFileURL(path.join(siteDir, 'wam', 'processor.js')).href);
  const wasmBytes = fs.readFileSync(path.join(siteDir, 'wam', 'vantorelle.wasm'));

  const outbox = [];
  const registered = new Map();
  const context = vm.createContext({ sampleRate, currentTime: 0, outbox, registered });
  vm.runInContext(`
    globalThis.AudioWorkletProcessor = class AudioWorkletProcessor {
      constructor() { this.port = { postMessage: (m) => outbox.push(m), close() {} }; }
    };
    globalThis.registerProcessor = (name, processor) => {
      if (registered.has(name)) throw new Error('registered twice: ' + name);
      registered.set(name, processor);
    };`, context);
  const evaluate = (fn, ...args) => vm.runInContext(`(${fn})(${args.join(', ')});`, context);
  const json = JSON.stringify;
  const groupId = 'test-host';
  evaluate(sdk.initializeWamEnv, json(sdk.apiVersion));
  evaluate(sdk.initializeWamGroup, json(groupId), json('key'));
  for (const getter of [sdk.getRingBuffer, sdk.getWamEventRingBuffer, sdk.getWamArrayRingBuffer,
    sdk.getWamParameter, sdk.getWamParameterInfo, sdk.getWamParameterInterpolator, sdk.getWamProcessor]) {
    evaluate(getter, json(kModuleId));
  }
  evaluate(wam.getVantorelleProcessor, json(kModuleId), wam.engineFromModule);
  const Processor = registered.get(kModuleId);

  let messageId = 0;
  let instances = 0;
  return {
    context,
    /** A processor as a WamNode makes it; `seeds` replays a recorded run. */
    async createNode(seeds) {
      const processorOptions = { groupId, moduleId: kModuleId, instanceId: `${kModuleId}-${++instances}`, wasmBytes };
      if (seeds) processorOptions.seeds = seeds;
      const processor = new Processor({ processorOptions });
      const request = async (name, content) => {
        const id = ++messageId;
        await processor._onMessage({ data: { id, request: name, content } });
        const at = outbox.findIndex((m) => m.id === id);
        return at < 0 ? undefined : outbox.splice(at, 1)[0].content;
      };
      await request('initialize/processor');
      return {
        processor,
        request,
        // Events are queued as a WamNode's scheduleEvents queues them; the
        // answer comes once the event is processed.
        scheduleEvents(...events) {
          for (const event of events) processor._onMessage({ data: { id: ++messageId, request: 'add/event', content: { event } } });
        },
        getState: () => request('get/state'),
        setState: (state) => request('set/state', { state }),
        getSeeds: async () => Array.from(await request('get/seeds')),
        getParameterInfo: () => request('get/parameterInfo', { parameterIds: [] }),
        getParameterValues: () => request('get/parameterValues', { normalized: false, parameterIds: [] }),
      };
    },
    /** Runs quanta firstQuantum.. of the given input through the node's processor. */
    process(node, input, output, firstQuantum, quanta) {
      const inL = new Float32Array(kQuantum);
      const inR = new Float32Array(kQuantum);
      const outL = new Float32Array(kQuantum);
      const outR = new Float32Array(kQuantum);
      for (let q = firstQuantum; q < firstQuantum + quanta; ++q) {
        const at = q * kQuantum;
        const n = Math.max(0, Math.min(kQuantum, input[0].length - at));
        inL.fill(0);
        inR.fill(0);
        inL.set(input[0].subarray(at, at + n));
        inR.set(input[1].subarray(at, at + n));
        context.currentTime = at / sampleRate;
        node.processor.process([[inL, inR]], [[outL, outR]], {});
        const keep = Math.max(0, Math.min(kQuantum, output[0].length - at));
        output[0].set(outL.subarray(0, keep), at);
        output[1].set(outR.subarray(0, keep), at);
      }
    },
  };
}

/**
 * Plays a web timeline (scenario.js) through a fresh node of the scope:
 * events scheduled up front at their times, states set between quanta.
 * Returns the seeds and the two output channels.
 */
export async function playTimeline(scope, timeline, parameterIds, seeds) {
  const node = await scope.createNode(seeds);
  const { rate } = timeline;
  node.scheduleEvents(...timeline.events.map((e) => ({
    type: 'wam-automation',
    time: e.frame / rate,
    data: { id: parameterIds[e.index], value: e.value, normalized: false },
  })));
  const output = [new Float32Array(timeline.frames), new Float32Array(timeline.frames)];
  const quanta = Math.ceil(timeline.frames / kQuantum);
  let q = 0;
  for (const state of timeline.states) {
    const until = state.frame / kQuantum;
    scope.process(node, timeline.input, output, q, until - q);
    q = until;
    await node.setState(chunkBytes(state.values));
  }
  scope.process(node, timeline.input, output, q, quanta - q);
  return { seeds: await node.getSeeds(), output, node };
}
