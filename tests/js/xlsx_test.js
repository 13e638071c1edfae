// The XLSX export of every example and of tables made here, in each
// layout, read back by a spreadsheet reader (Debian's python3-openpyxl)
// and checked cell by cell: the caption on top, the layout on show with
// its headings merged, numbers as numbers, symbols as text, and the sheet
// of one row per cell.
// Usage: node xlsx_test.js <built quorjet> <python3 with openpyxl>
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { after, test } = require('node:test');

const { convertTables, exampleTables } = require('./convert.js');
const { shapedTables, writeTables } = require('./shaped_tables.js');
const { tableOfScript } = require('./node_table.js');
const { layoutOf } = require('../../viewer/layout.js');
const { linesOf, cellLinesOf } = require('../../viewer/export.js');
const { isNumberText } = require('../../viewer/numbers.js');
const { footnoteText } = require('../../viewer/declarations.js');
const { xlsxPartsOf, columnName, xmlText, crc32 } = require('../../viewer/xlsx.js');

const [quorjet, python] = process.argv.slice(2);
const probe = childProcess.spawnSync(python || 'python3', ['-c', 'import openpyxl']);
if (probe.status !== 0) {
  console.log('SKIPPED: python3 with openpyxl is missing (Debian: python3-openpyxl)');
  process.exit(77);
}

const shaped = writeTables(shapedTables());
const tables = [...exampleTables(), ...shaped.paths];
const folder = convertTables(quorjet, tables);
after(() => {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.rmSync(shaped.folder, { recursive: true, force: true });
});

// Writes the XLSX file of each of `layouts` and reads them all back.
function readBack(layouts) {
  const files = layouts.map((layout, k) => {
    const file = path.join(folder, `export-${k}.xlsx`);
    fs.writeFileSync(file, Buffer.concat(xlsxPartsOf(layout).map((part) => new Uint8Array(part.buffer ?? part))));
    return file;
  });
  const read = childProcess.spawnSync(python, [path.join(__dirname, 'xlsx_read.py'), ...files], { maxBuffer: 1 << 28 });
  assert.equal(read.status, 0, read.stderr.toString());
  return files.map((file) => JSON.parse(read.stdout)[file]);
}

// A sheet's cells as a grid of texts and numbers, each merged range filled
// with its first cell's value, as the lines of a CSV would hold them.
function gridOf({ cells, merges }) {
  const grid = [];
  const at = (r, c) => grid[r - 1]?.[c - 1];
  for (const [r, c, value] of cells) (grid[r - 1] ??= [])[c - 1] = value;
  for (const [r0, c0, r1, c1] of merges) {
    const value = at(r0, c0);
    for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) (grid[r - 1] ??= [])[c - 1] = value;
  }
  return Array.from(grid, (row) => Array.from(row ?? [], (value) => value ?? ''));
}

// What the sheet holds for the lines `lines` under `caption`: the values
// (where `isValue(line, column)`) that are numbers as numbers, texts as
// the format escapes them, empty cells left out at the end of a line.
function expectedGrid(caption, lines, isValue) {
  const text = (t) => xmlText(t).replace(/&lt;|&gt;|&quot;|&amp;/g,
    (e) => ({ '&lt;': '<', '&gt;': '>', '&quot;': '"', '&amp;': '&' })[e]);
  const trimmed = (line, k) => {
    const cells = line.map((t, c) => (isValue(k, c) && isNumberText(t) ? Number(t) : text(t)));
    while (cells.length && cells[cells.length - 1] === '') cells.pop();
    return cells;
  };
  return [...caption.map((text) => [text]), [], ...[...lines].map(trimmed)];
}

function captionOf(table) {
  return [table.title, ...table.facts, table.note,
    ...table.variables.filter((v) => v.mark).map((v) => `[${v.mark}] ${v.name}: ${footnoteText(v)}`)].filter(Boolean);
}

for (const file of tables) {
  const script = `${path.basename(file)}.js`;
  test(`${script}: the XLSX export reads back as the table, in every layout`, () => {
    const table = tableOfScript(path.join(folder, script));
    const layouts = Array.from({ length: table.variables.length + 1 }, (_, stub) => layoutOf(table, stub));
    const caption = captionOf(table);
    readBack(layouts).forEach((sheets, stub) => {
      assert.deepEqual(Object.keys(sheets), ['Table', 'Cells']);
      const layout = layouts[stub];
      const { rows, columns, corner } = layout;
      const headingLines = columns.variables.length + (rows.variables.length ? 1 : 0);
      assert.deepEqual(gridOf(sheets.Table), expectedGrid(caption, linesOf(layout), (k, c) => k >= headingLines && c >= corner),
        `${script}, ${stub} as rows`);
      assert.deepEqual(gridOf(sheets.Cells), expectedGrid(caption, cellLinesOf(table), (k, c) => k > 0 && c === table.variables.length),
        `${script}, one row per cell`);
      // Each value that heads several columns or rows is one merged range.
      const merged = [...columns.spans.map((span) => (span > 1 ? columns.count / span : 0)),
        ...rows.spans.map((span) => (span > 1 ? rows.count / span : 0))].reduce((n, m) => n + m, 0);
      assert.equal(sheets.Table.merges.length, merged, `${script}, ${stub} as rows: merged ranges`);
      assert.equal(sheets.Cells.merges.length, 0);
    });
  });
}

test('column letters, texts XML cannot carry, the archive\'s checksum', () => {
  assert.deepEqual([0, 25, 26, 701, 702, 16383].map(columnName), ['A', 'Z', 'AA', 'ZZ', 'AAA', 'XFD']);
  assert.equal(xmlText('a\x01b_x0041_<&>'), 'a_x0001_b_x005F_x0041_&lt;&amp;&gt;');
  assert.equal(crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
});
