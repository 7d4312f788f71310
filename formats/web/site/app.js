// The try-it page: the demo loop or the user's own file through the WAM,
// live and rendered offline, with the seven controls showing what a DAW
// shows. The page is a WAM host like any other: it loads wam/ the way a web
// audio workstation does.
import Vantorelle, { loadParameterTable } from './wam/index.js';
import { initializeWamHost } from './wam/sdk/index.js';
import { declaredSampleRate, encodeWav } from './wav.js';
import { drawSpectrogram } from './spectrogram.js';

// The tail rule of the command-line renderer: after the input, until the
// output has stayed below -96 dBFS for 100 ms, at most 30 s.
const kQuietLevel = 1.5848931924611134e-5;
const kQuietSeconds = 0.1;
const kTailCapSeconds = 30;
// decodeAudioData resamples to its context's rate: decode at the file's own
// rate where the header tells it, else at this one.
const kDefaultRate = 48000;

const $ = (id) => document.getElementById(id);

let table = null;        // the parameter table and display texts
const values = new Map();  // parameter id -> the float the engine gets
let demo = null;         // the demo loop, decoded
let input = null;        // { buffer: AudioBuffer, name, isDemo }
let live = null;         // { context, wam, source }
let rendered = null;     // { channels, sampleRate, name }
let renderSerial = 0;

function showMessage(text) {
  const message = $('message');
  message.textContent = text;
  message.hidden = !text;
}

function seconds(frames, rate) {
  return `${(frames / rate).toFixed(2)} s`;
}

// ---- parameters -----------------------------------------------------------

function stateBytes() {
  const bytes = new Uint8Array(4 * table.parameters.length);
  const view = new DataView(bytes.buffer);
  table.parameters.forEach((p) => view.setFloat32(4 * p.index, values.get(p.id), true));
  return bytes;
}

function setValue(id, value, moveSlider) {
  values.set(id, value);
  const text = table.displayText(id, value);
  const slider = $(id);
  if (moveSlider) slider.value = String(value);
  slider.setAttribute('aria-valuetext', text);
  $(`${id}-text`).value = text;
  if (live) {
    live.wam.audioNode.scheduleEvents({
      type: 'wam-automation',
      time: live.context.currentTime,
      data: { id, value, normalized: false },
    });
  }
}

function setAll(newValues) {
  for (const p of table.parameters) setValue(p.id, Math.fround(newValues[p.id]), true);
}

async function setUpPresets() {
  let presets = [];
  try {
    const response = await fetch('presets.json');
    if (response.ok) presets = await response.json();
  } catch {
    presets = [];
  }
  if (!Array.isArray(presets) || presets.length === 0) return;
  const select = $('preset');
  presets.forEach((preset, i) => select.add(new Option(preset.name, String(i))));
  select.addEventListener('change', () => {
    const preset = presets[Number(select.value)];
    $('preset-description').textContent = preset ? preset.description : '';
    if (preset) setAll(preset.values);
  });
  $('presets').hidden = false;
}

function setUpControls() {
  for (const p of table.parameters) {
    values.set(p.id, p.defaultValue);
    const slider = $(p.id);
    slider.addEventListener('input', () => {
      $('preset').value = '';
      $('preset-description').textContent = '';
      setValue(p.id, Math.fround(Number(slider.value)), false);
    });
  }
  $('reset').addEventListener('click', () => {
    $('preset').value = '';
    $('preset-description').textContent = '';
    setAll(Object.fromEntries(table.parameters.map((p) => [p.id, p.defaultValue])));
  });
}

// ---- input ----------------------------------------------------------------

async function decode(bytes) {
  const declared = declaredSampleRate(bytes);
  const rate = declared >= 3000 && declared <= 768000 ? declared : kDefaultRate;
  const context = new OfflineAudioContext(2, 1, rate);
  return context.decodeAudioData(bytes);
}

async function setInput(next) {
  input = next;
  $('input-name').textContent = next.isDemo ? 'the demo loop' : `“${next.name}”`;
  const { buffer } = next;
  $('input-details').textContent = ` (${seconds(buffer.length, buffer.sampleRate)}, ${buffer.sampleRate} Hz, ` +
    `${buffer.numberOfChannels === 1 ? 'mono' : `${buffer.numberOfChannels} channels`})`;
  $('use-demo').hidden = next.isDemo;
  if (live && live.source) await startPlaying().catch(() => stopPlaying());
  await render();
}

async function openFile(file) {
  if (!file) return;
  let buffer;
  try {
    buffer = await decode(await file.arrayBuffer());
  } catch {
    showMessage(`“${file.name}” could not be opened: this browser cannot decode it as audio. ` +
      'The input is unchanged.');
    return;
  }
  if (buffer.length === 0) {
    showMessage(`“${file.name}” holds no audio. The input is unchanged.`);
    return;
  }
  showMessage('');
  await setInput({ buffer, name: file.name, isDemo: false });
}

function setUpInput() {
  const file = $('file');
  file.addEventListener('change', () => {
    const chosen = file.files[0];
    file.value = '';
    openFile(chosen);
  });
  $('use-demo').addEventListener('click', () => {
    showMessage('');
    setInput(demo);
  });
  const zone = $('drop-zone');
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) zone.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('dragging');
    openFile(event.dataTransfer.files[0]);
  });
}

// ---- listening ------------------------------------------------------------

function stopSource() {
  if (live && live.source) {
    live.source.stop();
    live.source.disconnect();
    live.source = null;
  }
}

async function liveContext() {
  const rate = input.buffer.sampleRate;
  if (live && live.context.sampleRate === rate) return live;
  if (live) {
    stopSource();
    live.wam.audioNode.destroy();
    await live.context.close();
    live = null;
  }
  // The context runs at the input's rate, so that what plays is what renders.
  const context = new AudioContext({ sampleRate: rate, latencyHint: 'playback' });
  const [groupId] = await initializeWamHost(context);
  const wam = await Vantorelle.createInstance(groupId, context, stateBytes());
  live = { context, wam, source: null };
  return live;
}

function route() {
  if (!live || !live.source) return;
  const node = live.wam.audioNode;
  live.source.disconnect();
  node.disconnect();
  if (document.querySelector('input[name="monitor"]:checked').value === 'wet') {
    live.source.connect(node);
    node.connect(live.context.destination);
  } else {
    live.source.connect(live.context.destination);
  }
}

async function startPlaying() {
  stopSource();
  const { context } = await liveContext();
  await context.resume();
  stopSource();
  live.source = new AudioBufferSourceNode(context, { buffer: input.buffer, loop: true });
  route();
  live.source.start();
  $('play').textContent = 'Stop';
}

function stopPlaying() {
  stopSource();
  $('play').textContent = 'Play';
}

function setUpListening() {
  $('play').addEventListener('click', () => {
    if (live && live.source) {
      stopPlaying();
      return;
    }
    startPlaying().catch(() => showMessage('This browser could not start audio playback.'));
  });
  for (const radio of document.querySelectorAll('input[name="monitor"]')) radio.addEventListener('change', route);
}

// ---- rendering ------------------------------------------------------------

// Where the render ends: the first frame from the end of the input on after
// which the output has stayed quiet for kQuietSeconds.
function tailEnd(channels, inputFrames, rate) {
  const hold = Math.ceil(kQuietSeconds * rate);
  const total = channels[0].length;
  let lastLoudEnd = 0;
  for (let i = 0; i < total; ++i) {
    for (const c of channels) if (Math.abs(c[i]) >= kQuietLevel) lastLoudEnd = i + 1;
    const end = i + 1;
    if (end >= inputFrames && end >= lastLoudEnd + hold) return end;
  }
  return total;
}

async function render() {
  const serial = ++renderSerial;
  const { buffer, name } = input;
  const rate = buffer.sampleRate;
  const button = $('render-button');
  button.disabled = true;
  $('download').disabled = true;
  $('render-status').textContent = 'Rendering…';
  try {
    const context = new OfflineAudioContext({
      numberOfChannels: 2,
      length: buffer.length + Math.round(kTailCapSeconds * rate),
      sampleRate: rate,
    });
    const [groupId] = await initializeWamHost(context);
    const wam = await Vantorelle.createInstance(groupId, context, stateBytes());
    const source = new AudioBufferSourceNode(context, { buffer });
    source.connect(wam.audioNode);
    wam.audioNode.connect(context.destination);
    source.start(0);
    const result = await context.startRendering();
    wam.audioNode.destroy();
    if (serial !== renderSerial) return;
    const all = [result.getChannelData(0), result.getChannelData(1)];
    const length = tailEnd(all, buffer.length, rate);
    const channels = all.map((c) => c.slice(0, length));
    rendered = { channels, sampleRate: rate, name: input.isDemo ? 'demo-loop' : name.replace(/\.[^.]*$/, '') };
    drawSpectrogram($('picture'), channels, rate, buffer.length);
    const capped = length === all[0].length ? ', cut at the 30 s cap while still ringing' : '';
    $('render-status').textContent = `Rendered ${seconds(length, rate)}: the input and ` +
      `${seconds(length - buffer.length, rate)} of tail${capped}.`;
    $('download').disabled = false;
  } catch {
    if (serial === renderSerial) $('render-status').textContent = 'The render failed in this browser.';
  } finally {
    if (serial === renderSerial) button.disabled = false;
  }
}

function download() {
  if (!rendered) return;
  const wav = encodeWav(rendered.channels, rendered.sampleRate);
  const url = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = `${rendered.name}-vantorelle.wav`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function setUpRendering() {
  $('render-button').addEventListener('click', () => render());
  $('download').addEventListener('click', download);
}

// ---- start ----------------------------------------------------------------

async function start() {
  table = await loadParameterTable();
  setUpControls();
  setUpInput();
  setUpListening();
  setUpRendering();
  await setUpPresets();
  const response = await fetch('demo-loop.wav');
  if (!response.ok) throw new Error('no demo loop');
  demo = { buffer: await decode(await response.arrayBuffer()), name: 'demo-loop.wav', isDemo: true };
  await setInput(demo);
  document.body.dataset.ready = 'true';
}

start().catch(() => showMessage('This page needs a browser with WebAssembly and AudioWorklet support.'));
