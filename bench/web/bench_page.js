// The browser side of the web benchmark: the engine module on the page's
// thread, and the whole WAM in an OfflineAudioContext beside the same graph
// without it.
import { initializeWamHost } from '/wam/sdk/index.js';
import { engineFromModule } from '/wam/processor.js';
import Vantorelle from '/wam/index.js';
import { benchEngine, kWorkloads, makeNoise } from '/bench/wasm_bench.js';

let engine = null;
const noise = new Map();
const noiseOf = (frames) => {
  if (!noise.has(frames)) noise.set(frames, makeNoise(frames));
  return noise.get(frames);
};

function chunkFor(workload) {
  const values = [0.65, 0.75, 0.75, 0.75, 0.54, 0.5, 0.0];
  const order = ['rt60', 'furnish', 'solidWall', 'reflectWall', 'predelay', 'dryWet', 'distance'];
  for (const [id, v] of Object.entries(kWorkloads[workload])) values[order.indexOf(id)] = v;
  const bytes = new Uint8Array(28);
  values.forEach((v, i) => new DataView(bytes.buffer).setFloat32(4 * i, v, true));
  return bytes;
}

async function renderSeconds(frames, withWam, workload) {
  const context = new OfflineAudioContext({ numberOfChannels: 2, length: frames, sampleRate: 48000 });
  const buffer = new AudioBuffer({ numberOfChannels: 2, length: frames, sampleRate: 48000 });
  const [left, right] = noiseOf(frames);
  buffer.copyToChannel(left, 0);
  buffer.copyToChannel(right, 1);
  const source = new AudioBufferSourceNode(context, { buffer });
  if (withWam) {
    const [groupId] = await initializeWamHost(context);
    const wam = await Vantorelle.createInstance(groupId, context, chunkFor(workload));
    source.connect(wam.audioNode);
    wam.audioNode.connect(context.destination);
  } else {
    source.connect(context.destination);
  }
  source.start(0);
  const t0 = performance.now();
  await context.startRendering();
  return (performance.now() - t0) / 1000;
}

window.bench = {
  async engine(workload, frames) {
    if (!engine) engine = engineFromModule(await WebAssembly.compile(await (await fetch('/wam/vantorelle.wasm')).arrayBuffer()));
    return benchEngine(engine, workload, noiseOf(frames), () => performance.now());
  },
  /** ns per frame: the graph with the WAM, and the same graph without it. */
  async offline(workload, frames) {
    const withWam = await renderSeconds(frames, true, workload);
    const without = await renderSeconds(frames, false, workload);
    return { graph: (withWam * 1e9) / frames, baseline: (without * 1e9) / frames };
  },
};
document.body.dataset.ready = 'true';
