// Vantorelle as a Web Audio Module (WAM 2.0). The default export is the
// WebAudioModule class a host loads; everything else the folder holds is
// found relative to this file, so the folder works wherever it is served.
import { WebAudioModule, WamNode } from './sdk/index.js';
import { engineFromModule, getVantorelleProcessor } from './processor.js';

const here = new URL('./', import.meta.url);

let engineBytes = null;
/** The engine's WebAssembly bytes, fetched once per page. */
function loadEngineBytes() {
  if (!engineBytes) {
    engineBytes = fetch(new URL('vantorelle.wasm', here)).then((response) => {
      if (!response.ok) throw new Error(`Vantorelle: cannot load its engine (${response.status})`);
      return response.arrayBuffer();
    });
    engineBytes.catch(() => { engineBytes = null; });
  }
  return engineBytes;
}

// The worklet modules, added once per audio context.
const workletReady = new WeakMap();
function addWorkletModules(audioContext, moduleId) {
  let ready = workletReady.get(audioContext);
  if (!ready) {
    ready = (async () => {
      await WamNode.addModules(audioContext, moduleId);
      const text = `(${getVantorelleProcessor})(${JSON.stringify(moduleId)}, ${engineFromModule});`;
      const url = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
      try {
        await audioContext.audioWorklet.addModule(url);
      } finally {
        URL.revokeObjectURL(url);
      }
    })();
    workletReady.set(audioContext, ready);
    ready.catch(() => workletReady.delete(audioContext));
  }
  return ready;
}

/** The node: one stereo input, one stereo output, seven float parameters. */
export class VantorelleNode extends WamNode {
  /** The generator seeds the instance's engine was created with. */
  async getSeeds() {
    const id = this._generateMessageId();
    return new Promise((resolve) => {
      this._pendingResponses[id] = resolve;
      this.port.postMessage({ id, request: 'get/seeds' });
    });
  }
}

export default class Vantorelle extends WebAudioModule {
  /**
   * As every WAM: `initialState` is what getState() gave (the 28-byte
   * chunk). `options.seeds`, for test hosts replaying a recorded run: the
   * two generator seeds that run started with, used instead of drawing new
   * ones from the engine's run-time.
   */
  static async createInstance(groupId, audioContext, initialState, options = {}) {
    const wam = new this(groupId, audioContext);
    wam._seeds = options.seeds;
    return wam.initialize(initialState);
  }

  constructor(groupId, audioContext) {
    super(groupId, audioContext);
    this._descriptorUrl = new URL('descriptor.json', here).href;
    this._seeds = undefined;
  }

  async initialize(state) {
    await this._loadDescriptor();
    if (!this._audioNode) this.audioNode = await this.createAudioNode(state);
    this.initialized = true;
    return this;
  }

  async createAudioNode(initialState) {
    const [wasmBytes] = await Promise.all([loadEngineBytes(), addWorkletModules(this.audioContext, this.moduleId)]);
    const processorOptions = { wasmBytes };
    if (this._seeds) processorOptions.seeds = [this._seeds[0] >>> 0, this._seeds[1] >>> 0];
    const node = new VantorelleNode(this, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      channelCount: 2,
      channelCountMode: 'explicit',
      channelInterpretation: 'speakers',
      processorOptions,
    });
    await node._initialize();
    if (initialState !== undefined && initialState !== null) await node.setState(initialState);
    return node;
  }
}

/**
 * The parameter table and display texts for pages and hosts that show the
 * controls before (or without) an audio context: the same texts a DAW shows.
 * @returns {Promise<{parameters: {id: string, name: string, index: number,
 *   defaultValue: number, maxStep: number}[], displayText: (id: string, value: number) => string}>}
 */
export async function loadParameterTable() {
  const engine = engineFromModule(await WebAssembly.compile(await loadEngineBytes()));
  const text = (pointer) => {
    const bytes = new Uint8Array(engine.memory.buffer, pointer >>> 0);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  };
  const parameters = [];
  for (let i = 0; i < engine.vantorelle_parameter_count(); ++i) {
    parameters.push({
      id: text(engine.vantorelle_parameter_symbol(i)),
      name: text(engine.vantorelle_parameter_name(i)),
      index: i,
      defaultValue: engine.vantorelle_parameter_default(i),
      maxStep: engine.vantorelle_parameter_max_step(i),
    });
  }
  const indexById = new Map(parameters.map((p) => [p.id, p.index]));
  return {
    parameters,
    displayText(id, value) {
      const index = indexById.get(id);
      return index === undefined ? '' : text(engine.vantorelle_parameter_display(index, value));
    },
  };
}
