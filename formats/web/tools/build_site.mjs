// Assembles the site: the WAM folder (descriptor, module, processor, engine,
// the SDK), the page with its seven controls, the demo loop and the factory
// presets. What the page and the descriptor say about the plug-in is read
// from the engine module itself, so it is the core's table.
//
// The documentation that the release archives ship (the README, the
// changelog, the licence and docs/) goes into manual/ as web pages.
//
// node build_site.mjs --source WEB_DIR --out SITE_DIR --engine ENGINE.wasm
//   --demo DEMO.wasm --sdk SDK_PACKAGE_DIR --presets FACTORY.tsv --version X.Y.Z
//   --docs PROJECT_DIR --marked MARKED_PACKAGE_DIR
import fs from 'node:fs';
import path from 'node:path';

import { engineFromModule } from '../wam/processor.js';
import { encodeWav } from '../site/wav.js';
import { writeManual } from './manual.mjs';
import { readFactoryPresets } from './presets.mjs';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const key of ['source', 'out', 'engine', 'demo', 'sdk', 'presets', 'version', 'docs', 'marked']) {
  if (!args[key]) throw new Error(`build_site: --${key} missing`);
}

const wasmExports = (file) => engineFromModule(new WebAssembly.Module(fs.readFileSync(file)));
const cText = (engine, pointer) => {
  const bytes = new Uint8Array(engine.memory.buffer, pointer >>> 0);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
};
const escape = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

// The shortest decimal that reads back as the float (for value attributes).
const floatText = (x) => {
  for (let digits = 1; digits <= 9; ++digits) {
    const s = String(Number(x.toPrecision(digits)));
    if (Math.fround(Number(s)) === x) return s;
  }
  return String(x);
};

const engine = wasmExports(args.engine);
const name = cText(engine, engine.vantorelle_effect_name());
const vendor = cText(engine, engine.vantorelle_vendor_name());
if (cText(engine, engine.vantorelle_version()) !== args.version) {
  throw new Error('build_site: the engine module is of another version than the build');
}
const parameters = [];
for (let i = 0; i < engine.vantorelle_parameter_count(); ++i) {
  const defaultValue = engine.vantorelle_parameter_default(i);
  parameters.push({
    id: cText(engine, engine.vantorelle_parameter_symbol(i)),
    name: cText(engine, engine.vantorelle_parameter_name(i)),
    defaultValue,
    display: cText(engine, engine.vantorelle_parameter_display(i, defaultValue)),
  });
}

const out = path.resolve(args.out);
const staging = `${out}.tmp`;
fs.rmSync(staging, { recursive: true, force: true });
fs.mkdirSync(path.join(staging, 'wam', 'sdk'), { recursive: true });
const write = (file, data) => fs.writeFileSync(path.join(staging, file), data);
const copy = (from, file) => fs.copyFileSync(from, path.join(staging, file));

// The WAM folder.
write('wam/descriptor.json', `${JSON.stringify({
  name,
  identifier: `urn:${vendor}:${name.toLowerCase()}`,
  vendor,
  version: args.version,
  apiVersion: '2.0.0',
  description: 'Stereo algorithmic room reverb',
  keywords: ['reverb', 'room', 'effect'],
  isInstrument: false,
  thumbnail: '',
  website: '',
  hasAudioInput: true,
  hasAudioOutput: true,
  hasAutomationInput: true,
  hasAutomationOutput: false,
  hasMidiInput: false,
  hasMidiOutput: false,
  hasMpeInput: false,
  hasMpeOutput: false,
  hasOscInput: false,
  hasOscOutput: false,
  hasSysexInput: false,
  hasSysexOutput: false,
}, null, 2)}\n`);
for (const file of ['index.js', 'processor.js']) copy(path.join(args.source, 'wam', file), `wam/${file}`);
copy(args.engine, 'wam/vantorelle.wasm');
const sdkPackage = JSON.parse(fs.readFileSync(path.join(args.sdk, 'package.json'), 'utf8'));
const sdkBundle = fs.readFileSync(path.join(args.sdk, 'dist', 'index.js'), 'utf8')
  .replace(/^\/\/# sourceMappingURL=.*$/m, '');
write('wam/sdk/index.js', `// ${sdkPackage.name} ${sdkPackage.version} (${sdkPackage.license}), its ES module bundle.\n${sdkBundle}`);
write('wam/sdk/NOTICE.txt', [
  `index.js is the ES module bundle of ${sdkPackage.name} ${sdkPackage.version} (${sdkPackage.description}),`,
  `by the ${sdkPackage.author}, under the ${sdkPackage.license} License. Its RingBuffer is adapted from`,
  'ringbuf.js and is under the Mozilla Public License 2.0, whose text follows.',
  '',
  fs.readFileSync(path.join(args.sdk, 'src', 'RingBuffer_LICENSE.txt'), 'utf8'),
].join('\n'));

// The demo loop.
const demo = wasmExports(args.demo);
const frames = demo.demo_render();
const interleaved = new Float32Array(demo.memory.buffer, demo.demo_samples() >>> 0, 2 * frames);
const left = new Float32Array(frames);
const right = new Float32Array(frames);
for (let i = 0; i < frames; ++i) {
  left[i] = interleaved[2 * i];
  right[i] = interleaved[2 * i + 1];
}
write('demo-loop.wav', new Uint8Array(encodeWav([left, right], demo.demo_rate())));

// The factory presets, when the project has them.
const presets = fs.existsSync(args.presets) ? readFactoryPresets(fs.readFileSync(args.presets, 'utf8'), parameters) : [];
write('presets.json', `${JSON.stringify(presets, null, 1)}\n`);

// The page.
const controls = parameters.map((p) => [
  '        <div class="control">',
  `          <label for="${p.id}">${escape(p.name)}</label>`,
  `          <input type="range" id="${p.id}" name="${p.id}" min="0" max="1" step="0.001"`,
  `                 value="${floatText(p.defaultValue)}" aria-valuetext="${escape(p.display)}">`,
  `          <output for="${p.id}" id="${p.id}-text">${escape(p.display)}</output>`,
  '        </div>',
].join('\n')).join('\n');
const page = fs.readFileSync(path.join(args.source, 'site', 'index.html'), 'utf8')
  .replaceAll('{{name}}', escape(name))
  .replaceAll('{{vendor}}', escape(vendor))
  .replaceAll('{{version}}', escape(args.version))
  .replace('{{controls}}', controls);
for (const file of fs.readdirSync(path.join(args.source, 'site'))) {
  if (file !== 'index.html') copy(path.join(args.source, 'site', file), file);
}
write('index.html', page);

// The documentation, for the page's links to it.
await writeManual({ project: args.docs, out: path.join(staging, 'manual'), marked: args.marked, name, version: args.version });

// Replace the previous site whole, so that it never holds stale files.
fs.rmSync(out, { recursive: true, force: true });
fs.renameSync(staging, out);
