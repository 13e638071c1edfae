// The page's Worker that reads a table script: fetches it, where the page
// gives its address, splits off its declarations and reads its DATA list,
// however long, away from the page. A module Worker, which imports the
// model as the page does.

import { prepareScript } from '../model/script-data.js';
import { scriptBytesOf } from './script-source.js';

self.addEventListener('message', async (/** @type {MessageEvent} */ { data: { source } }) => {
  let bytes;
  try {
    bytes = await scriptBytesOf(source);
  } catch (error) {
    self.postMessage({ unread: error.message });
    return;
  }
  try {
    const prepared = prepareScript(bytes);
    self.postMessage({ prepared, bytes }, [bytes.buffer, prepared.starts.buffer]);
  } catch (error) {
    self.postMessage({ error: error.message, bytes }, [bytes.buffer]);
  }
});
