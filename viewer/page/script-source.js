// Where the viewer's table script comes from: its bytes, a file that the
// reader picked, or its address. The page's Worker (data-worker.js) reads
// it into bytes, away from the page's thread, or the page itself where it
// has no Worker.

import { bodyBytes } from '../model/script-data.js';

// The bytes of the script `source`: a Uint8Array as it is, a Blob (a
// picked File) read whole, or a string, the script's address, fetched.
// Rejects with an Error that says, in the reader's words, why the script
// could not be read.
/** @param {Uint8Array | Blob | string} source */
export async function scriptBytesOf(source) {
  if (source instanceof Uint8Array) return source;
  if (source instanceof Blob) {
    try {
      return new Uint8Array(await source.arrayBuffer());
    } catch (error) {
      throw new Error(`The script could not be read (${error.message}).`);
    }
  }
  try {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`);
    return await bodyBytes(response);
  } catch (error) {
    const hint = location.protocol === 'file:'
      ? ' A page opened from a folder may not read other files: pick the script with the file chooser, or serve the folder over HTTP.'
      : '';
    throw new Error(`The script could not be read from ${source} (${error.message}).${hint}`);
  }
}
