// The converter of the web build in Node.js against the native program: the
// same script, byte for byte, for the examples, the fuzz seeds and tables
// made here to probe the line rules.
// Usage: node wasm_test.js <built quorjet> <web build folder>
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { after, before, test } = require('node:test');

const { exampleTables } = require('./convert.js');

const [quorjet, build] = process.argv.slice(2);
// The web build's converter for Node.js.
const wasm = path.resolve(build || '', 'node/quorjet_wasm.mjs');
if (!build || !fs.existsSync(wasm)) {
  console.error(`${wasm} is missing: build it with cmake --workflow --preset web`);
  process.exit(1);
}

const SEEDS = path.resolve(__dirname, '../../fuzz/corpus/convert');

// Tables that the examples and seeds may not cover: every byte value inside
// a header line and a data line, each line ending, Ctrl-Z, and lines
// longer than any buffer, ending on either side of the usual buffer sizes.
function generatedTables() {
  const tables = {};
  const table = (...lines) => Buffer.from(lines.join(''), 'latin1');
  for (let byte = 0; byte < 256; byte++) {
    const c = String.fromCharCode(byte);
    tables[`byte_${byte}.qb`] = table(`TITLE="a${c}b";\r\n`, `MYKEY${c}="x";\r\n`, 'DATA=\r\n', `1${c}2 3;\r\n`);
  }
  const lines = ['STUB="a";\r\n', 'VALUES("a")="x","y";\r\n', 'DATA=\r\n', '1 2;\r\n'];
  for (const [name, ending] of [['cr', '\r'], ['crlf', '\r\n'], ['lf', '\n'], ['lfcr', '\n\r']]) {
    tables[`ending_${name}.qb`] = table(...lines.map((line) => line.replace('\r\n', ending)));
    tables[`ending_${name}_unended.qb`] = table(...lines.map((line) => line.replace('\r\n', ending))).subarray(0, -ending.length);
  }
  tables['ctrl_z_header.qb'] = table('TITLE="a";\r\n\x1a', ...lines);
  tables['ctrl_z_data.qb'] = table(...lines.slice(0, 3), '1\x1a 2;\r\n');
  tables['ctrl_z_end.qb'] = table(...lines, '\x1a');
  for (const size of [4095, 4096, 4097, 65535, 65536, 65537, 300000]) {
    tables[`long_title_${size}.qb`] = table(`TITLE="${'t'.repeat(size)}";\r\n`, ...lines);
    tables[`long_data_${size}.qb`] = table(...lines.slice(0, 3), `${'1 '.repeat(size)}2;\r\n`);
    tables[`long_values_${size}.qb`] = table('STUB="a";\r\n', `VALUES("a")=${'"v",'.repeat(size / 4)}"w";\r\n`, 'DATA=\r\n1;\r\n');
  }
  tables['empty.qb'] = table();
  return tables;
}

// The native program's scripts and console for each table of `tables`
// ({name: bytes}), every table converted alone in a folder of its own, as
// convertTable sees it.
function nativeRuns(tables) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-wasm-'));
  try {
    const runs = {};
    for (const [name, bytes] of Object.entries(tables)) {
      const folder = fs.mkdtempSync(path.join(root, 'table-'));
      fs.writeFileSync(path.join(folder, name), bytes);
      const run = childProcess.spawnSync(path.resolve(quorjet), [], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
      if (run.error) throw run.error;
      assert.equal(run.status, 0, `${name}: ${run.stdout}${run.stderr}`);
      runs[name] = { script: fs.readFileSync(path.join(folder, `${name}.js`)), console: run.stdout.toString('latin1') };
    }
    return runs;
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

const filesIn = (folder) => Object.fromEntries(
  fs.readdirSync(folder).filter((name) => name.endsWith('.qb')).sort().map((name) => [name, fs.readFileSync(path.join(folder, name))]));

let converter;
before(async () => {
  converter = await (await import(pathToFileURL(wasm).href)).default();
});

const sets = {
  'every example': Object.fromEntries(exampleTables().map((file) => [path.basename(file), fs.readFileSync(file)])),
  'every fuzz seed': filesIn(SEEDS),
  'the generated tables': generatedTables(),
};
// The table's bytes handed out `size` at a time, as convertPieces reads
// them, and the script's pieces gathered.
function convertInPieces(bytes, size, name = 'table.qb') {
  let offset = 0;
  const pieces = [];
  const read = (capacity) => {
    const piece = bytes.subarray(offset, offset + Math.min(size, capacity));
    offset += piece.length;
    return piece;
  };
  // Each piece is a view of the converter's memory: copied at once.
  const run = converter.convertPieces(read, (piece) => pieces.push(Buffer.from(piece)), name);
  return { ...run, script: Buffer.concat(pieces) };
}

for (const [description, tables] of Object.entries(sets)) {
  test(`convertTable writes the native script for ${description}`, () => {
    const native = nativeRuns(tables);
    for (const [name, bytes] of Object.entries(tables)) {
      const script = converter.convertTable(new Uint8Array(bytes));
      assert.ok(script instanceof Uint8Array, name);
      // Compared as Buffers, so that a difference shows where it is.
      assert.deepEqual(Buffer.from(script), native[name].script, name);
      // Every version of the data block this build runs, the plain one the
      // reference, and the table read piece by piece, in odd sizes.
      for (const version of converter.dataPaths()) {
        const run = converter.convertWithDataPath(new Uint8Array(bytes), 'table.qb', version);
        assert.deepEqual(Buffer.from(run.script), native[name].script, `${name}, ${version}`);
      }
      for (const size of [1, 4093, 1 << 20]) {
        const run = convertInPieces(new Uint8Array(bytes), size);
        assert.equal(run.exitCode, 0);
        assert.deepEqual(run.script, native[name].script, `${name}, read ${size} bytes at a time`);
      }
    }
  });
}

test('the web build has its vector kernel and the portable one beside the plain loop', () => {
  assert.deepEqual(converter.dataPaths(), ['plain', 'swar', 'simd128']);
  assert.throws(() => converter.convertWithDataPath(new Uint8Array(), 'table.qb', 'avx2'), /no such data block version/);
});

test('convertBlob reads a Blob piece by piece with FileReaderSync and gives back a Blob', async () => {
  // A Worker's FileReaderSync, for Blobs whose bytes this test knows.
  const known = new WeakMap();
  const blobOf = (bytes) => {
    const blob = new Blob([bytes]);
    known.set(blob, bytes);
    const slice = blob.slice.bind(blob);
    blob.slice = (start, end) => {
      const part = slice(start, end);
      known.set(part, bytes.subarray(start, end));
      return part;
    };
    return blob;
  };
  const reads = [];
  globalThis.FileReaderSync = class {
    readAsArrayBuffer(blob) {
      const bytes = known.get(blob);
      reads.push(bytes.length);
      return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
    }
  };
  try {
    // About 9 MiB of lines of 77 lengths: many pieces, read and written.
    const lines = Array.from({ length: 120000 }, (_, k) => `${'7 '.repeat(k % 77)}${k}\r\n`);
    const tables = { 'long.qb': Buffer.from(['STUB="a";\r\n', 'DATA=\r\n', ...lines, ';\r\n'].join(''), 'latin1') };
    const native = nativeRuns(tables);
    const run = converter.convertBlob(blobOf(new Uint8Array(tables['long.qb'])), 'long.qb');
    assert.equal(run.console, native['long.qb'].console);
    assert.ok(run.script instanceof Blob);
    assert.deepEqual(Buffer.from(await run.script.arrayBuffer()), native['long.qb'].script);
    // Read once, in pieces of 4 MiB, never whole.
    assert.equal(reads.reduce((sum, size) => sum + size, 0), tables['long.qb'].length);
    assert.ok(reads.length > 2 && Math.max(...reads) <= 1 << 22, `reads of ${reads.join(', ')} bytes`);
  } finally {
    delete globalThis.FileReaderSync;
  }
});

test('the page\'s conversion names the table on the console as the program does', () => {
  const tables = { 'growth 100%.qb': fs.readFileSync(exampleTables()[0]), 'UPPER.QB': Buffer.from('DATA=\r\n1;\r\n') };
  const native = nativeRuns(tables);
  for (const [name, bytes] of Object.entries(tables)) {
    const run = converter.convert(new Uint8Array(bytes), name);
    assert.equal(run.console, native[name].console, name);
    assert.equal(run.exitCode, 0);
    assert.deepEqual(Buffer.from(run.script), native[name].script, name);
  }
  // Not a table file's name: the run finds nothing to convert.
  const none = converter.convert(new Uint8Array([1]), 'notes.txt');
  assert.deepEqual([none.console, none.script.length], ['Nfiles: 0 Press Enter\r\n', 0]);
});
