// The page's Worker that writes the XLSX file of a view, away from the
// page: it makes the table again from what the page made it of (the
// sandbox's declarations, the DATA list as prepareScript read it, the
// script's bytes), arranges the view, and writes the workbook into a ZIP
// stream whose pieces it gathers into Blobs as they come, so that the file
// is never whole in its memory. It posts {progress} (a share, 0 to 1) as
// it goes, then {blob}, or {error} (a message for the reader); the page
// ends it for a Cancel.

import { XLSX_TYPE, ZIP_LIBRARY, writeWorkbook } from './xlsx.js';
import { ZipStream } from './zip-stream.js';
import { tableOf } from '../model/declarations.js';
import { arrange } from '../model/view.js';

// The archive's pieces go into a Blob of their own each time they reach
// this size: the browser may keep a Blob out of the Worker's memory.
const BLOB_BYTES = 1 << 24;

self.addEventListener('message', /** @param {MessageEvent} event */ async ({ data: { declared, data, bytes, name, view } }) => {
  try {
    const fflate = await import(ZIP_LIBRARY);
    const layout = arrange(tableOf(declared, data, bytes, name), view);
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
  } catch (error) {
    self.postMessage({ error: error.message });
  }
});
