// The converter in WebAssembly, for Node.js and bundlers: createQuorjet()
// resolves with a module whose convertTable(bytes) gives the script that
// the quorjet command writes for a folder holding only that table, and
// whose convertPieces(read, write, name) and convertBlob(blob, name) give
// it piece by piece. The converter is the web build's ES module, which
// holds its WebAssembly: its build for Node.js where Node.js (or a bundler
// for it) resolves #converter, the page's build (browsers and their
// Workers) elsewhere (package.json's imports).
import createQuorjet from '#converter';

export { createQuorjet };
