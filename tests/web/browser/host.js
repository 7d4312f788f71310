// A WAM 2.0 host as web audio workstations are: it reads the descriptor,
// imports the module, creates instances in an OfflineAudioContext and drives
// them with automation events and states. The tests call window.host.
import { initializeWamHost } from '/wam/sdk/index.js';
import { chunkBytes, parseScenario, webTimeline } from '/test/lib/scenario.js';

const kWamUrl = '/wam/';

async function loadWam() {
  const descriptor = await (await fetch(`${kWamUrl}descriptor.json`)).json();
  const { default: Wam } = await import(`${kWamUrl}index.js`);
  return { descriptor, Wam };
}

function base64(floats) {
  const bytes = new Uint8Array(floats.buffer, floats.byteOffset, floats.byteLength);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

window.host = {
  /** What a host learns before and after creating an instance. */
  async describe() {
    const { descriptor, Wam } = await loadWam();
    const context = new OfflineAudioContext({ numberOfChannels: 2, length: 128, sampleRate: 48000 });
    const [groupId] = await initializeWamHost(context);
    const wam = await Wam.createInstance(groupId, context);
    const node = wam.audioNode;
    return {
      descriptor,
      isConstructor: Wam.isWebAudioModuleConstructor === true && typeof Wam.createInstance === 'function',
      moduleId: wam.moduleId,
      node: {
        isAudioWorkletNode: node instanceof AudioWorkletNode,
        numberOfInputs: node.numberOfInputs,
        numberOfOutputs: node.numberOfOutputs,
        channelCount: node.channelCount,
        channelCountMode: node.channelCountMode,
      },
      parameterInfo: await node.getParameterInfo(),
      state: Array.from(await node.getState()),
      stateIsUint8Array: (await node.getState()) instanceof Uint8Array,
      seeds: await node.getSeeds(),
    };
  },

  /** Sets states on a fresh instance and reads them back. */
  async states(states) {
    const { Wam } = await loadWam();
    const context = new OfflineAudioContext({ numberOfChannels: 2, length: 128, sampleRate: 48000 });
    const [groupId] = await initializeWamHost(context);
    const node = (await Wam.createInstance(groupId, context)).audioNode;
    const results = [];
    for (const state of states) {
      await node.setState(state === null ? null : Uint8Array.from(state));
      results.push(Array.from(await node.getState()));
    }
    return results;
  },

  /**
   * Renders a scenario file through a new instance, the `instance`-th one
   * created in its context (the earlier ones sit unconnected): events
   * scheduled up front at their times, states set with the context
   * suspended at their quantum. Returns the seeds and the two channels
   * (base64 of float32).
   */
  async render(url, { seeds, otherSplits = false, instance = 1 } = {}) {
    const timeline = webTimeline(parseScenario(await (await fetch(url)).text()), { otherSplits });
    const { rate, frames } = timeline;
    const { Wam } = await loadWam();
    const context = new OfflineAudioContext({ numberOfChannels: 2, length: frames, sampleRate: rate });
    const [groupId] = await initializeWamHost(context);
    for (let i = 1; i < instance; ++i) await Wam.createInstance(groupId, context);
    const wam = await Wam.createInstance(groupId, context, undefined, { seeds });
    const node = wam.audioNode;
    const ids = Object.keys(await node.getParameterInfo());

    const buffer = new AudioBuffer({ numberOfChannels: 2, length: frames, sampleRate: rate });
    buffer.copyToChannel(timeline.input[0], 0);
    buffer.copyToChannel(timeline.input[1], 1);
    const source = new AudioBufferSourceNode(context, { buffer });
    source.connect(node);
    node.connect(context.destination);
    source.start(0);

    node.scheduleEvents(...timeline.events.map((e) => ({
      type: 'wam-automation',
      time: e.frame / rate,
      data: { id: ids[e.index], value: e.value, normalized: false },
    })));
    for (const state of timeline.states) {
      const bytes = chunkBytes(state.values);
      if (state.frame === 0) {
        await node.setState(bytes);
        continue;
      }
      context.suspend(state.frame / rate).then(async () => {
        await node.setState(bytes);
        await context.resume();
      });
    }
    // A round trip: every message posted so far has reached the processor.
    const usedSeeds = await node.getSeeds();
    const rendered = await context.startRendering();
    return {
      seeds: usedSeeds,
      frames,
      left: base64(rendered.getChannelData(0)),
      right: base64(rendered.getChannelData(1)),
    };
  },

  /** Whether JavaScript in the AudioWorklet computes with subnormal numbers. */
  async workletKeepsSubnormals() {
    const context = new OfflineAudioContext({ numberOfChannels: 1, length: 128, sampleRate: 48000 });
    const text = `registerProcessor('probe', class extends AudioWorkletProcessor {
      process() {
        const tiny = 2.2250738585072014e-308 / (3 + currentTime);
        this.port.postMessage(tiny > 0 && tiny * 3 > 2e-308 && Math.fround(1e-40) > 0);
        return false;
      }
    });`;
    const url = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
    await context.audioWorklet.addModule(url);
    const node = new AudioWorkletNode(context, 'probe');
    node.connect(context.destination);
    const answer = new Promise((resolve) => { node.port.onmessage = (m) => resolve(m.data); });
    await context.startRendering();
    return answer;
  },
};
document.body.dataset.ready = 'true';
