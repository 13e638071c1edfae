// The converter in WebAssembly, for Node.js and bundlers: createQuorjet()
// resolves with a module whose convertTable(bytes) gives the script that
// the quorjet command writes for a folder holding only that table, and
// whose convertPieces(read, write, name) and convertBlob(blob, name) give
// it piece by piece. The converter is the web build's generated script,
// which holds its WebAssembly and is a CommonJS module to Node.js.
import createQuorjet from './lib/quorjet_wasm.cjs';

export { createQuorjet };
