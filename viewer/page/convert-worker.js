// The page's Worker that converts table files, with the WebAssembly build
// of the converter (quorjet_wasm.js, the ES module that the web build puts
// at the site's top): the page stays responsive while a large table
// converts, and a conversion can be cancelled by ending the Worker. A
// module Worker.
import createQuorjet from '../quorjet_wasm.js';

const converter = createQuorjet();

// The table file is read here a piece at a time, and its script made as a
// Blob, so that converting a table of any size takes a few MiB of the
// Worker's memory. The script's bytes, which the page shows, are read back
// here too, so that the page copies none of them; a script too large for
// the browser to hold is given back as its download only.
self.addEventListener('message', /** @param {MessageEvent} event */ async ({ data: { file } }) => {
  try {
    const { script: download } = (await converter).convertBlob(file, 'table.qb');
    let script;
    try {
      script = new Uint8Array(new FileReaderSync().readAsArrayBuffer(download));
    } catch (error) {
      self.postMessage({ download, problem: `not shown: the browser could not hold its ${download.size} bytes (${error.message || error}).` });
      return;
    }
    self.postMessage({ script, download }, [script.buffer]);
  } catch (error) {
    self.postMessage({ error: `${error.message || error}` });
  }
});
