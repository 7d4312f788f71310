// A site folder as a user hosts it (the release archive's): the WAM's
// descriptor names this version, every link and picture of its pages (the
// try-it page and the manual) leads to a file of the site and, with a
// #fragment, to an element of that page, and its engine plays the golden
// scenarios that fit the web whole, bit for bit.
//   node site_check.mjs SITE GOLDEN_DIR VERSION
import fs from 'node:fs';
import path from 'node:path';

import { decodeOutput, firstDifference, interleave, parseScenario, webTimeline } from './lib/scenario.js';
import { createScope, playTimeline } from './lib/worklet.mjs';

const [site, goldenDir, version] = process.argv.slice(2);
const ids = ['rt60', 'furnish', 'solidWall', 'reflectWall', 'predelay', 'dryWet', 'distance'];

const descriptor = JSON.parse(fs.readFileSync(path.join(site, 'wam', 'descriptor.json'), 'utf8'));
if (descriptor.name !== 'Vantorelle' || descriptor.version !== version)
  throw new Error(`descriptor: ${descriptor.name} ${descriptor.version}, expected Vantorelle ${version}`);
for (const file of ['index.html', 'wam/index.js', 'wam/processor.js', 'manual/index.html'])
  if (!fs.existsSync(path.join(site, file))) throw new Error(`${file} is missing`);

const pages = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
  ? pages(path.join(dir, e.name)) : e.name.endsWith('.html') ? [path.join(dir, e.name)] : []));
const idsOf = (file) => new Set([...fs.readFileSync(file, 'utf8').matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]));
const broken = [];
for (const file of pages(site)) {
  const html = fs.readFileSync(file, 'utf8');
  for (const [, target] of html.matchAll(/\s(?:href|src)="([^"]+)"/g)) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(target)) continue;
    const [rawPath, fragment] = target.split('#', 2);
    const linked = path.resolve(path.dirname(file), decodeURIComponent(rawPath) || path.basename(file));
    const where = `${path.relative(site, file)}: ${target}`;
    if (!linked.startsWith(path.resolve(site) + path.sep)) broken.push(`${where} leads out of the site`);
    else if (!fs.existsSync(linked)) broken.push(`${where}: no such file`);
    else if (fragment !== undefined && !idsOf(linked).has(fragment)) broken.push(`${where}: no element #${fragment}`);
  }
}
if (broken.length > 0) throw new Error(`broken links:\n${broken.join('\n')}`);
console.log(`${pages(site).length} pages, every link resolves`);

// Before its script runs, the page names its input in plain words.
const input = fs.readFileSync(path.join(site, 'index.html'), 'utf8').match(/<p>Input: [\s\S]*?<\/p>/);
const inputText = input && input[0].replace(/<[^>]*>/g, '');
if (inputText !== 'Input: the demo loop.') throw new Error(`the page opens with "${inputText}"`);

for (const name of ['g01-defaults-44k', 'g03-diffusers-impulse']) {
  const timeline = webTimeline(parseScenario(fs.readFileSync(path.join(goldenDir, `${name}.scn`), 'utf8')),
    { otherSplits: true });
  const golden = decodeOutput(new Uint8Array(fs.readFileSync(path.join(goldenDir, `${name}.out`))).buffer);
  const scope = await createScope(site, timeline.rate);
  const { output } = await playTimeline(scope, timeline, ids, golden.seeds);
  const at = firstDifference(interleave(output), golden.samples);
  if (at !== -1) throw new Error(`${name}: differs from the golden output at sample ${at}`);
  console.log(`${name}: ${timeline.frames} frames match`);
}
