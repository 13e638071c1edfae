// The converter of the web build in Node.js against the native program: the
// same script, byte for byte, for the examples, the fuzz seeds and tables
// made here to probe the line rules.
// Usage: node wasm_test.js <built quorjet> <web site folder>
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { exampleTables } = require('./convert.js');

const [quorjet, site] = process.argv.slice(2);
const wasm = path.resolve(site || '', 'quorjet_wasm.js');
if (!site || !fs.existsSync(wasm)) {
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
  converter = await require(wasm)();
});

const sets = {
  'every example': Object.fromEntries(exampleTables().map((file) => [path.basename(file), fs.readFileSync(file)])),
  'every fuzz seed': filesIn(SEEDS),
  'the generated tables': generatedTables(),
};
for (const [description, tables] of Object.entries(sets)) {
  test(`convertTable writes the native script for ${description}`, () => {
    const native = nativeRuns(tables);
    for (const [name, bytes] of Object.entries(tables)) {
      const script = converter.convertTable(new Uint8Array(bytes));
      assert.ok(script instanceof Uint8Array, name);
      // Compared as Buffers, so that a difference shows where it is.
      assert.deepEqual(Buffer.from(script), native[name].script, name);
    }
  });
}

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
