// What the node and Chromium tests share: the paths ctest passes, the
// scenario files, and the native reference of the web build's output.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { decodeOutput, parseScenario, webTimeline } from './scenario.js';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the tests run from ctest in the Linux build tree)`);
  return value;
}

export const site = required('VANTORELLE_WEB_SITE');
export const npm = required('VANTORELLE_WEB_NPM');
export const goldenDir = required('VANTORELLE_GOLDEN_DIR');
export const dataDir = required('VANTORELLE_WEB_DATA');
export const workDir = required('VANTORELLE_WEB_WORK');
const reference = required('VANTORELLE_WEB_REFERENCE');

/** The golden scenarios (with their outputs) and the web's own. */
export function scenarios() {
  const list = (dir) => fs.readdirSync(dir).filter((f) => f.endsWith('.scn')).sort()
    .map((f) => ({ name: f.replace(/\.scn$/, ''), file: path.join(dir, f) }));
  return {
    golden: list(goldenDir).map((s) => ({ ...s, golden: s.file.replace(/\.scn$/, '.out') })),
    web: list(dataDir),
  };
}

export function timelineOf(file, options) {
  return webTimeline(parseScenario(fs.readFileSync(file, 'utf8')), options);
}

/** The native engine's output for the web's blocks (tools/web_reference). */
export function nativeReference(scenario, seeds, frames, tag) {
  const out = path.join(workDir, `${scenario.name}.${tag}.native.out`);
  execFileSync(reference, [scenario.file, out, String(seeds[0]), String(seeds[1]), String(frames)]);
  return decodeOutput(new Uint8Array(fs.readFileSync(out)).buffer).samples;
}

export function goldenPrefix(scenario, frames) {
  const { seeds, samples } = decodeOutput(new Uint8Array(fs.readFileSync(scenario.golden)).buffer);
  return { seeds, samples: samples.subarray(0, 2 * frames) };
}

/** Where two outputs part, for a message. */
export function describeDifference(at, actual, expected) {
  if (at >= actual.length || at >= expected.length) return `${actual.length / 2} frames, ${expected.length / 2} expected`;
  return `frame ${Math.floor(at / 2)} ${at % 2 ? 'right' : 'left'}: ${actual[at]}, expected ${expected[at]}`;
}
