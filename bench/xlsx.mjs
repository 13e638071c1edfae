// Measures the viewer's XLSX export in Node.js on the viewer test's table
// of a million cells (1,000 × 1,000, each its own index) and on a million
// cells with a decimal each and DECIMALS (1,000 × 100 × 10): the whole
// file (xlsxPartsOf, fflate's deflating included) and its XML alone (the
// sheets' rows written into parts that keep nothing), in seconds.
//   node bench/xlsx.mjs [--tiny] [<built quorjet>]
// (default build/release/quorjet; --tiny: 10,000 cells and two runs, to
// check that the benchmark works). Prints a Markdown table: medians of the
// runs (3, after a warm-up).

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { arrange, defaultView } from '../viewer/model/view.js';
import { writeWorkbook, xlsxPartsOf } from '../viewer/exports/xlsx.js';
import { tableOfScript } from '../tests/js/node_table.mjs';
import { fflate } from '../tests/js/fflate.mjs';

const require = createRequire(import.meta.url);
const { median } = require('./median.js');
const { convertTables } = require('../tests/js/convert.js');

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const tiny = args.includes('--tiny');
const quorjet = args.find((a) => !a.startsWith('--')) ?? path.join(here, '../build/release/quorjet');
const side = tiny ? 100 : 1000;
const runs = tiny ? 2 : 3;

const quoted = (count, name) => Array.from({ length: count }, (_, k) => `"${name(k)}"`).join(',');
const file = (lines) => Buffer.from(`${lines.join('\r\n')}\r\n`, 'latin1');
const TABLES = {
  'index.qb': file(['TITLE="Each cell its index";', 'STUB="row";', 'HEADING="column";',
    `VALUES("row")=${quoted(side, (k) => `r${k + 1}`)};`, `VALUES("column")=${quoted(side, (k) => `c${k + 1}`)};`, 'DATA=',
    ...Array.from({ length: side }, (_, r) => Array.from({ length: side }, (_, c) => side * r + c).join(' ')), ';']),
  'decimals.qb': file(['TITLE="A decimal each";', 'DECIMALS=1;', 'STUB="region";', 'HEADING="year","series";',
    `VALUES("region")=${quoted(side, (k) => `region ${k + 1}`)};`, `VALUES("year")=${quoted(side / 10, (k) => 1900 + k)};`,
    `VALUES("series")=${quoted(10, (k) => `s${k}`)};`, 'DATA=',
    ...Array.from({ length: side }, (_, r) => Array.from({ length: side }, (_, c) => `${(r * 7919 + c * 31) % 10000}.${c % 10}${r % 3}`).join(' ')),
    ';']),
};

const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-bench-xlsx-'));
for (const [name, bytes] of Object.entries(TABLES)) fs.writeFileSync(path.join(made, name), bytes);
const folder = convertTables(quorjet, Object.keys(TABLES).map((name) => path.join(made, name)));

// Parts that take the rows and keep nothing.
const countingZip = () => ({ part: () => ({ write() {}, end() {} }), end() {} });

// The median time in seconds of `write()`, after a warm-up.
function timed(write) {
  write();
  const times = [];
  for (let k = 0; k < runs; k++) {
    const start = performance.now();
    write();
    times.push((performance.now() - start) / 1000);
  }
  return median(times).toFixed(2);
}

try {
  console.log('| table | cells | the file | its XML alone |');
  console.log('|---|---|---|---|');
  for (const name of Object.keys(TABLES)) {
    const table = tableOfScript(path.join(folder, `${name}.js`));
    const layout = arrange(table, defaultView(table, 1));
    const whole = timed(() => xlsxPartsOf(layout, fflate));
    const xml = timed(() => writeWorkbook(layout, countingZip()));
    console.log(`| ${name} | ${table.count} | ${whole} s | ${xml} s |`);
  }
} finally {
  fs.rmSync(made, { recursive: true, force: true });
  fs.rmSync(folder, { recursive: true, force: true });
}
