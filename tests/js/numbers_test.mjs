// The viewer's reading of a script's DATA list held against JavaScript
// itself: random items and lists, each script run in Node's vm as a page
// runs it (a classic, non-strict script), and what the viewer reads must
// be what the page gets, or a refusal that is right to say so. Then a
// table of numbers in every form through the converter and every export,
// read back by a JSON-stat library and by openpyxl.
// Usage: node numbers_test.mjs [<built quorjet> <python3 with openpyxl>]

import assert from 'node:assert/strict';
import childProcess from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { convertTables } from './convert.js';
import { NUMBER_CELLS, numbersFile } from './numbers_table.mjs';
import { tableOfScript, runScript } from './node_table.mjs';
import { arrange, defaultView } from '../../viewer/model/view.js';
import { cellLinesOf, layoutCsvLinesOf, csvPartsOf } from '../../viewer/exports/csv.js';
import { xlsxPartsOf } from '../../viewer/exports/xlsx.js';
import { fflate } from './fflate.mjs';
import { jsonStatOf, jsonStatPartsOf } from '../../viewer/exports/jsonstat.js';
import { prepareScript, itemText, itemNumber, HOLE, SCRIPT_ENCODING } from '../../viewer/model/script-data.js';

const __dirname = path.dirname(fileURLToPath(import.meta.url));

let fc;
let JSONstat;
try {
  fc = await import('fast-check');
  JSONstat = (await import('jsonstat-toolkit')).default;
} catch {
  console.log('SKIPPED: fast-check or jsonstat-toolkit is missing (npm ci in tests/js)');
  process.exit(77);
}

// The texts here keep to the characters that are their own byte in
// windows-1252, ASCII and 0xa0 to 0xff: Node's decoder, the page's here,
// reads the bytes 0x80 to 0x9f as latin1 (nodejs/node#56542), which no
// browser does; viewer_modules_test.mjs has those.
const bytesOf = (text) => Uint8Array.from(text, (c) => {
  const code = c.charCodeAt(0);
  assert.ok(code < 0x80 || (code >= 0xa0 && code <= 0xff), `${c} is no byte of its own`);
  return code;
});

// A converted script's closing part with `items` as its DATA list.
const scriptOf = (items) => bytesOf(`TITLE="numbers";\r\nNVAR=1;\r\nDATA=[\r\n${items.join(',')}\r\n];\r\n`);

// What a page gets from the script `bytes`: {data} or {error}.
function pageOf(bytes) {
  const context = vm.createContext({});
  try {
    vm.runInContext(new TextDecoder(SCRIPT_ENCODING).decode(bytes), context);
    return { data: context.DATA };
  } catch (error) {
    return { error };
  }
}

const isSyntaxError = (error) => error?.constructor?.name === 'SyntaxError';

// Numbers in every form a table might write, right or wrong: signs, digit
// runs with separators, points, exponents, prefixes, a BigInt suffix.
const digits = (alphabet) => fc.array(fc.constantFrom(...alphabet, '_'), { minLength: 1, maxLength: 6 }).map((a) => a.join(''));
const decimalDigits = digits('0123456789'.split(''));
const literal = fc.oneof(
  fc.tuple(decimalDigits, fc.option(decimalDigits.map((d) => `.${d}`)), fc.option(fc.tuple(fc.constantFrom('e', 'E'),
    fc.constantFrom('', '+', '-'), decimalDigits).map((p) => p.join('')))).map(([w, f, e]) => `${w}${f ?? ''}${e ?? ''}`),
  fc.tuple(fc.constantFrom('.', '0.', '00', '0'), decimalDigits).map((p) => p.join('')),
  fc.tuple(fc.constantFrom('0x', '0X', '0o', '0b', '0B'), digits('0123456789abcdefABCDEF'.split(''))).map((p) => p.join('')),
  fc.constantFrom('0.25', '017', '08', '019.5', '0x1F', '1_000', '1e400', '-1e400', '1.e5', '5.', '.5', '-0', '1e-400'),
);
const signs = fc.array(fc.constantFrom('+', '-'), { maxLength: 3 }).map((a) => a.join(''));
const numberItem = fc.oneof(
  fc.tuple(signs, literal, fc.constantFrom('', '', '', 'n', '.', '.5', '_', 'e', 'x', '+1', '-', '.e')).map((p) => p.join('')),
  fc.array(fc.constantFrom(...'0123456789._eExXoObBn+-aF'), { minLength: 1, maxLength: 8 }).map((a) => a.join('')),
);

// Texts with every kind of escape, right or wrong.
const hex = (n) => fc.array(fc.constantFrom(...'0123456789abcdefABCDEF'), { maxLength: n }).map((a) => a.join(''));
const escape = fc.oneof(
  fc.constantFrom(...'nrtbfv0\'"\\89aéÿ'),
  hex(3).map((h) => `x${h}`),
  hex(5).map((h) => `u${h}`),
  fc.tuple(hex(8), fc.constantFrom('}', '')).map(([h, close]) => `u{${h}${close}`),
  fc.array(fc.constantFrom(...'01234567'), { minLength: 1, maxLength: 4 }).map((a) => a.join('')),
  fc.constant('\r\n'),
);
// A text in double quotes, where a double quote stands only escaped, or
// the same in single quotes, the two quotes swapped.
const textItem = fc.tuple(fc.boolean(), fc.array(fc.oneof(
  fc.constantFrom(...'ab -=+@., øÿ\xa0\t\''), escape.map((e) => `\\${e}`),
), { maxLength: 8 })).map(([single, parts]) => {
  const item = `"${parts.join('')}"`;
  return single ? item.replace(/["']/g, (q) => (q === '"' ? '\'' : '"')) : item;
});

// What the viewer reads of a one-item list: {item} or {error}.
function viewerOf(bytes) {
  const prepared = prepareScript(bytes);
  if (prepared.dataError) return { error: prepared.dataError };
  assert.equal(prepared.count, 1);
  const at = prepared.starts[0];
  return { text: itemText(bytes, at), number: itemNumber(bytes, at) };
}

const RUNS = { numRuns: 3000 };

test('a number item: the value a page gets, its decimal text reading back the same; refused where it stops a page', () => {
  fc.assert(fc.property(numberItem, (item) => {
    const bytes = scriptOf([item]);
    const page = pageOf(bytes);
    const read = viewerOf(bytes);
    if (read.error) {
      if (read.error.syntax) assert.ok(isSyntaxError(page.error), `${item}: a page loads it (${page.error?.message})`);
      // A single literal (signs, then digits, points and letters) that a
      // page reads as a finite number is never refused.
      if (/^[+-]*[\d.][\w.]*$/.test(item) && !page.error) {
        assert.ok(!(typeof page.data[0] === 'number' && Number.isFinite(page.data[0])), `${item} refused: ${read.error.message}`);
      }
      return;
    }
    assert.equal(page.error, undefined, item);
    assert.equal(typeof page.data[0], 'number', item);
    assert.ok(Object.is(read.number, page.data[0]), `${item}: ${read.number} for ${page.data[0]}`);
    assert.ok(Object.is(Number(read.text), page.data[0]), `${item}: the text ${read.text}`);
  }), RUNS);
});

test('a quoted item: the text a page gets, every escape as JavaScript reads it; refused only where it stops a page', () => {
  fc.assert(fc.property(textItem, (item) => {
    const bytes = scriptOf([item]);
    const page = pageOf(bytes);
    const read = viewerOf(bytes);
    if (read.error) {
      assert.ok(read.error.syntax, item);
      assert.ok(isSyntaxError(page.error), `${item}: a page reads ${JSON.stringify(page.data?.[0])}`);
      return;
    }
    assert.equal(page.error, undefined, `${item}: ${page.error?.message}`);
    assert.equal(read.text, page.data[0], item);
    assert.ok(Number.isNaN(read.number));
  }), RUNS);
});

test('a whole list: every item, hole and line as a page has them, or a refusal on the line where a page stops', () => {
  const entry = fc.oneof(numberItem, textItem, fc.constant(''));
  const lines = fc.array(fc.array(entry, { minLength: 1, maxLength: 4 }), { minLength: 1, maxLength: 4 });
  fc.assert(fc.property(lines, (list) => {
    // Lines as the converter writes them: every line but the first after a comma.
    const items = list.map((line, k) => `${k ? '\r\n' : ''}${line.join(',')}`);
    const bytes = scriptOf(items);
    const page = pageOf(bytes);
    const prepared = prepareScript(bytes);
    if (prepared.dataError) {
      if (prepared.dataError.syntax) assert.ok(isSyntaxError(page.error), `${items}: ${prepared.dataError.message}`);
      return;
    }
    assert.equal(page.error, undefined, `${items}: ${page.error?.message}`);
    assert.equal(prepared.count, page.data.length);
    prepared.starts.forEach((at, k) => {
      if (at === HOLE) return assert.ok(!(k in page.data), `${items}: a hole at ${k}`);
      const value = page.data[k];
      if (typeof value === 'string') return assert.equal(itemText(bytes, at), value);
      return assert.ok(Object.is(itemNumber(bytes, at), value), `${items}: item ${k}`);
    });
  }), { numRuns: 1000 });
});

const [quorjet, python] = process.argv.slice(2);

test('a table of numbers in every form: one value a cell on the screen, in CSV, XLSX and JSON-stat', { skip: !quorjet && 'no quorjet given' }, () => {
  const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-numbers-'));
  fs.writeFileSync(path.join(made, 'numbers.qb'), numbersFile());
  // The same table with a number past the range of doubles, and one a page cannot load.
  fs.writeFileSync(path.join(made, 'infinite.qb'), numbersFile('0.25 017 0x1F 1e400 "-" 1 2 3 4;'));
  fs.writeFileSync(path.join(made, 'broken.qb'), numbersFile('0.25 017 0x1F 1_ "-" 1 2 3 4;'));
  const folder = convertTables(quorjet, ['numbers.qb', 'infinite.qb', 'broken.qb'].map((name) => path.join(made, name)));
  try {
    const script = path.join(folder, 'numbers.qb.js');
    const page = runScript(script);
    assert.deepEqual(Array.from(page.DATA), NUMBER_CELLS.map(([value]) => value));
    const table = tableOfScript(script);
    const layout = arrange(table, defaultView(table, 1));
    assert.deepEqual(NUMBER_CELLS.map((_, k) => table.cell(k)), NUMBER_CELLS.map(([, screen]) => screen), 'the screen');

    const csvLines = (lines) => csvPartsOf(lines).join('').slice(1).split('\r\n');
    const cellsCsv = csvLines(cellLinesOf(layout));
    assert.deepEqual(cellsCsv.slice(1, -1).map((line) => line.slice(line.lastIndexOf(',') + 1)), NUMBER_CELLS.map(([, , csv]) => csv));
    // The labels: a formula made inert, "- of which" left as it is, escapes as JavaScript reads them.
    assert.deepEqual(cellsCsv.slice(7, 10).map((line) => line.split(',')[0]), ['- of which', '\'=1+2', 'AB']);
    assert.deepEqual(csvLines(layoutCsvLinesOf(layout)).slice(0, 5), ['Numbers every export reads alike', 'Units: km', '', 'form,Value', 'plain,0.3']);

    const file = path.join(made, 'numbers.xlsx');
    fs.writeFileSync(file, Buffer.concat(xlsxPartsOf(layout, fflate)));
    const read = childProcess.spawnSync(python || 'python3', [path.join(__dirname, 'xlsx_read.py'), file]);
    assert.equal(read.status, 0, read.stderr.toString());
    const { Table: shown, Cells: cells } = JSON.parse(read.stdout)[file];
    // Rows 1-3 the caption and a blank, 4 the headings: then a cell a row.
    for (const sheet of [shown, cells]) {
      const values = sheet.cells.filter(([row, column]) => row > 4 && column === 2);
      assert.deepEqual(values.map(([, , value]) => value), NUMBER_CELLS.map(([value]) => (typeof value === 'number' ? value + 0 : value)));
      assert.deepEqual(values.map(([, , , , format]) => format), NUMBER_CELLS.map(([value]) => (typeof value === 'number' ? '0.0' : 'General')));
    }

    const dataset = JSONstat(JSON.parse(jsonStatPartsOf(jsonStatOf(table)).join(''))).Dataset(0);
    assert.deepEqual(dataset.Data().map(({ value, status }) => value ?? status), NUMBER_CELLS.map(([value]) => (typeof value === 'number' ? value + 0 : value)));
    assert.deepEqual(dataset.Dimension({ role: 'metric' })[0].Category(0).unit, { label: 'km', decimals: 1 });

    // A page loads 1e400 as Infinity, which no export carries as a number:
    // refused, by name. 1_ stops a page: refused, by name and line.
    assert.equal(runScript(path.join(folder, 'infinite.qb.js')).DATA[3], Infinity);
    assert.throws(() => tableOfScript(path.join(folder, 'infinite.qb.js')),
      /the item 1e400 on line \d+ of the script's DATA is beyond the range of numbers \(a page that loads the script gets Infinity\)/);
    assert.throws(() => runScript(path.join(folder, 'broken.qb.js')), { name: 'SyntaxError' });
    assert.throws(() => tableOfScript(path.join(folder, 'broken.qb.js')), /the item 1_ on line \d+ of the script's DATA is a number with a digit separator out of place/);
  } finally {
    fs.rmSync(made, { recursive: true, force: true });
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
