// Measures the web build's converter in Node.js: convertTable on a CR LF
// table held in memory (MiB of table per second, with each version of the
// data block that the build runs), and convertPieces on a table on disk,
// read and written a piece at a time, with the process's peak memory.
//   node bench/wasm.js [--tiny] [<web build folder>]
// (default build/web, where `cmake --workflow --preset web` puts its build
// for Node.js, node/quorjet_wasm.mjs;
// --tiny: small tables and two runs, to check that the benchmark works).
// Prints a Markdown table: medians of the runs (5 after a warm-up); the
// piecewise conversion runs once, in a process of its own, so that its peak
// is its own.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { median } = require('./median.js');

const args = process.argv.slice(2);
const tiny = args.includes('--tiny');
const pieces = args.includes('--pieces');
const build = args.find((a) => !a.startsWith('--')) || path.join(__dirname, '../build/web');
const memoryMiB = tiny ? 4 : 64;
const piecesMiB = tiny ? 16 : 2048;
const runs = tiny ? 2 : 5;

// The same numbers on every run: a small linear congruential generator, as
// bench/generate.cpp has.
let state = 12345;
const next = () => {
  state = (Math.imul(state, 1103515245) + 12345) >>> 0;
  return (state >>> 8) % 100000;
};

// About 1 MiB of CR LF data lines of about 80 bytes.
function dataMebibyte() {
  const lines = [];
  let size = 0;
  while (size < 1 << 20) {
    let line = '';
    while (line.length < 72) line += `${next()} `;
    line += `${next()}\r\n`;
    lines.push(line);
    size += line.length;
  }
  return Buffer.from(lines.join(''), 'latin1');
}

const HEADER = Buffer.from('CHARSET="ANSI";\r\nSTUB="row";\r\nHEADING="column";\r\nDATA=\r\n', 'latin1');

// Writes a table of `mib` MiB to `file`, a MiB at a time; returns its size.
function writeTable(file, mib) {
  const fd = fs.openSync(file, 'w');
  let size = fs.writeSync(fd, HEADER);
  const data = dataMebibyte();
  for (let i = 0; i < mib; i++) size += fs.writeSync(fd, data);
  size += fs.writeSync(fd, ';\r\n');
  fs.closeSync(fd);
  return size;
}

async function load() {
  const { default: createQuorjet } = await import(pathToFileURL(path.resolve(build, 'node/quorjet_wasm.mjs')).href);
  return createQuorjet();
}

// Converts `table` to `script` piece by piece; prints the seconds it took and
// the process's peak resident memory in MiB, as JSON.
async function convertPiecesOnce(table, script) {
  const converter = await load();
  const input = fs.openSync(table, 'r');
  const output = fs.openSync(script, 'w');
  const buffer = Buffer.alloc(1 << 20);
  const read = (size) => {
    const got = fs.readSync(input, buffer, 0, Math.min(size, buffer.length), null);
    return buffer.subarray(0, got);
  };
  const write = (bytes) => {
    for (let done = 0; done < bytes.length;) done += fs.writeSync(output, bytes, done);
  };
  const start = process.hrtime.bigint();
  const run = converter.convertPieces(read, write, 'table.qb');
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  fs.closeSync(input);
  fs.closeSync(output);
  if (run.exitCode !== 0) throw new Error(run.console);
  console.log(JSON.stringify({ seconds, peakMiB: process.resourceUsage().maxRSS / 1024 }));
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-wasm-bench-'));
  try {
    console.log(`Node.js ${process.version}, ${os.cpus()[0].model}, ${os.cpus().length} cores here`);
    console.log();
    console.log('| case | time | MiB/s | peak |');
    console.log('|---|---|---|---|');
    const file = path.join(work, 'memory.qb');
    const size = writeTable(file, memoryMiB);
    const bytes = new Uint8Array(fs.readFileSync(file));
    fs.rmSync(file);
    const converter = await load();
    const timed = (convert) => {
      convert();
      const times = [];
      for (let i = 0; i < runs; i++) {
        const start = process.hrtime.bigint();
        convert();
        times.push(Number(process.hrtime.bigint() - start) / 1e9);
      }
      return median(times);
    };
    const row = (name, seconds, peak) =>
      console.log(`| ${name} | ${seconds.toFixed(3)} s | ${(size / (1 << 20) / seconds).toFixed(0)} | ${peak} |`);
    row(`convertTable, ${memoryMiB} MiB CR LF`, timed(() => converter.convertTable(bytes)), '');
    for (const version of converter.dataPaths()) {
      const seconds = timed(() => converter.convertWithDataPath(bytes, 'table.qb', version));
      row(`&nbsp;&nbsp;data block ${version}`, seconds, '');
    }

    const table = path.join(work, 'table.qb');
    const tableSize = writeTable(table, piecesMiB);
    const child = childProcess.spawnSync(process.execPath, [__filename, '--pieces', build, table, `${table}.js`],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    if (child.status !== 0) throw new Error('the piecewise conversion failed');
    const { seconds, peakMiB } = JSON.parse(child.stdout.toString());
    console.log(`| convertPieces, ${piecesMiB} MiB CR LF, from and to disk | ${seconds.toFixed(3)} s | ` +
                `${(tableSize / (1 << 20) / seconds).toFixed(0)} | ${peakMiB.toFixed(0)} MiB |`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

if (pieces) {
  const [table, script] = args.filter((a) => !a.startsWith('--')).slice(1);
  convertPiecesOnce(table, script);
} else {
  main();
}
