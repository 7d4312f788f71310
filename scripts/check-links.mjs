// Every relative link and picture in the Markdown files given resolves
// inside ROOT: the file exists there (a folder link to a folder), and a
// #fragment names a heading of the Markdown file it points to. Links with a
// scheme (https:, mailto:) are not followed. Prints each broken link and
// exits 1 if there is one.
//   node check-links.mjs ROOT FILE_OR_FOLDER...
// Folders are searched for .md files. Also imported by the web build, which
// gives its rendered headings the same anchors.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// A heading's anchor as forges make it: lower case, punctuation other than
// hyphens and underscores dropped, each blank a hyphen.
export function slug(heading) {
  return heading.trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
}

// The text outside fenced code blocks, and outside code spans too.
const withoutFences = (markdown) => markdown.replace(/^(```|~~~)[^\n]*\n[\s\S]*?^\1[^\n]*$/gm, '');
const prose = (markdown) => withoutFences(markdown).replace(/(`+)[\s\S]*?\1/g, '');

// The anchor of a heading (its Markdown text) in a file whose earlier
// headings' anchors are counted in SEEN: a repeated one is numbered.
export function headingAnchor(text, seen) {
  const base = slug(text.replace(/`/g, ''));
  const n = seen.get(base) ?? 0;
  seen.set(base, n + 1);
  return n === 0 ? base : `${base}-${n}`;
}

// The anchors of a Markdown file's headings.
export function anchors(markdown) {
  const seen = new Map();
  return new Set([...withoutFences(markdown).matchAll(/^#{1,6}[ \t]+(.*?)[ \t#]*$/gm)]
    .map(([, text]) => headingAnchor(text, seen)));
}

// The targets of a Markdown file's links and pictures: inline ones, reference
// definitions and the src or href of HTML tags.
export function targets(markdown) {
  const text = prose(markdown);
  const found = [];
  for (const m of text.matchAll(/!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+["'(][^)]*)?\)/g)) found.push(m[1]);
  for (const m of text.matchAll(/^[ ]{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)/gm)) found.push(m[1]);
  for (const m of text.matchAll(/<(?:img|a|source)\b[^>]*?\s(?:src|href)\s*=\s*"([^"]+)"/gi)) found.push(m[1]);
  return found;
}

// What is wrong with each broken link of FILE, as lines of text.
export function brokenLinks(root, file) {
  const problems = [];
  const markdown = fs.readFileSync(file, 'utf8');
  const inside = (p) => p === root || p.startsWith(root + path.sep);
  for (const target of targets(markdown)) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(target) || target.startsWith('//')) continue;
    const [rawPath, fragment] = target.split('#', 2);
    const linked = rawPath === '' ? file : path.resolve(path.dirname(file), decodeURIComponent(rawPath));
    const where = `${path.relative(root, file)}: ${target}`;
    if (!inside(linked)) problems.push(`${where}: leads out of ${root}`);
    else if (!fs.existsSync(linked)) problems.push(`${where}: ${path.relative(root, linked)} is missing`);
    else if (fragment !== undefined && linked.endsWith('.md') && !anchors(fs.readFileSync(linked, 'utf8')).has(fragment))
      problems.push(`${where}: no heading #${fragment} in ${path.relative(root, linked)}`);
  }
  return problems;
}

function markdownFiles(entry) {
  if (!fs.statSync(entry).isDirectory()) return [entry];
  return fs.readdirSync(entry, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))
    .flatMap((e) => (e.isDirectory() ? markdownFiles(path.join(entry, e.name))
      : e.name.endsWith('.md') ? [path.join(entry, e.name)] : []));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [root, ...entries] = process.argv.slice(2).map((p) => path.resolve(p));
  if (!root || entries.length === 0) {
    console.error('usage: node check-links.mjs ROOT FILE_OR_FOLDER...');
    process.exit(2);
  }
  const files = entries.flatMap(markdownFiles);
  const problems = files.flatMap((f) => brokenLinks(root, f));
  for (const p of problems) console.log(`broken link: ${p}`);
  console.log(`${files.length} Markdown files, ${problems.length} broken links`);
  process.exit(problems.length === 0 ? 0 : 1);
}
