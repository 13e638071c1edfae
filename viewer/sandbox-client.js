// The table script's declarations run in a sandboxed frame, for the
// viewer and for the <quorjet-table> element: the frame (sandbox.html)
// runs them in an opaque origin and answers with what they declared.
'use strict';

// What went wrong with a script, in the reader's words; `stopsAt` is the
// line where a page that loads the script stops, 0 when it would not.
class ScriptError extends Error {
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
function failureError({ message, line, syntax }, text) {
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

// A list as the sandbox sends it (its items' texts one after another, and
// each item's length, -1 for none) made a list again.
function unpackedList({ texts, lengths }) {
  const items = new Array(lengths.length);
  let at = 0;
  for (let k = 0; k < lengths.length; k++) {
    const length = lengths[k];
    items[k] = length < 0 ? null : texts.slice(at, at + length);
    at += Math.max(length, 0);
  }
  return items;
}

// The sandbox's declarations ({globals, vars}) with their lists unpacked.
function unpackedDeclarations({ globals, vars }) {
  const fieldsOf = (fields) => fields && Object.fromEntries(Object.entries(fields)
    .map(([key, value]) => [key, value !== null && typeof value === 'object' ? unpackedList(value) : value]));
  return { globals: fieldsOf(globals), vars: vars && vars.map(fieldsOf) };
}

// How long a loaded sandbox frame may take to say it is ready.
const SANDBOX_READY_MS = 5000;

// Runs the declarations `text` in a fresh sandboxed frame of the page
// `sandbox` (sandbox.html, from the page's own origin), put into `host`.
// Resolves with them; rejects with a ScriptError when they stop with an
// error or do not finish in time, or when `signal` is aborted; the frame
// goes either way.
function runInSandbox(text, signal, sandbox = 'sandbox.html', host = document.body) {
  return new Promise((resolve, reject) => {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.hidden = true;
    const limit = timeLimitMs(text);
    let timer = 0;
    let ready = false;
    function end() {
      clearTimeout(timer);
      window.removeEventListener('message', onMessage);
      signal.removeEventListener('abort', onAbort);
      frame.remove();
    }
    function onAbort() {
      end();
      reject(new ScriptError('Opening the script was cancelled.'));
    }
    function onMessage(event) {
      if (event.source !== frame.contentWindow || !event.data || typeof event.data !== 'object') return;
      if (event.data.ready) {
        ready = true;
        clearTimeout(timer);
        timer = setTimeout(() => {
          end();
          reject(new ScriptError(`The script was stopped after ${Math.round(limit / 1000)} seconds: its declarations `
            + 'had not finished, and a converted table\'s declarations take well under a second. It may run for ever.'));
        }, limit);
        frame.contentWindow.postMessage({ id: 1, text }, '*');
        return;
      }
      if (event.data.id !== 1) return;
      end();
      if (event.data.failure) reject(failureError(event.data.failure, text));
      else if (event.data.declared) resolve(unpackedDeclarations(event.data.declared));
      else reject(new ScriptError('The script\'s declarations could not be read.'));
    }
    if (signal.aborted) {
      reject(new ScriptError('Opening the script was cancelled.'));
      return;
    }
    window.addEventListener('message', onMessage);
    signal.addEventListener('abort', onAbort);
    // A frame that has loaded and still not said it is ready is no sandbox
    // of the page's: missing, or from another site, which it answers not.
    frame.addEventListener('load', () => {
      if (ready) return;
      timer = setTimeout(() => {
        end();
        reject(new ScriptError(`The sandbox frame (${new URL(sandbox, document.baseURI)}) did not answer: `
          + 'it must be served from the page\'s own site.'));
      }, SANDBOX_READY_MS);
    });
    frame.src = sandbox;
    host.append(frame);
  });
}
