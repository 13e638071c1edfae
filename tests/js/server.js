// A static file server on localhost for the browser tests. Into each page
// it serves (but the sandbox's frame, which no test reads) it puts a
// recorder of the page's uncaught errors and of what its
// Content-Security-Policy blocked, which browser.js reads: every engine's
// tests see them alike. The recorder is a script of the server's own
// address, which a page's policy of 'self' lets run.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const RECORDER_PATH = '/quorjet-recorder.js';
const RECORDER = 'window.quorjetPageErrors = [];'
  + 'addEventListener("error", (e) => quorjetPageErrors.push(String(e.message)));'
  + 'addEventListener("unhandledrejection", (e) => quorjetPageErrors.push(`unhandled rejection: ${e.reason && e.reason.message || e.reason}`));'
  + 'addEventListener("securitypolicyviolation", (e) => quorjetPageErrors.push(`blocked: ${e.effectiveDirective} ${e.blockedURI}`));\n';

function recorded(file, bytes) {
  if (path.extname(file) !== '.html' || path.basename(file) === 'sandbox.html') return bytes;
  return Buffer.from(bytes.toString('latin1').replace('<head>', `<head><script src="${RECORDER_PATH}"></script>`), 'latin1');
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

// Serves the files below each folder of `roots` ({'/prefix/': folder}) on
// a free port of 127.0.0.1; anything else is 404. Every path asked for goes
// into `asked`, where given, a WebSocket's too, which is refused.
// `headersOf(pathname)` gives a file's headers besides its type, where
// given. Resolves with the server once it listens.
function serve(roots, asked = null, headersOf = () => ({})) {
  const server = http.createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://localhost');
    asked?.push(pathname);
    if (pathname === RECORDER_PATH) {
      response.writeHead(200, { 'Content-Type': 'text/javascript' });
      response.end(RECORDER);
      return;
    }
    for (const [prefix, folder] of Object.entries(roots)) {
      if (!pathname.startsWith(prefix)) continue;
      const file = path.join(folder, decodeURIComponent(pathname.slice(prefix.length)));
      if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) break;
      const body = recorded(file, fs.readFileSync(file));
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Content-Length': body.length, ...headersOf(pathname),
      });
      response.end(body);
      return;
    }
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found');
  });
  server.on('upgrade', (request, socket) => {
    asked?.push(new URL(request.url, 'http://localhost').pathname);
    socket.destroy();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The viewer from the source tree, with the charting library and the ZIP
// library where the web build puts them beside the page.
const VIEWER_ROOTS = {
  '/viewer/vendor/echarts/': path.resolve(__dirname, '../../web/chart/node_modules/echarts/dist'),
  '/viewer/vendor/fflate/': path.resolve(__dirname, '../../web/bundler/node_modules/fflate/esm'),
  '/viewer/': path.resolve(__dirname, '../../viewer'),
};

module.exports = { serve, VIEWER_ROOTS };
