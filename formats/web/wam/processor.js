// The audio side of the Vantorelle WAM. Both functions are handed to the
// AudioWorklet as source text (see index.js), so each stands alone: neither
// may use anything from this module's scope.

/**
 * The engine's exports from its compiled module. The module's only import
 * tells of memory growth, which the callers notice on their own (they check
 * the memory's buffer before each use).
 * @param {WebAssembly.Module} module
 */
export function engineFromModule(module) {
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    if (!imports[from]) imports[from] = {};
    imports[from][name] = () => {};
  }
  const { exports } = new WebAssembly.Instance(module, imports);
  if (exports._initialize) exports._initialize();
  return exports;
}

/**
 * Defines and registers the processor for `moduleId` in this AudioWorklet
 * scope (once; later calls return the class). One engine module instance,
 * one C run-time, serves every processor of the scope: each new processor
 * draws the next generator seeds from its rand, as a second instance in a
 * native host's process does.
 * @param {string} moduleId
 * @param {typeof engineFromModule} engineFromModule
 */
export function getVantorelleProcessor(moduleId, engineFromModule) {
  const scope = globalThis;
  const moduleScope = scope.webAudioModules.getModuleScope(moduleId);
  if (moduleScope.VantorelleProcessor) return moduleScope.VantorelleProcessor;
  const { WamProcessor, WamParameterInfo } = moduleScope;
  const kQuantum = 128;

  // No TextDecoder in an AudioWorklet scope; the engine's texts are ASCII.
  const readText = (engine, pointer) => {
    const bytes = new Uint8Array(engine.memory.buffer, pointer >>> 0);
    let text = '';
    for (let i = 0; bytes[i] !== 0; ++i) text += String.fromCharCode(bytes[i]);
    return text;
  };

  // Events without a time apply at the start of the next quantum; equal
  // times keep their order of arrival (the sort is stable).
  const timeOf = (queued) => (Number.isFinite(queued.event.time) ? queued.event.time : -Infinity);
  const byTime = (a, b) => {
    const x = timeOf(a);
    const y = timeOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
  };

  // Instances a host dropped without destroy() are released when collected.
  const released = new FinalizationRegistry((handle) => moduleScope.engine.vantorelle_destroy(handle));

  class VantorelleProcessor extends WamProcessor {
    constructor(options) {
      super(options);
      const { wasmBytes, seeds } = options.processorOptions;
      if (!moduleScope.engine) moduleScope.engine = engineFromModule(new WebAssembly.Module(wasmBytes));
      const engine = moduleScope.engine;
      this._engine = engine;
      this._handle = Array.isArray(seeds)
        ? engine.vantorelle_create_with_seeds(seeds[0] >>> 0, seeds[1] >>> 0)
        : engine.vantorelle_create();
      if (!this._handle) throw new RangeError('Vantorelle: no memory for another instance');
      released.register(this, this._handle, this);
      this._ids = [];
      this._names = [];
      this._indexById = new Map();
      const count = engine.vantorelle_parameter_count();
      for (let i = 0; i < count; ++i) {
        const id = readText(engine, engine.vantorelle_parameter_symbol(i));
        this._ids.push(id);
        this._names.push(readText(engine, engine.vantorelle_parameter_name(i)));
        this._indexById.set(id, i);
      }
      this._memory = null;
      this._bindViews();
    }

    // Views of the instance's buffers; memory growth (another instance
    // created in this scope) replaces the buffer they look at.
    _bindViews() {
      const engine = this._engine;
      const handle = this._handle;
      this._memory = engine.memory.buffer;
      const floats = (pointer) => new Float32Array(this._memory, pointer >>> 0, kQuantum);
      this._inL = floats(engine.vantorelle_input(handle, 0));
      this._inR = floats(engine.vantorelle_input(handle, 1));
      this._outL = floats(engine.vantorelle_output(handle, 0));
      this._outR = floats(engine.vantorelle_output(handle, 1));
      this._chunk = new Uint8Array(this._memory, engine.vantorelle_chunk(handle) >>> 0,
        engine.vantorelle_chunk_size());
    }

    _views() {
      if (this._engine.memory.buffer !== this._memory) this._bindViews();
    }

    _generateWamParameterInfo() {
      const info = {};
      this._ids.forEach((id, i) => {
        info[id] = new WamParameterInfo(id, {
          type: 'float',
          label: this._names[i],
          defaultValue: this._engine.vantorelle_parameter_default(i),
          minValue: 0,
          maxValue: 1,
        });
      });
      return info;
    }

    // The engine holds the values; the SDK's parameter objects and
    // interpolators are not used (values are applied as given, at their frame).
    _initialize() {
      this._parameterInfo = this._generateWamParameterInfo();
      this._parameterState = {};
      this._parameterInterpolators = {};
    }

    // The engine's index and value of a parameter update, or undefined.
    _parameterChange(update) {
      if (!update) return undefined;
      const index = this._indexById.get(update.id);
      let { value } = update;
      if (index === undefined || typeof value !== 'number') return undefined;
      if (update.normalized) value = this._parameterInfo[update.id].denormalize(value);
      return { index, value };
    }

    _setParameterValue(update) {
      const change = this._parameterChange(update);
      if (change) this._engine.vantorelle_set_parameter(this._handle, change.index, change.value);
    }

    _getParameterValues(normalized, parameterIds) {
      const ids = parameterIds && parameterIds.length ? parameterIds : this._ids;
      const values = {};
      for (const id of ids) {
        const index = this._indexById.get(id);
        if (index === undefined) continue;
        const value = this._engine.vantorelle_get_parameter(this._handle, index);
        values[id] = {
          id,
          value: normalized ? this._parameterInfo[id].normalize(value) : value,
          normalized,
        };
      }
      return values;
    }

    // The state is the 28-byte chunk every Vantorelle format saves.
    _getState() {
      this._views();
      this._engine.vantorelle_save_chunk(this._handle);
      return this._chunk.slice();
    }

    // Exactly 28 bytes restore the seven values, clamped to 0..1; anything
    // else leaves the state as it was.
    _setState(state) {
      let bytes = null;
      if (Object.prototype.toString.call(state) === '[object ArrayBuffer]') bytes = new Uint8Array(state);
      else if (ArrayBuffer.isView(state)) bytes = new Uint8Array(state.buffer, state.byteOffset, state.byteLength);
      if (!bytes || bytes.byteLength !== this._engine.vantorelle_chunk_size()) return;
      this._views();
      this._chunk.set(bytes);
      this._engine.vantorelle_load_chunk(this._handle);
    }

    async _onMessage(message) {
      const { id, request } = message.data || {};
      if (request === 'get/seeds') {
        const seeds = [this._engine.vantorelle_seed(this._handle, 0) >>> 0, this._engine.vantorelle_seed(this._handle, 1) >>> 0];
        this.port.postMessage({ id, response: request, content: seeds });
        return undefined;
      }
      return super._onMessage(message);
    }

    // An automation event becomes a change at its frame of this quantum.
    _processEvent(event, frame) {
      if (event.type !== 'wam-automation') return;
      const change = this._parameterChange(event.data);
      if (change) this._engine.vantorelle_queue_change(this._handle, frame, change.index, change.value);
      // Transport, MIDI, MPE, sysex and OSC events mean nothing to a reverb.
    }

    _frameOf(event) {
      // The SDK's rule: the event's offset from the quantum's start, rounded.
      const offset = event.time - scope.currentTime;
      return offset > 0 ? Math.round(offset * scope.sampleRate) : 0;
    }

    // The events due in this quantum go to the engine with their frames;
    // it splits the quantum there. Nothing is allocated here unless an event
    // is due.
    process(inputs, outputs) {
      if (this._destroyed) return false;
      if (!this._initialized) return true;
      this._views();
      const input = inputs[0];
      if (input && input.length > 0) {
        this._inL.set(input[0]);
        this._inR.set(input.length > 1 ? input[1] : input[0]);
      } else {
        this._inL.fill(0);
        this._inR.fill(0);
      }
      const queue = this._eventQueue;
      if (this._eventQueueRequiresSort) {
        queue.sort(byTime);
        this._eventQueueRequiresSort = false;
      }
      while (queue.length > 0) {
        const at = this._frameOf(queue[0].event);
        if (at >= kQuantum) break;
        const { id, event } = queue.shift();
        this._processEvent(event, at);
        if (id) this.port.postMessage({ id, response: 'add/event' });
        else this.port.postMessage({ event });
      }
      this._engine.vantorelle_process(this._handle, scope.sampleRate);
      const output = outputs[0];
      if (output && output.length > 0) {
        output[0].set(this._outL);
        if (output.length > 1) output[1].set(this._outR);
      }
      return true;
    }

    destroy() {
      if (this._destroyed) return;
      super.destroy();
      released.unregister(this);
      this._engine.vantorelle_destroy(this._handle);
      this._handle = 0;
    }
  }

  moduleScope.VantorelleProcessor = VantorelleProcessor;
  if (typeof scope.registerProcessor === 'function') scope.registerProcessor(moduleId, VantorelleProcessor);
  return VantorelleProcessor;
}
