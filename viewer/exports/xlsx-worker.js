// The page's Worker that writes the XLSX file of a view, away from the
// page: it makes the table again from what the page made it of (the
// sandbox's declarations, packed as the sandbox sends them, the DATA list
// as prepareScript read it, the script's bytes), arranges the view, and
// writes the workbook into a ZIP stream whose pieces it gathers into Blobs
// as they come, so that the file is never whole in its memory. The page
// sends {start: {declared, nvar, count, long, name, view, size}}, then the
// script's bytes and the items' offsets in pieces ({bytes, at}, {starts,
// at}), then {write}. The Worker posts {progress} (a share, 0 to 1) as it
// writes, then {blob}, or {error} (a message for the reader); the page
// ends it for a Cancel.

import { XLSX_TYPE, ZIP_LIBRARY, writeWorkbook } from './xlsx.js';
import { ZipStream } from './zip-stream.js';
import { tableOf } from '../model/declarations.js';
import { unpackedDeclarations } from '../sandbox/packed.js';
import { arrange } from '../model/view.js';

// The archive's pieces go into a Blob of their own each time they reach
// this size: the browser may keep a Blob out of the Worker's memory.
const BLOB_BYTES = 1 << 24;

// The table being sent: what {start} gave, and the bytes and offsets
// that the pieces fill.
let job = null;

// Writes the file of `job`, posting its progress and then the file.
async function writeFile({ declared, nvar, count, long, name, view, bytes, starts }) {
  const fflate = await import(ZIP_LIBRARY);
  const layout = arrange(tableOf(unpackedDeclarations(declared), { nvar, starts, count, long }, bytes, name), view);
  const blobs = [];
  let pieces = [];
  let size = 0;
  const zip = new ZipStream(fflate, (piece) => {
    pieces.push(piece);
    size += piece.length;
    if (size >= BLOB_BYTES) {
      blobs.push(new Blob(pieces));
      pieces = [];
      size = 0;
    }
  });
  writeWorkbook(layout, zip, (progress) => self.postMessage({ progress }));
  self.postMessage({ blob: new Blob([...blobs, ...pieces], { type: XLSX_TYPE }) });
}

self.addEventListener('message', /** @param {MessageEvent} event */ async ({ data }) => {
  if (data.start) {
    job = { ...data.start, bytes: new Uint8Array(data.start.size), starts: new Uint32Array(data.start.count) };
  } else if (data.bytes) {
    job.bytes.set(data.bytes, data.at);
  } else if (data.starts) {
    job.starts.set(data.starts, data.at);
  } else {
    try {
      await writeFile(job);
    } catch (error) {
      self.postMessage({ error: error.message });
    }
  }
});
