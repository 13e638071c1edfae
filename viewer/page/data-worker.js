// The page's Worker that reads a table script's text: splits off its
// declarations and reads its DATA list, however long, away from the page.
// A module Worker, which imports the model as the page does.

import { prepareScript } from '../model/script-data.js';

self.addEventListener('message', /** @param {MessageEvent} event */ ({ data: { bytes } }) => {
  try {
    const prepared = prepareScript(bytes);
    self.postMessage({ prepared, bytes }, [bytes.buffer, prepared.starts.buffer]);
  } catch (error) {
    self.postMessage({ error: error.message, bytes }, [bytes.buffer]);
  }
});
