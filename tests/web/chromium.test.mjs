// The web build in a real browser: Debian's chromium, driven by
// puppeteer-core, loads the site from a local server. The WAM is loaded as
// a WAM host loads it and renders scenarios in OfflineAudioContexts, bit for
// bit against the golden outputs and the native engine; the page is used as
// a person uses it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../../formats/web/tools/serve.mjs';
import { decodeFloatWav } from '../../formats/web/site/wav.js';
import { dataDir, describeDifference, goldenDir, goldenPrefix, nativeReference, npm, scenarios, site, timelineOf,
  workDir } from './lib/env.mjs';
import { chunkBytes, encodeOutput, firstDifference, freshRuntimeSeeds, interleave } from './lib/scenario.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(path.join(npm, 'package.json'))('puppeteer-core');
const ids = ['rt60', 'furnish', 'solidWall', 'reflectWall', 'predelay', 'dryWet', 'distance'];
const names = ['RT60', 'Furnish', 'SolidWl', 'ReflcWl', 'Predlay', 'Dry/Wet', 'Distnce'];
const defaults = [0.65, 0.75, 0.75, 0.75, 0.54, 0.5, 0.0].map(Math.fround);
const { golden, web } = scenarios();

let server;
let browser;
let host;  // the test host page

before(async () => {
  server = await serve({ '/': site, '/test/': here, '/data/golden/': goldenDir, '/data/web/': dataDir });
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(workDir, 'chromium-')),
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required',
      '--mute-audio', '--no-first-run'],
  });
  host = await openPage(`${server.url}test/browser/host.html`);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

// A page whose console errors, uncaught exceptions and failed requests are
// collected in page.problems.
async function openPage(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800 });
  page.problems = [];
  page.on('console', (m) => { if (m.type() === 'error') page.problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => page.problems.push(`exception: ${e.message}`));
  page.on('requestfailed', (r) => page.problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) page.problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === 'true', { timeout: 60000 });
  return page;
}

async function render(url, options) {
  const result = await host.evaluate((u, o) => window.host.render(u, o), url, options);
  const floats = (text) => new Float32Array(new Uint8Array(Buffer.from(text, 'base64')).buffer);
  return { seeds: result.seeds, channels: [floats(result.left), floats(result.right)] };
}

function assertSame(actual, expected, what) {
  const at = firstDifference(actual, expected);
  assert.equal(at, -1, `${what}: ${at < 0 ? '' : describeDifference(at, actual, expected)}`);
}

test('a WAM host finds the descriptor, the module and a stereo node with seven float parameters', async () => {
  const d = await host.evaluate(() => window.host.describe());
  assert.equal(d.descriptor.name, 'Vantorelle');
  assert.equal(d.descriptor.vendor, 'fenwhistle');
  assert.equal(d.descriptor.apiVersion, '2.0.0');
  assert.match(d.descriptor.version, /^\d+\.\d+\.\d+$/);
  for (const flag of ['hasAudioInput', 'hasAudioOutput', 'hasAutomationInput']) assert.equal(d.descriptor[flag], true);
  assert.equal(d.isConstructor, true);
  assert.equal(d.moduleId, d.descriptor.identifier);
  assert.deepEqual(d.node, {
    isAudioWorkletNode: true, numberOfInputs: 1, numberOfOutputs: 1, channelCount: 2, channelCountMode: 'explicit',
  });
  assert.deepEqual(Object.keys(d.parameterInfo), ids);
  Object.values(d.parameterInfo).forEach((p, i) => {
    assert.deepEqual([p.id, p.type, p.label, p.minValue, p.maxValue, p.defaultValue],
      [ids[i], 'float', names[i], 0, 1, defaults[i]]);
  });
  assert.equal(d.stateIsUint8Array, true);
  assert.deepEqual(d.state, [...chunkBytes(defaults)]);
  assert.deepEqual(d.seeds, freshRuntimeSeeds(1)[0], 'the first instance of a fresh run-time');
});

test('setState takes exactly 28 bytes, clamped, and ignores any other length', async () => {
  const values = [-0.25, 2.0, 0.3, 0.3, 0.3, 0.3, 0.3];
  const clamped = [0.0, 1.0, 0.3, 0.3, 0.3, 0.3, 0.3];
  const results = await host.evaluate((s) => window.host.states(s),
    [[...chunkBytes(values)], [...chunkBytes(values)].slice(0, 27), [...chunkBytes(values), 0], [], null]);
  for (const r of results) assert.deepEqual(r, [...chunkBytes(clamped)]);
});

test('the AudioWorklet keeps subnormal numbers (no flush-to-zero under the engine)', async () => {
  assert.equal(await host.evaluate(() => window.host.workletKeepsSubnormals()), true);
});

test('the golden scenarios, as far as they fit the web, give the golden output in Chromium', async () => {
  for (const scenario of golden) {
    const timeline = timelineOf(scenario.file, { otherSplits: true });
    if (timeline.frames === 0) continue;
    const expected = goldenPrefix(scenario, timeline.frames);
    const { channels } = await render(`/data/golden/${path.basename(scenario.file)}`,
      { seeds: expected.seeds, otherSplits: true });
    assertSame(interleave(channels), expected.samples, `${scenario.name}, ${timeline.frames} frames`);
  }
});

test('with the seeds of a fresh run-time, the output is the native engine\'s for the same blocks', async () => {
  const [seeds] = freshRuntimeSeeds(1);
  for (const scenario of [...web, ...golden]) {
    const timeline = timelineOf(scenario.file);
    if (timeline.frames === 0) continue;
    const dir = scenario.file.startsWith(dataDir) ? 'web' : 'golden';
    const rendered = await render(`/data/${dir}/${path.basename(scenario.file)}`);
    assert.deepEqual(rendered.seeds, seeds);
    const actual = interleave(rendered.channels);
    fs.writeFileSync(path.join(workDir, `${scenario.name}.chromium.out`), new Uint8Array(encodeOutput(seeds, rendered.channels)));
    assertSame(actual, nativeReference(scenario, seeds, timeline.frames, 'chromium'), `${scenario.name}, ${timeline.frames} frames`);
  }
});

test('a second instance in the same context draws the next seeds, as in a native host\'s process', async () => {
  const second = freshRuntimeSeeds(2)[1];
  const scenario = web[0];
  const rendered = await render(`/data/web/${path.basename(scenario.file)}`, { instance: 2 });
  assert.deepEqual(rendered.seeds, second);
  assertSame(interleave(rendered.channels), nativeReference(scenario, second, timelineOf(scenario.file).frames, 'second'),
    scenario.name);
});

// ---- the page -------------------------------------------------------------

async function controlTexts(page) {
  return page.$$eval('.control', (rows) => rows.map((row) => ({
    label: row.querySelector('label').textContent,
    labelFor: row.querySelector('label').htmlFor,
    type: row.querySelector('input').type,
    id: row.querySelector('input').id,
    output: row.querySelector('output').value,
    outputFor: row.querySelector('output').htmlFor.value,
    valueText: row.querySelector('input').getAttribute('aria-valuetext'),
  })));
}

async function setSlider(page, id, value) {
  await page.$eval(`#${id}`, (slider, v) => {
    slider.value = v;
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  }, String(value));
}

async function renderOnPage(page) {
  await page.click('#render-button');
  await page.waitForFunction(() => !document.getElementById('render-button').disabled
    && document.getElementById('render-status').textContent.startsWith('Rendered'), { timeout: 60000 });
}

// Clicks Download and returns the WAV file Chromium saved.
async function download(page, cdp, dir) {
  const done = new Promise((resolve, reject) => {
    const listener = (event) => {
      if (event.state === 'completed') { cdp.off('Browser.downloadProgress', listener); resolve(event.guid); }
      if (event.state === 'canceled') { cdp.off('Browser.downloadProgress', listener); reject(new Error('download canceled')); }
    };
    cdp.on('Browser.downloadProgress', listener);
  });
  const named = new Promise((resolve) => cdp.once('Browser.downloadWillBegin', (e) => resolve(e.suggestedFilename)));
  await page.click('#download');
  const [guid, name] = await Promise.all([done, named]);
  return { name, wav: decodeFloatWav(new Uint8Array(fs.readFileSync(path.join(dir, guid))).buffer) };
}

function assertAudible(wav, what) {
  let peak = 0;
  for (const c of wav.channels) {
    for (const v of c) {
      assert.ok(Number.isFinite(v), `${what}: a finite render`);
      peak = Math.max(peak, Math.abs(v));
    }
  }
  assert.ok(peak > 0.01, `${what}: not silent (peak ${peak})`);
}

test('the page: controls with DAW texts, Render and Download, a user\'s file, no console errors', async () => {
  const page = await openPage(server.url);
  assert.match(await page.title(), /Vantorelle/);

  const rows = await controlTexts(page);
  assert.deepEqual(rows.map((r) => r.label), names);
  assert.deepEqual(rows.map((r) => r.output), ['6', '3', '3', '3', '1194', '0.500000', '0.000000']);
  for (const r of rows) {
    assert.equal(r.type, 'range');
    assert.equal(r.labelFor, r.id);
    assert.equal(r.outputFor, r.id);
    assert.equal(r.valueText, r.output);
  }
  fs.writeFileSync(path.join(workDir, 'page.png'), await page.screenshot({ fullPage: true }));

  const downloads = fs.mkdtempSync(path.join(workDir, 'downloads-'));
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });

  // The page rendered the demo loop at the defaults when it opened.
  const first = await download(page, cdp, downloads);
  assert.equal(first.name, 'demo-loop-vantorelle.wav');
  assert.equal(first.wav.sampleRate, 48000);
  assert.ok(first.wav.channels[0].length > 4 * 48000, 'the input and a tail');
  assertAudible(first.wav, 'the default render');

  // A control changes its text and the sound.
  await setSlider(page, 'dryWet', 1);
  await setSlider(page, 'rt60', 0.3);
  const texts = (await controlTexts(page)).map((r) => r.output);
  assert.equal(texts[5], '1.000000');
  assert.equal(texts[0], '2');
  assert.equal((await controlTexts(page))[0].valueText, '2');
  await renderOnPage(page);
  const second = await download(page, cdp, downloads);
  assertAudible(second.wav, 'the render after the change');
  assert.ok(second.wav.channels[0].length > first.wav.channels[0].length, 'RT60 step 2 rings longer');
  assert.notDeepEqual(second.wav.channels[0].subarray(0, 48000), first.wav.channels[0].subarray(0, 48000));

  // A file the browser cannot decode: a message, nothing else changed.
  const before = await page.$eval('#input-name', (e) => e.textContent);
  const junk = path.join(workDir, 'not-audio.wav');
  fs.writeFileSync(junk, 'this is no audio at all\n'.repeat(40));
  await (await page.$('#file')).uploadFile(junk);
  await page.waitForFunction(() => !document.getElementById('message').hidden);
  assert.match(await page.$eval('#message', (e) => e.textContent), /not-audio\.wav.*cannot decode/);
  assert.equal(await page.$eval('#input-name', (e) => e.textContent), before);
  assert.equal(await page.$eval('#download', (e) => e.disabled), false);

  // A file it can: a mono 44.1 kHz WAV renders at its own rate.
  const tone = new Float32Array(22050).map((_, i) => (i < 2205 ? 0.5 * Math.sin(i / 5) : 0));
  const { encodeWav } = await import('../../formats/web/site/wav.js');
  const toneFile = path.join(workDir, 'tone.wav');
  fs.writeFileSync(toneFile, new Uint8Array(encodeWav([tone], 44100)));
  await (await page.$('#file')).uploadFile(toneFile);
  await page.waitForFunction(() => document.getElementById('input-name').textContent.includes('tone.wav'));
  await page.waitForFunction(() => document.getElementById('message').hidden);
  await page.waitForFunction(() => document.getElementById('render-status').textContent.startsWith('Rendered'));
  const third = await download(page, cdp, downloads);
  assert.equal(third.name, 'tone-vantorelle.wav');
  assert.equal(third.wav.sampleRate, 44100);
  assertAudible(third.wav, 'the render of the user\'s file');

  assert.deepEqual(page.problems, []);
  assert.deepEqual(host.problems, []);
});

test('the page names its input and links to the download, the user guide, the documentation, the changelog', async () => {
  const page = await openPage(server.url);
  assert.match(await page.$eval('#drop-zone p', (e) => e.textContent),
    /^Input: the demo loop \(\d+\.\d\d s, 48000 Hz, 2 channels\)\.$/);
  const links = await page.$$eval('footer a[id^="link-"]', (list) => list.map((a) => [a.id, a.href]));
  assert.deepEqual(links.map(([id]) => id), ['link-download', 'link-guide', 'link-docs', 'link-changelog']);
  const manual = await browser.newPage();
  for (const [id, href] of links) {
    const response = await manual.goto(href);
    assert.equal(response.status(), 200, `${id}: ${href}`);
    const fragment = new URL(href).hash.slice(1);
    if (fragment) assert.ok(await manual.$(`[id="${fragment}"]`), `${id}: no #${fragment} in ${href}`);
    assert.match(await manual.title(), /Vantorelle/);
  }
  // The guide's pictures load.
  await manual.goto(links[1][1]);
  assert.ok(await manual.$$eval('img', (list) => list.length > 0 && list.every((i) => i.complete && i.naturalWidth > 0)));
  await manual.close();
  assert.deepEqual(page.problems, []);
});

test('the page: the factory presets in a menu, live playback wet and dry', async () => {
  const page = await openPage(server.url);
  const tsv = fs.readFileSync(path.join(here, '..', '..', 'presets', 'factory.tsv'), 'utf8').trim().split('\n');
  const header = tsv[0].split('\t');
  const presets = tsv.slice(1).map((line) => Object.fromEntries(line.split('\t').map((v, i) => [header[i], v])));
  assert.equal(await page.$eval('#presets', (e) => e.hidden), false);
  const options = await page.$$eval('#preset option', (list) => list.map((o) => o.textContent).slice(1));
  assert.deepEqual(options, presets.map((p) => p.name));

  // Playing, then a preset: the controls show its values as a DAW would.
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('play').textContent === 'Stop');
  const { engineFromModule } = await import('../../formats/web/wam/processor.js');
  const engine = engineFromModule(new WebAssembly.Module(fs.readFileSync(path.join(site, 'wam', 'vantorelle.wasm'))));
  const display = (i, v) => {
    const bytes = new Uint8Array(engine.memory.buffer, engine.vantorelle_parameter_display(i, v) >>> 0);
    return Buffer.from(bytes.subarray(0, bytes.indexOf(0))).toString();
  };
  const last = presets.length - 1;
  await page.select('#preset', String(last));
  assert.deepEqual((await controlTexts(page)).map((r) => r.output), ids.map((id, i) => display(i, Math.fround(Number(presets[last][id])))));
  assert.equal(await page.$eval('#preset-description', (e) => e.textContent), presets[last].description);
  await page.click('input[name="monitor"][value="dry"]');
  await page.click('input[name="monitor"][value="wet"]');
  await setSlider(page, 'distance', 0.5);
  await page.click('#play');
  assert.equal(await page.$eval('#play', (e) => e.textContent), 'Play');
  await page.click('#reset');
  assert.deepEqual((await controlTexts(page)).map((r) => r.output), ['6', '3', '3', '3', '1194', '0.500000', '0.000000']);
  assert.equal(await page.$eval('#preset', (e) => e.value), '');
  assert.deepEqual(page.problems, []);
});
