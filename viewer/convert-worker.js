// The page's Worker that converts table files, with the WebAssembly build
// of the converter (quorjet_wasm.js beside the page): the page stays
// responsive while a large table converts, and a conversion can be
// cancelled by ending the Worker.
'use strict';

importScripts('quorjet_wasm.js');

const converter = createQuorjet();

// The one call into the converter: the table file's bytes in, the script's
// bytes out.
async function convert(bytes) {
  return (await converter).convertTable(new Uint8Array(bytes));
}

// The table file is read here, and the script's download made here, so
// that the page copies none of their bytes.
self.addEventListener('message', async ({ data: { file } }) => {
  try {
    const script = await convert(await file.arrayBuffer());
    const download = new Blob([script], { type: 'text/javascript' });
    self.postMessage({ script, download }, [script.buffer]);
  } catch (error) {
    self.postMessage({ error: `${error.message || error}` });
  }
});
