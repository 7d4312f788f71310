// A site folder as a user hosts it (the release archive's): the WAM's
// descriptor names this version, and its engine plays the golden scenarios
// that fit the web whole, bit for bit.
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
for (const file of ['index.html', 'wam/index.js', 'wam/processor.js'])
  if (!fs.existsSync(path.join(site, file))) throw new Error(`${file} is missing`);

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
