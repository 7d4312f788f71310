// make bench-web: the engine per stereo frame at 48 kHz in 128-frame blocks,
// native (the SSE2 path), WebAssembly in node, WebAssembly in Chromium (on
// the page's thread, and the whole WAM graph in an OfflineAudioContext), in
// one run with the rounds alternating; medians and ratios to native.
//
// node bench.mjs --native web-bench-native --site SITE --npm NPM_DIR
//   [--rounds 7] [--seconds 20] [--chromium /usr/bin/chromium]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

import { serve } from '../../formats/web/tools/serve.mjs';
import { engineFromModule } from '../../formats/web/wam/processor.js';
import { benchEngine, kWorkloads, makeNoise } from './wasm_bench.js';

const args = { rounds: '7', seconds: '20', chromium: '/usr/bin/chromium' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const frames = Math.round(Number(args.seconds) * 48000 / 128) * 128;
const rounds = Number(args.rounds);
const here = path.dirname(fileURLToPath(import.meta.url));

const engine = engineFromModule(new WebAssembly.Module(fs.readFileSync(path.join(args.site, 'wam', 'vantorelle.wasm'))));
const noise = makeNoise(frames);
const puppeteer = createRequire(path.resolve(args.npm, 'package.json'))('puppeteer-core');
const server = await serve({ '/': args.site, '/bench/': here });
const browser = await puppeteer.launch({
  executablePath: args.chromium,
  headless: true,
  userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'vantorelle-bench-')),
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--mute-audio', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.goto(`${server.url}bench/bench.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');

  const results = {};
  const add = (key, v) => (results[key] ??= []).push(v);
  for (let round = 0; round < rounds; ++round) {
    for (const workload of Object.keys(kWorkloads)) {
      add(`${workload} native`, Number(execFileSync(args.native, [workload, String(frames)]).toString()));
      add(`${workload} node`, benchEngine(engine, workload, noise, () => performance.now()));
      add(`${workload} chromium`, await page.evaluate((w, n) => window.bench.engine(w, n), workload, frames));
      const offline = await page.evaluate((w, n) => window.bench.offline(w, n), workload, frames);
      add(`${workload} graph`, offline.graph);
      add(`${workload} graph-baseline`, offline.baseline);
    }
    process.stderr.write(`round ${round + 1} of ${rounds}\n`);
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const cpu = os.cpus()[0]?.model ?? 'unknown CPU';
  console.log(`${cpu}; ${rounds} rounds of ${args.seconds} s of noise at 48 kHz, 128-frame blocks; ns per stereo frame, medians`);
  console.log('| settings | native SSE2 | wasm in node | wasm in Chromium | WAM graph in Chromium (graph without it) | node / native | Chromium / native |');
  console.log('|---|---|---|---|---|---|---|');
  for (const workload of Object.keys(kWorkloads)) {
    const m = (what) => median(results[`${workload} ${what}`]);
    console.log(`| ${workload} | ${m('native').toFixed(1)} | ${m('node').toFixed(1)} | ${m('chromium').toFixed(1)} | ` +
      `${m('graph').toFixed(1)} (${m('graph-baseline').toFixed(1)}) | ${(m('node') / m('native')).toFixed(2)} | ` +
      `${(m('chromium') / m('native')).toFixed(2)} |`);
  }
} finally {
  await browser.close();
  await server.close();
}
