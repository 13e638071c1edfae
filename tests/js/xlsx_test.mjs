// The XLSX export of every example and of tables made here, in each
// layout, read back by a spreadsheet reader (Debian's python3-openpyxl)
// (which must read it without a warning) and checked cell by cell: the
// caption on top, the layout on show with its headings merged and kept in
// sight, numbers as the numbers a page has, symbols as text, and the sheet
// of one row per cell.
// Usage: node xlsx_test.mjs <built quorjet> <python3 with openpyxl>

import assert from 'node:assert/strict';
import childProcess from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { skip } from './installed.js';
import { convertTables, exampleTables } from './convert.js';
import { shapedTables, writeTables } from './shaped_tables.js';
import { tableOfScript } from './node_table.mjs';
import { arrange, defaultView, viewOfQuery } from '../../viewer/model/view.js';
import { linesOf, cellLinesOf } from '../../viewer/exports/csv.js';
import { footnoteText } from '../../viewer/model/declarations.js';
import { xlsxPartsOf, writeWorkbook, columnName, xmlText } from '../../viewer/exports/xlsx.js';
import { fflate } from './fflate.mjs';

const __dirname = path.dirname(fileURLToPath(import.meta.url));

const [quorjet, python = 'python3'] = process.argv.slice(2);
// Only a python3 or an openpyxl that is not there skips the run: one that
// is there but fails to import fails it, in xlsx_read.py, with its error.
const probe = childProcess.spawnSync(python, ['-c',
  "import importlib.util, sys; sys.exit(0 if importlib.util.find_spec('openpyxl') else 3)"], { encoding: 'utf8' });
if (probe.error?.code === 'ENOENT') skip(`${python} was not found (Debian: python3)`);
if (probe.status === 3) skip(`${python} has no openpyxl (Debian: python3-openpyxl)`);
assert.equal(probe.status, 0, `${python} did not run: ${probe.error ?? probe.stderr}`);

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
    fs.writeFileSync(file, Buffer.concat(xlsxPartsOf(layout, fflate)));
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
// (where `valueAt(line, column)` gives one) that are numbers as the number
// a page has (a sheet has no -0), texts as the format escapes them, empty
// cells left out at the end of a line.
function expectedGrid(caption, lines, valueAt) {
  const text = (t) => xmlText(t).replace(/&lt;|&gt;|&quot;|&amp;/g,
    (e) => ({ '&lt;': '<', '&gt;': '>', '&quot;': '"', '&amp;': '&' })[e]);
  const trimmed = (line, k) => {
    const cells = line.map((t, c) => {
      const value = valueAt(k, c);
      return value === undefined || Number.isNaN(value) ? text(t) : value + 0;
    });
    while (cells.length && cells[cells.length - 1] === '') cells.pop();
    return cells;
  };
  return [...caption.map((text) => [text]), [], ...[...lines].map(trimmed)];
}

// The caption and notes over a view of `table`: the title; the variables
// of one value in the table, then those the view cut to one (`fixed`);
// units and last update; the notes.
function captionOf(table, fixed = '') {
  const single = table.variables.filter((v) => v.values.length === 1).map((v) => `${v.name}: ${v.values[0]}`);
  return [table.title, [...single, fixed].filter(Boolean).join(' · '), ...table.facts, table.note,
    ...table.variables.filter((v) => v.mark).map((v) => `[${v.mark}] ${v.name}: ${footnoteText(v)}`)].filter(Boolean);
}

// The sheets of `layouts` as read back, each held against the view it
// shows under `caption`: as shown, and one row per cell.
function checkSheets(layouts, caption, what) {
  readBack(layouts).forEach((sheets, k) => {
    assert.deepEqual(Object.keys(sheets), ['Table', 'Cells']);
    const layout = layouts[k];
    const { rows, columns, corner } = layout;
    // A line of the row variables' names, or of the value column's heading
    // where no variable heads a side.
    const headingLines = columns.variables.length + (rows.variables.length || !columns.variables.length ? 1 : 0);
    const valueColumn = rows.variables.length + columns.variables.length + layout.fixed.length;
    const shownValue = (line, c) => (line >= headingLines && c >= corner ? layout.value(line - headingLines, c - corner) : undefined);
    assert.deepEqual(gridOf(sheets.Table), expectedGrid(caption[k], linesOf(layout), shownValue), `${what(k)}: as shown`);
    const cellValue = (line, c) => (line > 0 && c === valueColumn
      ? layout.value(Math.floor((line - 1) / columns.count), (line - 1) % columns.count) : undefined);
    assert.deepEqual(gridOf(sheets.Cells), expectedGrid(caption[k], cellLinesOf(layout), cellValue), `${what(k)}: one row per cell`);
    // Each value that heads several columns or rows is one merged range;
    // sorted rows are headed one by one.
    const merged = [...columns.spans.map((span) => (span > 1 ? columns.count / span : 0)),
      ...rows.spans.map((span) => (span > 1 ? rows.count / span : 0))].reduce((n, m) => n + m, 0);
    assert.equal(sheets.Table.merges.length, merged, `${what(k)}: merged ranges`);
    assert.equal(sheets.Cells.merges.length, 0);
    // The headings stay in sight: the rows above the data and, as shown,
    // the columns of row headings. Each column is as wide as its headings.
    const firstDataRow = caption[k].length + 1 + headingLines;
    assert.equal(sheets.Table.freeze, `${columnName(rows.variables.length)}${firstDataRow + 1}`, `${what(k)}: frozen`);
    assert.equal(sheets.Cells.freeze, `A${caption[k].length + 3}`, `${what(k)}: frozen, one row per cell`);
    rows.variables.forEach((v, c) => assert.ok(sheets.Table.widths[columnName(c)] >= Math.min(v.name.length, 40), `${what(k)}: ${v.name}`));
    assert.ok(sheets.Table.widths[columnName(corner)] >= 8, `${what(k)}: the data columns' width`);
  });
}

for (const file of tables) {
  const script = `${path.basename(file)}.js`;
  test(`${script}: the XLSX export reads back as the table, in every layout`, () => {
    const table = tableOfScript(path.join(folder, script));
    const layouts = Array.from({ length: table.variables.length + 1 }, (_, stub) => arrange(table, defaultView(table, stub)));
    checkSheets(layouts, layouts.map(() => captionOf(table)), (stub) => `${script}, ${stub} as rows`);
  });
}

test('a view exports as shown: its layout, the values ticked, the sort, the variables cut to one value in the caption', () => {
  const table = tableOfScript(path.join(folder, 'population.qb.js'));
  // population.qb: age group (CODES A1-A3) by sex (CODES 1, 2) by year.
  const cases = [
    ['?rows=sex&columns=age%20group,year', ''],
    ['?rows=age%20group,sex&columns=year&pick=age%20group:A1,A3&sort=2:desc', ''],
    ['?rows=year&columns=age%20group&pick=sex:2&sort=1', 'sex: women'],
  ];
  const layouts = cases.map(([query]) => {
    const { view, unknown } = viewOfQuery(table, query, 1);
    assert.deepEqual(unknown, [], query);
    return arrange(table, view);
  });
  checkSheets(layouts, cases.map(([, fixed]) => captionOf(table, fixed)), (k) => cases[k][0]);
});

test('the sheets go into the archive row by row, never as one text', () => {
  const table = tableOfScript(path.join(folder, 'population.qb.js'));
  const layout = arrange(table, defaultView(table, 1));
  // A ZIP stream that keeps what each part is given, write by write.
  const writes = {};
  let ended = false;
  const zip = {
    part: (name) => ({ write: (text) => (writes[name] ??= []).push(text), end() {} }),
    end: () => { ended = true; },
  };
  writeWorkbook(layout, zip);
  assert.ok(ended);
  const rows = layout.rows.count;
  for (const [name, count] of [['xl/worksheets/sheet1.xml', rows], ['xl/worksheets/sheet2.xml', rows * layout.columns.count]]) {
    const rowWrites = writes[name].filter((text) => text.startsWith('<row '));
    assert.ok(rowWrites.length >= count && rowWrites.every((text) => text.split('<row ').length === 2), name);
  }
});

test('column letters, texts XML cannot carry', () => {
  assert.deepEqual([0, 25, 26, 701, 702, 16383].map(columnName), ['A', 'Z', 'AA', 'ZZ', 'AAA', 'XFD']);
  assert.equal(xmlText('a\x01b_x0041_<&>'), 'a_x0001_b_x005F_x0041_&lt;&amp;&gt;');
  // XML reads a CR as a line feed; tabs and line feeds it keeps.
  assert.equal(xmlText('one\r\ntwo\tthree\rfour'), 'one_x000D_\ntwo\tthree_x000D_four');
});

test('every entry of the archive carries the same time, so that a view gives the same bytes whenever it is written', () => {
  const table = tableOfScript(path.join(folder, 'population.qb.js'));
  const bytes = Buffer.concat(xlsxPartsOf(arrange(table, defaultView(table, 1)), fflate));
  // The central directory: where its end record says, an entry a record
  // with its DOS time and date; 1980-01-01 00:00 is time 0, date 0x21.
  const end = bytes.length - 22;
  assert.equal(bytes.readUInt32LE(end), 0x06054b50);
  const times = [];
  for (let at = bytes.readUInt32LE(end + 16), k = 0; k < bytes.readUInt16LE(end + 10); k++) {
    assert.equal(bytes.readUInt32LE(at), 0x02014b50);
    times.push([bytes.readUInt16LE(at + 12), bytes.readUInt16LE(at + 14)]);
    at += 46 + bytes.readUInt16LE(at + 28) + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
  }
  assert.deepEqual(times, Array(7).fill([0, 0x21]));
});
