// The public face of quorjet_wasm.js, added to the module that
// createQuorjet() resolves with.

// The script that the program writes for a folder holding only the table
// file `bytes` (a Uint8Array), as a Uint8Array.
Module['convertTable'] = (bytes) => Module['convert'](bytes, 'table.qb')['script'];

// The script for the table file `blob` (a Blob or File), converted piece by
// piece, as a Blob: in a Worker, where FileReaderSync reads the table a
// piece at a time, so that a table of several GiB takes a few MiB of memory
// besides the script's Blob, which the browser may keep on disk. Returns
// {script: Blob, console: string, exitCode: number}.
Module['convertBlob'] = (blob, name) => {
  const reader = new FileReaderSync();
  const parts = [];
  let offset = 0;
  const read = (size) => {
    const piece = new Uint8Array(reader.readAsArrayBuffer(blob.slice(offset, offset + size)));
    offset += piece.length;
    return piece;
  };
  // Each piece is a view of the converter's memory: the Blob copies it.
  const write = (bytes) => parts.push(new Blob([bytes]));
  const run = Module['convertPieces'](read, write, name || blob.name || 'table.qb');
  run['script'] = new Blob(parts, { type: 'text/javascript' });
  return run;
};
