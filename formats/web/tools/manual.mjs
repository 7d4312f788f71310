// The site's manual: the documentation that every release archive ships
// (README.md, CHANGELOG.md, LICENSE, THIRD-PARTY-NOTICES.md and docs/) as
// static pages in manual/, linked to each other as the Markdown files are,
// with the pictures beside them. README.md becomes its folder's index.html, X.md becomes X.html, the
// licence LICENSE.txt; a heading's anchor is the one forges give it, so the
// links' fragments hold.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { headingAnchor } from '../../../scripts/check-links.mjs';

const escape = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

// Where a file of the project lands in the manual (paths with '/').
export function manualPath(file) {
  if (path.posix.basename(file) === 'README.md') return path.posix.join(path.posix.dirname(file), 'index.html');
  if (file.endsWith('.md')) return file.replace(/\.md$/, '.html');
  if (path.posix.basename(file) === 'LICENSE') return `${file}.txt`;
  return file;
}

// A link of a Markdown file, pointed at what the manual holds.
function manualLink(href) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(href) || href.startsWith('//') || href.startsWith('#')) return href;
  const [target, fragment] = href.split('#', 2);
  const to = manualPath(target.endsWith('/') ? `${target}README.md` : target);
  return fragment === undefined ? to : `${to}#${fragment}`;
}

function page({ title, body, up, name, version }) {
  return `<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>${escape(title)} · ${escape(name)} ${escape(version)}</title>
  <link rel="icon" href="data:,">
  <link rel="stylesheet" href="${up}style.css">
  <link rel="stylesheet" href="${up}manual.css">
</head>
<body>
  <nav>
    <a href="${up}index.html">Try ${escape(name)}</a> ·
    <a href="${up}manual/index.html">User guide</a> ·
    <a href="${up}manual/index.html#download">Download</a> ·
    <a href="${up}manual/docs/index.html">Documentation</a> ·
    <a href="${up}manual/CHANGELOG.html">Changelog</a>
  </nav>
  <main>
${body}  </main>
</body>
</html>
`;
}

// Writes the manual of PROJECT into OUT, with the Markdown renderer of the
// marked package in MARKED.
export async function writeManual({ project, out, marked, name, version }) {
  const { Marked } = await import(pathToFileURL(path.join(marked, 'lib', 'marked.esm.js')).href);
  let seen = new Map();
  const renderer = new Marked({
    gfm: true,
    walkTokens(token) {
      if (token.type === 'link' || token.type === 'image') token.href = manualLink(token.href);
    },
    renderer: {
      heading({ tokens, depth, text }) {
        return `<h${depth} id="${headingAnchor(text, seen)}">${this.parser.parseInline(tokens)}</h${depth}>\n`;
      },
    },
  });

  const files = ['README.md', 'CHANGELOG.md', 'LICENSE', 'THIRD-PARTY-NOTICES.md',
    ...fs.readdirSync(path.join(project, 'docs')).sort().map((f) => `docs/${f}`)];
  for (const file of files) {
    const target = path.join(out, manualPath(file));
    fs.mkdirSync(path.dirname(target), { recursive: true });
    if (!file.endsWith('.md')) {
      fs.copyFileSync(path.join(project, file), target);
      continue;
    }
    const markdown = fs.readFileSync(path.join(project, file), 'utf8');
    const heading = renderer.lexer(markdown).find((t) => t.type === 'heading');
    seen = new Map();
    const up = '../'.repeat(file.split('/').length);
    const title = file === 'README.md' || !heading ? 'User guide' : heading.text.replace(/`/g, '');
    fs.writeFileSync(target, page({ title, body: renderer.parse(markdown), up, name, version }));
  }
}
