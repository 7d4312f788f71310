// A static file server on the loopback interface, for trying the site
// (`make web-serve`) and for the browser tests. GET and HEAD only; paths are
// resolved inside their folder and nothing outside it is served.
//
// node serve.mjs SITE_DIR [PORT]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.wav': 'audio/wav',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.scn': 'text/plain; charset=utf-8',
  '.out': 'application/octet-stream',
};

/** The file a request path names under the mounts ({prefix: dir}), or null. */
function resolve(mounts, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  for (const [prefix, dir] of Object.entries(mounts).sort((a, b) => b[0].length - a[0].length)) {
    if (!decoded.startsWith(prefix)) continue;
    const root = path.resolve(dir);
    let file = path.resolve(root, `.${path.posix.sep}${decoded.slice(prefix.length)}`);
    if (file !== root && !file.startsWith(root + path.sep)) return null;
    try {
      if (fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
      if (fs.statSync(file).isFile()) return file;
    } catch {
      return null;
    }
    return null;
  }
  return null;
}

/**
 * Serves the mounts on 127.0.0.1; port 0 takes a free one.
 * @returns {Promise<{url: string, close: () => Promise<void>}>}
 */
export function serve(mounts, port = 0) {
  const server = http.createServer((request, response) => {
    const headers = { 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff' };
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { ...headers, Allow: 'GET, HEAD' }).end();
      return;
    }
    const file = resolve(mounts, new URL(request.url, 'http://127.0.0.1').pathname);
    if (!file) {
      response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    const type = kTypes[path.extname(file).toLowerCase()] || 'application/octet-stream';
    response.writeHead(200, { ...headers, 'Content-Type': type, 'Content-Length': fs.statSync(file).size });
    if (request.method === 'HEAD') response.end();
    else fs.createReadStream(file).pipe(response);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      done({
        url: `http://127.0.0.1:${bound}/`,
        close: () => new Promise((closed) => {
          server.closeAllConnections();
          server.close(() => closed());
        }),
      });
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir, port = '8000'] = process.argv.slice(2);
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('usage: node serve.mjs SITE_DIR [PORT] (the site folder holds index.html; run make web first)');
    process.exit(2);
  }
  const { url } = await serve({ '/': dir }, Number(port));
  console.log(`Serving ${path.resolve(dir)} at ${url} (Ctrl-C stops)`);
}
