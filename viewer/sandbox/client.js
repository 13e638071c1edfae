// The table script's declarations run in a sandboxed frame, for the
// viewer and for the <quorjet-table> element: the frame (sandbox.html)
// runs them in an opaque origin and answers with what they declared,
// through a port that it hands over with the token of its address.

import { isRecord, notAReply, unpackedDeclarations } from './packed.js';

// What went wrong with a script, in the reader's words; `stopsAt` is the
// line where a page that loads the script stops, 0 when it would not.
export class ScriptError extends Error {
  constructor(message, stopsAt = 0) {
    super(message);
    this.stopsAt = stopsAt;
  }
}

// A script's declarations run in well under a second; one still running
// after this long (ten seconds, and ten more for each megabyte of them) is
// taken for one that never ends.
function timeLimitMs(text) {
  return 10000 + text.length / 100;
}

// The line `line` (from 1) of `text`, cut to a readable length.
function lineText(text, line) {
  const found = text.split('\n')[line - 1];
  if (found === undefined) return '';
  const clean = found.replace(/\r$/, '');
  return clean.length > 120 ? `${clean.slice(0, 120)}…` : clean;
}

// The sandbox's report of an error in the declarations `text`.
function failureError({ message, line, syntax, sandbox }, text) {
  if (sandbox) return new ScriptError(`The sandbox could not run the script: ${message}.`);
  const shownLine = line ? lineText(text, line) : '';
  const quoted = shownLine ? ` It reads: ${shownLine}` : '';
  if (syntax) {
    return new ScriptError(line
      ? `Line ${line} of the script is not valid JavaScript, so a page that loads the script stops there.${quoted}`
      : 'The script is not valid JavaScript, so a page that loads it stops.', line || 1);
  }
  const detail = message.replace(/^Uncaught /, '');
  return new ScriptError(line
    ? `The script stops with an error on line ${line} (${detail}).${quoted}`
    : `The script stops with an error (${detail}).`, line || 1);
}

// The sandbox's reply: {declared: {globals, vars}}, its lists unpacked, or
// {failure: {message, line, syntax, sandbox}}.
function replyOf(data) {
  if (!isRecord(data)) notAReply();
  if ('failure' in data) {
    const { failure } = data;
    if (!isRecord(failure) || typeof failure.message !== 'string' || !Number.isInteger(failure.line) || failure.line < 0
      || typeof failure.syntax !== 'boolean' || typeof failure.sandbox !== 'boolean') notAReply();
    const { message, line, syntax, sandbox } = failure;
    return { failure: { message, line, syntax, sandbox } };
  }
  return { declared: unpackedDeclarations(data.declared) };
}

// A fresh token for a sandbox frame's address: 128 random bits in hex.
function sandboxToken() {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// How long a loaded sandbox frame may take to say it is ready.
const SANDBOX_READY_MS = 5000;

// Runs the declarations `text` in a fresh sandboxed frame of the page
// `sandbox` (sandbox.html, from the page's own origin), put into `host`.
// Resolves with them; rejects with a ScriptError when they stop with an
// error or do not finish in time, when the frame is navigated away or
// answers with no reply of a sandbox, or when `signal` is aborted; the
// frame goes either way. The text goes only through the port that the
// frame hands over with the token of its address, which a page taking the
// frame's place cannot know; nothing is posted to the frame's window.
/**
 * @param {string} text
 * @param {AbortSignal} signal
 * @param {string} [sandbox]
 * @param {ParentNode} [host]
 */
export function runInSandbox(text, signal, sandbox = 'sandbox.html', host = document.body) {
  return new Promise((resolve, reject) => {
    const token = sandboxToken();
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.hidden = true;
    const limit = timeLimitMs(text);
    let timer = 0;
    let port = null;
    let loads = 0;
    function end() {
      clearTimeout(timer);
      window.removeEventListener('message', onReady);
      signal.removeEventListener('abort', onAbort);
      port?.close();
      frame.remove();
    }
    function fail(message) {
      end();
      reject(new ScriptError(message));
    }
    function onAbort() {
      fail('Opening the script was cancelled.');
    }
    function onReply({ data }) {
      end();
      let reply;
      try {
        reply = replyOf(data);
      } catch {
        reject(new ScriptError('The script\'s declarations could not be read.'));
        return;
      }
      if (reply.failure) reject(failureError(reply.failure, text));
      else resolve(reply.declared);
    }
    function onReady(event) {
      if (port || event.source !== frame.contentWindow || !isRecord(event.data) || event.data.ready !== token
        || event.ports.length !== 1) return;
      [port] = event.ports;
      port.onmessage = onReply;
      clearTimeout(timer);
      timer = setTimeout(() => fail(`The script was stopped after ${Math.round(limit / 1000)} seconds: its declarations `
        + 'had not finished, and a converted table\'s declarations take well under a second. It may run for ever.'), limit);
      port.postMessage({ text });
    }
    if (signal.aborted) {
      reject(new ScriptError('Opening the script was cancelled.'));
      return;
    }
    window.addEventListener('message', onReady);
    signal.addEventListener('abort', onAbort);
    frame.addEventListener('load', () => {
      // The frame loads once; a second page in it was put there by another
      // page, and the frame's port went with the first.
      if (++loads > 1) {
        fail('The sandbox frame was navigated away by another page; the script\'s declarations were not read.');
        return;
      }
      if (port) return;
      // A frame that has loaded and still not said it is ready is no sandbox
      // of the page's: missing, from another site, which it answers not, or
      // kept from running by the site's Content-Security-Policy.
      timer = setTimeout(() => fail(`The sandbox frame (${new URL(sandbox, document.baseURI)}) did not answer: `
        + 'it must be served from the page\'s own site, with no Content-Security-Policy of the site\'s but '
        + 'frame-ancestors (the frame carries its own policy).'), SANDBOX_READY_MS);
    });
    frame.src = `${sandbox}#${token}`;
    host.append(frame);
  });
}
