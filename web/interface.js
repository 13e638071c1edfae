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
  // The table is read, and the script gathered, 4 MiB at a time: each read
  // of a Blob and each Blob made costs the browser a round trip to where it
  // keeps their bytes, which pieces of the converter's 64 KiB reads and
  // 1 MiB writes would pay many times as often (reading a File of 200 MB
  // 64 KiB at a time took Chromium 2.3 s, 4 MiB at a time 0.5 s).
  const PIECE = 1 << 22;
  const reader = new FileReaderSync();
  let piece = new Uint8Array(0);
  let used = 0;
  let offset = 0;
  const read = (size) => {
    if (used === piece.length) {
      piece = new Uint8Array(reader.readAsArrayBuffer(blob.slice(offset, offset + Math.max(size, PIECE))));
      offset += piece.length;
      used = 0;
    }
    const part = piece.subarray(used, used + size);
    used += part.length;
    return part;
  };
  const parts = [];
  const gathered = new Uint8Array(PIECE);
  let filled = 0;
  const flush = () => {
    if (filled) parts.push(new Blob([gathered.subarray(0, filled)]));
    filled = 0;
  };
  // Each piece is a view of the converter's memory: copied at once.
  const write = (bytes) => {
    if (filled + bytes.length > PIECE) flush();
    if (bytes.length > PIECE) {
      parts.push(new Blob([bytes]));
    } else {
      gathered.set(bytes, filled);
      filled += bytes.length;
    }
  };
  const run = Module['convertPieces'](read, write, name || blob.name || 'table.qb');
  flush();
  run['script'] = new Blob(parts, { type: 'text/javascript' });
  return run;
};
