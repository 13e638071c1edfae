// The converter in WebAssembly, for Node.js and bundlers: createQuorjet()
// resolves with a module whose convertTable(bytes) gives the script that
// the quorjet command writes for a folder holding only that table, and
// whose convertPieces(read, write, name) and convertBlob(blob, name) give
// it piece by piece.
'use strict';

module.exports = { createQuorjet: require('./lib/quorjet_wasm.js') };
