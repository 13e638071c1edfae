// The public face of quorjet_wasm.js, added to the module that
// createQuorjet() resolves with.

// The script that the program writes for a folder holding only the table
// file `bytes` (a Uint8Array), as a Uint8Array.
Module['convertTable'] = (bytes) => Module['convert'](bytes, 'table.qb')['script'];
