// The viewer's logic that needs no page, in Node.js: numbers as written and
// rounded, the script read as text, the table's layout, CSV and print;
// the sandbox's policy against its script.

import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { test } from 'node:test';

import { roundDecimalText, cellText, isNumberText } from '../../viewer/model/numbers.js';
import { DECODED_PIECE, bodyBytes, prepareScript, prepareScriptInSteps, itemText, splitScript, decodeBytes, HOLE } from '../../viewer/model/script-data.js';
import { CELL_DRAWN, drawnText, layoutOf } from '../../viewer/model/layout.js';
import { linesOf, cellLinesOf, layoutCsvLinesOf, csvPartsOf, tabbedOf, inert } from '../../viewer/exports/csv.js';
import { printHtmlOf } from '../../viewer/exports/print.js';
import { tableOf, stubCountOfTableFile, footnoteText } from '../../viewer/model/declarations.js';
import { headLinesOf, rowLinesOf } from '../../viewer/drawing/cell-plan.js';
import { arrange, defaultView } from '../../viewer/model/view.js';
import { packedDeclarations, unpackedDeclarations } from '../../viewer/sandbox/packed.js';

const bytesOf = (text) => new Uint8Array(Buffer.from(text, 'latin1'));

// A converted script's closing part for the data lines `lines`, after a
// header of `header` lines.
function script(lines, header = ['VAR[0].NAME="a";']) {
  return bytesOf([...header, 'NVAR=1;', 'DATA=[', ...lines, '];', ''].join('\r\n'));
}

test('numbers round on their decimal text, half away from zero', () => {
  const cases = [
    ['0.15', 1, '0.2'], ['2.25', 1, '2.3'], ['-2.25', 1, '-2.3'], ['-0.04', 1, '0.0'], ['-0.05', 1, '-0.1'],
    ['9.95', 1, '10.0'], ['999.5', 0, '1000'], ['2', 2, '2.00'], ['1.0E3', 0, '1000'], ['1.5e-2', 3, '0.015'],
    ['5e-3', 2, '0.01'], ['.5', 0, '1'], ['+2.5', 0, '3'], ['-0', 1, '0.0'], ['1.', 1, '1.0'],
    ['123456789012345678901.5', 0, '123456789012345678902'],
    // Symbols and other texts as they stand.
    ['..', 1, '..'], ['-', 0, '-'], ['', 2, ''], ['1e999', 1, '1e999'],
  ];
  for (const [text, decimals, expected] of cases) assert.equal(roundDecimalText(text, decimals), expected, `${text} with ${decimals}`);
  // Without DECIMALS a number shows as the table writes it.
  for (const text of ['2.00', '1.10', '1.0E3', '-0.0', '007']) assert.equal(cellText(text, -1), text);
  assert.deepEqual(['1', '-1.5', '.5', '1e3', '..', '-', '1-2', 'e5', '0x1F'].map(isNumberText),
    [true, true, true, true, false, false, false, false, false]);
});

test('the DATA list is read as text: every item, holes, quoted symbols, each line\'s place', () => {
  const bytes = script(['1.10,2.00,"..", "a,b"', ',1.0E3,,-0.0', ',"say \\"hi\\""', ',7']);
  const prepared = prepareScript(bytes);
  assert.equal(prepared.dataError, null);
  assert.equal(prepared.nvar, 1);
  assert.equal(prepared.header, 'VAR[0].NAME="a";\r\n');
  assert.equal(prepared.headerLines, 1);
  const items = Array.from(prepared.starts, (at) => (at === HOLE ? '<hole>' : itemText(bytes, at)));
  assert.deepEqual(items, ['1.10', '2.00', '..', 'a,b', '1.0E3', '<hole>', '-0.0', 'say "hi"', '7']);
  // Bytes of 128 and more are windows-1252 text.
  const latin = script(['"N\xf8rvik","\x80"']);
  assert.deepEqual(Array.from(prepareScript(latin).starts, (at) => itemText(latin, at)), ['Nørvik', '€']);
  assert.equal(prepareScript(script(['1'], ['TITLE="Fares in \x80 and \x93quoted\x94 notes";'])).header,
    'TITLE="Fares in € and “quoted” notes";\r\n');
});

test('a long item is decoded once, as it is read, and a run of bytes whole', () => {
  const long = `${'Nørvik \x80 '.repeat(20000)}\\u{41}`;
  const bytes = script([`1,"${long}",".."`]);
  const prepared = prepareScript(bytes);
  assert.deepEqual([...prepared.long.keys()], [1]);
  const expected = `${'Nørvik € '.repeat(20000)}A`;
  assert.ok(prepared.long.get(1).text === expected, 'the long text as read');
  // The cells give what was read, not the bytes read again.
  bytes.fill(0x20, prepared.starts[1] + 1, prepared.starts[2] - 2);
  const table = tableOf({ globals: {}, vars: [{ NAME: 'a', VALUES: ['x', 'y', 'z'] }] }, prepared, bytes, 'long.qb.js');
  assert.ok(table.cell(1) === expected, 'the long cell as read');
  assert.deepEqual([table.cell(0), table.cell(2)], ['1', '..']);
  assert.ok(Number.isNaN(table.value(1)));
  // Drawn, the cell plan's cell is cut, where the exports take it whole; a
  // short text is drawn whole.
  const [cell] = [...rowLinesOf(layoutOf(table, 1), { firstRow: 1, rowCount: 1 })][0].cells;
  assert.equal(cell.drawnText, `${expected.slice(0, CELL_DRAWN - 1)}…`);
  assert.ok(cell.text === expected && cell.exact === expected, 'the exports\' text whole');
  assert.equal(drawnText('x'.repeat(CELL_DRAWN)), 'x'.repeat(CELL_DRAWN));
  // An item of more than a piece reads as one: an escape across the
  // pieces' border, windows-1252 on both sides.
  const border = DECODED_PIECE - 4;
  const two = script([`"${'\x80'.repeat(border)}\\u{41}${'\x93'.repeat(DECODED_PIECE)}"`]);
  assert.ok(prepareScript(two).long.get(0).text === `${'€'.repeat(border)}A${'“'.repeat(DECODED_PIECE)}`, 'two pieces as one');
  const run = bytesOf('\x80\x81\x9f\xa0\xff'.repeat(100));
  // A long run decoded whole reads as short runs do, byte by byte.
  assert.equal(decodeBytes(run, 0, 5), '€\x81Ÿ\xa0ÿ');
  assert.equal(decodeBytes(run, 0, run.length), '€\x81Ÿ\xa0ÿ'.repeat(100));
});

test('read on the page, the DATA list goes in steps that each let a message through, and reads as at once', async () => {
  const bytes = script([Array.from({ length: 300000 }, (_, k) => k % 7).join(','), `,"${'x'.repeat(100000)}",1`]);
  // Messages go back and forth while it reads.
  const channel = new MessageChannel();
  let answered = 0;
  let reading = true;
  channel.port1.onmessage = () => {
    answered++;
    if (reading) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  const prepared = await prepareScriptInSteps(bytes);
  reading = false;
  channel.port1.close();
  // 300,002 items: five steps of 65,536 items; the long item ends one.
  assert.ok(answered >= 5, `${answered} messages answered`);
  const whole = prepareScript(bytes);
  assert.deepEqual(prepared, whole);
  assert.equal(prepared.count, 300002);
});

test('a response\'s body is read whole whether it gives its length, less or more than comes, or none', async () => {
  // Pieces past the first size of a body of no length, and an empty one.
  const pieces = [bytesOf('x'.repeat(70000)), bytesOf('ab'), new Uint8Array(0), bytesOf('y'.repeat(200000))];
  const whole = Buffer.concat(pieces);
  for (const length of [whole.length, 10, whole.length + 5, null]) {
    const body = new ReadableStream({
      start(controller) {
        for (const piece of pieces) controller.enqueue(piece);
        controller.close();
      },
    });
    const response = new Response(body, { headers: length === null ? {} : { 'Content-Length': String(length) } });
    assert.ok(Buffer.from(await bodyBytes(response)).equals(whole), `Content-Length ${length}`);
  }
  assert.equal((await bodyBytes(new Response(null))).length, 0);
});

test('the closing part is the last NVAR and DATA lines; a script that has none is no table\'s', () => {
  // A header line that looks like the closing part is not taken for it.
  const tricky = script(['5'], ['VAR[0].VALUES=["x",', 'NVAR=9;', 'DATA=[', '"y"];']);
  const split = splitScript(tricky);
  assert.equal(split.nvar, 1);
  assert.equal(prepareScript(tricky).headerLines, 4);
  for (const text of ['', 'DATA=[1];', 'NVAR=1;\r\nDATA=[\r\n1\r\n]', 'NVAR=x;\r\nDATA=[\r\n];\r\n']) {
    assert.equal(splitScript(bytesOf(text)), null, JSON.stringify(text));
    assert.throws(() => prepareScript(bytesOf(text)), /does not end with the NVAR statement/);
  }
  assert.equal(prepareScript(bytesOf('NVAR=0;\r\nDATA=[\r\n];\r\n')).count, 0);
});

test('DATA that a page could not read, or that holds no number, is reported with its line', () => {
  const cases = [
    // Line 4 is the first data line after one header line, NVAR and DATA=[.
    [['1,2', '7'], /line 5 of the script holds two items without a comma/, 5, true],
    [['1\t2'], /line 4 of the script holds two items without a comma/, 4, true],
    [['1,"open'], /the text "open on line 4 of the script has no closing quote/, 4, true],
    [['1', ',foo'], /the item foo on line 5 of the script's DATA is neither a number nor a quoted text/, 5, false],
    // A lone sign stops a page ([-,5]); so do the literals JavaScript refuses.
    [['-,5'], /the item - on line 4 of the script's DATA is a sign without a number/, 4, true],
    [['1_'], /the item 1_ on line 4 .* is a number with a digit separator out of place/, 4, true],
    [['2,017.5'], /the item 017\.5 on line 4 .* is a number run together with more characters/, 4, true],
    [['--5'], /the item --5 .* \+\+ and -- are increments/, 4, true],
    [['"\\x4"'], /the item "\\x4" .* is an escape \\x without its hexadecimal digits/, 4, true],
    [['"\\u{110000}"'], /is an escape \\u\{110000\} beyond the last character/, 4, true],
    // A page loads these, but gets no number the exports could carry.
    [['1,', '1e400'], /the item 1e400 on line 5 .* beyond the range of numbers \(a page that loads the script gets Infinity\)/, 5, false],
    [['1n'], /the item 1n .* is a BigInt, not a number/, 4, false],
    [['1-2'], /the item 1-2 .* is an expression, not a number/, 4, false],
  ];
  for (const [lines, message, line, syntax] of cases) {
    const { dataError } = prepareScript(script(lines));
    assert.match(dataError.message, message);
    assert.deepEqual([dataError.line, dataError.syntax], [line, syntax], lines.join(' / '));
  }
});

// A table as tableOf makes it, from declarations and DATA lines.
function tableFrom(vars, lines, globals = {}) {
  const bytes = script(lines);
  const prepared = { ...prepareScript(bytes), nvar: vars.length };
  const declared = { globals, vars: vars.map(([NAME, VALUES, fields]) => ({ NAME, VALUES, CODES: '', ...fields })) };
  return tableOf(declared, prepared, bytes, 'road.qb.js');
}

const ROAD = [['region', ['North', 'South']], ['sex', ['men', 'women']]];

test('a table: its caption, notes, details and cells as the script declares them', () => {
  const table = tableFrom([['region', ['North', 'South'], { NOTE: 'Regions of 2001.', CODES: ['01', '02'] }], ['sex', ['men', 'women']]],
    ['0.15,2.25', ',-0.04,".."'],
    { TITLE: 'Road', UNITS: 'km', LAST_UPDATE: '2001', NOTE: 'All roads.', DECIMALS: '1', CHARSET: 'ANSI' });
  assert.equal(table.title, 'Road');
  assert.deepEqual(table.facts, ['Units: km', 'Last update: 2001']);
  assert.equal(table.note, 'All roads.');
  assert.deepEqual(table.others, [['DECIMALS', '1'], ['CHARSET', 'ANSI']]);
  assert.deepEqual(Array.from({ length: 4 }, (_, k) => table.cell(k)), ['0.2', '2.3', '0.0', '..']);
  // Its numbers, for sorting and charts, as written, before rounding.
  assert.deepEqual(Array.from({ length: 4 }, (_, k) => table.value(k)), [0.15, 2.25, -0.04, NaN]);
  assert.deepEqual(table.variables.map((v) => v.mark), [1, 0]);
  assert.equal(footnoteText(table.variables[0]), 'Regions of 2001.; CODES: 01, 02');
  assert.equal(tableFrom(ROAD, ['1,2,3,4']).title, 'road.qb.js');
  assert.throws(() => tableFrom(ROAD, ['1,2,3']), /The sizes disagree: 2 \(region\) × 2 \(sex\) make 4 cells, but DATA holds 3 items/);
  assert.throws(() => tableFrom([['region', []]], ['1']), /Variable 1 of 1 \(region\) has no list of values/);
});

test('CSV: a byte-order mark, every column headed, formulas made inert, numbers and a lone sign left as they are', () => {
  const table = tableFrom([['region', ['=North', '@South']], ['sex', ['men', '+women']]], ['-1,2', ',"=1+2","-"']);
  const csv = (lines) => csvPartsOf(lines).join('');
  assert.equal(csv(linesOf(layoutOf(table, 1))),
    '\ufeffsex,men,\'+women\r\nregion,,\r\n\'=North,-1,2\r\n\'@South,\'=1+2,-\r\n');
  // All variables as rows: the value column is headed too.
  assert.equal(csv(linesOf(layoutOf(table, 2))),
    '\ufeffregion,sex,Value\r\n\'=North,men,-1\r\n\'=North,\'+women,2\r\n\'@South,men,\'=1+2\r\n\'@South,\'+women,-\r\n');
  // One row per cell, whatever the layout on show.
  assert.deepEqual([...cellLinesOf(layoutOf(table, 1))].map((line) => line.join('|')),
    ['region|sex|Value', '=North|men|-1', '=North|+women|2', '@South|men|=1+2', '@South|+women|-']);
  assert.equal(tabbedOf(linesOf(layoutOf(table, 1))), 'sex\tmen\t\'+women\nregion\t\t\n\'=North\t-1\t2\n\'@South\t\'=1+2\t-');
  // What a spreadsheet would run, and what it would not.
  const formulas = ['=5', '=HYPERLINK("x")', '@SUM(A1)', '\tx', '\rx', '+women', '-x', '--', '+-', '-1+2', '- 1', '- A1',
    '- x (see)', '- cmd|\' /C calc\'!A0', '- a=b', '-2+3+cmd|\' /C calc\'!A0'];
  const texts = ['-', '+', '- of which', '+ other roads', '- Nørvik and Ålesund', 'a,b', '"q"', '-5', '+5', '-1.5e3', 'a-b', ' =x', ''];
  assert.deepEqual(formulas.map(inert), formulas.map((text) => `'${text}`));
  assert.deepEqual(texts.map(inert), texts);
  assert.equal(csv([['a,b', 'say "hi"', 'two\nlines']]), '\ufeff"a,b","say ""hi""","two\nlines"\r\n'.replace('two\nlines"', 'two\nlines"'));
});

test('CSV of the layout: title, the variables cut to one value, units and last update on top, the notes below', () => {
  const table = tableFrom([['region', ['North', 'South'], { NOTE: 'As of 2001.' }], ['sex', ['men', 'women']]],
    ['0.25,1.10', ',-0.04,".."'], { TITLE: 'Road', UNITS: 'km', LAST_UPDATE: '2001', NOTE: 'All roads.', DECIMALS: '1' });
  const layout = { ...layoutOf(table, 1), fixed: [{ name: 'year', value: '2001' }] };
  const csv = csvPartsOf(layoutCsvLinesOf(layout)).join('');
  assert.equal(csv, '\ufeffRoad\r\nyear: 2001\r\nUnits: km\r\nLast update: 2001\r\n\r\n'
    + 'sex,men,women\r\nregion,,\r\nNorth,0.3,1.1\r\nSouth,0.0,..\r\n\r\nAll roads.\r\n[1] region: As of 2001.\r\n');
  // One row per cell carries the numbers unrounded, as the table writes them.
  assert.deepEqual([...cellLinesOf(layout)].slice(1).map((line) => line[line.length - 1]), ['0.25', '1.10', '-0.04', '..']);
});

test('print: caption, units, the table in blocks of columns that fit the page, each with its row headings, then notes', () => {
  const years = Array.from({ length: 30 }, (_, k) => String(2000 + k));
  const table = tableFrom([['region', ['North', 'South']], ['year', years]], [Array.from({ length: 60 }, (_, k) => k).join(',')]);
  const layout = layoutOf(table, 1);
  const html = printHtmlOf(layout, { labels: [6], data: 4 }, ['Road', 'Units: km'], ['All roads.']);
  assert.match(html, /^<h2>Road<\/h2><p>Units: km<\/p><table>.*<\/table><p class="note">All roads\.<\/p>$/);
  const blocks = html.split('<table>').slice(1);
  // (120 - 8) / 6 = 18 columns a page: 30 columns in two blocks.
  assert.equal(blocks.length, 2);
  for (const [k, block] of blocks.entries()) {
    const first = k * 18;
    assert.match(block, new RegExp(`<th scope="col" colspan="1">${2000 + first}</th>`));
    assert.equal((block.match(/<th scope="row">(North|South)<\/th>/g) || []).length, 2, `block ${k}`);
    assert.equal((block.match(/<td class="number">/g) || []).length, 2 * Math.min(18, 30 - first));
  }
});

// The cell plan of `layout` in `part`, a line a text: its place, its
// headings, then its cells, each as its text at its grid column, with
// the columns (×) and lines (↓) it covers; "_" a blank, [n] a note's mark.
function planOf(layout, part) {
  const shown = (cell) => {
    const text = cell.kind === 'blank' ? '_' : cell.mark ? `${cell.text}[${cell.mark}]` : cell.text;
    return `${text}@${cell.column}${cell.colspan > 1 ? `×${cell.colspan}` : ''}${cell.rowspan > 1 ? `↓${cell.rowspan}` : ''}`;
  };
  return [...headLinesOf(layout, part), ...rowLinesOf(layout, part)]
    .map((line) => `${line.line}:${line.headings.map(shown).join(' ')} | ${line.cells.map(shown).join(' ')}`);
}

test('the cell plan: headings over what they head in the part asked for, named again where it starts or a span is cut', () => {
  // region (with a note) × sex × year; cell 4 a symbol, cell 5 a hole.
  const table = tableFrom([['region', ['North', 'South'], { NOTE: 'As of 2001.' }], ['sex', ['men', 'women']],
    ['year', ['2001', '2002', '2003']]], ['0,1,2,3,"..",,6,7,8,9,10,11']);
  const view = (stub, more = {}) => arrange(table, { ...defaultView(table, stub), ...more });
  const cases = [
    ['one row variable, the whole table', view(1), {}, [
      '0:sex@0 | men@1×3 women@4×3',
      '1:year@0 | 2001@1 2002@2 2003@3 2001@4 2002@5 2003@6',
      '2:region[1]@0 | _@1×6',
      '3:North@0 | 0@1 1@2 2@3 3@4 ..@5 @6',
      '4:South@0 | 6@1 7@2 8@3 9@4 10@5 11@6']],
    ['a window: rows 1-3, columns 1-2', view(2), { firstRow: 1, rowCount: 3, firstColumn: 1, columnCount: 2 }, [
      '0:year@0×2 | 2002@3 2003@4',
      '1:region[1]@0 sex@1 | _@3×2',
      '3:North@0 women@1 | ..@3 @4',
      '4:South@0↓2 men@1 | 7@3 8@4',
      '5:women@1 | 10@3 11@4']],
    ['no row variable, a window of columns', view(0), { firstColumn: 2, columnCount: 4 }, [
      '0:region[1]@0 | North@3×4',
      '1:sex@0 | men@3 women@4×3',
      '2:year@0 | 2003@3 2001@4 2002@5 2003@6',
      '3:_@0 | 2@3 3@4 ..@5 @6']],
    ['every variable in the rows: the value column headed', view(3), { rowCount: 4 }, [
      '0:region[1]@0 sex@1 year@2 | Value@3',
      '1:North@0↓4 men@1↓3 2001@2 | 0@3',
      '2:2002@2 | 1@3',
      '3:2003@2 | 2@3',
      '4:women@1 2001@2 | 3@3']],
    ['headings cut to spans of 2 columns, every row headed', view(2), { maxColspan: 2, maxRowspan: 1, rowCount: 2 }, [
      '0:year@0×2 | 2001@2 2002@3 2003@4',
      '1:region[1]@0 sex@1 | _@2×2',
      '2:North@0 men@1 | 0@2 1@3 2@4',
      '3:North@0 women@1 | 3@2 ..@3 @4']],
    ['sorted rows, by 2001 largest first, each headed on its own', view(2, { sort: { column: 0, descending: true } }), {}, [
      '0:year@0×2 | 2001@2 2002@3 2003@4',
      '1:region[1]@0 sex@1 | _@2×3',
      '2:South@0 women@1 | 9@2 10@3 11@4',
      '3:South@0 men@1 | 6@2 7@3 8@4',
      '4:North@0 women@1 | 3@2 ..@3 @4',
      '5:North@0 men@1 | 0@2 1@3 2@4']],
  ];
  for (const [what, layout, part, expected] of cases) assert.deepEqual(planOf(layout, part), expected, what);
  // Each cell says what it holds; the unrounded text is the table's own.
  const [first] = rowLinesOf(view(1), { rowCount: 1 });
  assert.deepEqual(first.cells.map((cell) => cell.kind), ['number', 'number', 'number', 'number', 'symbol', 'hole']);
  assert.deepEqual(first.cells.map((cell) => [cell.value, cell.exact]).slice(3), [[3, '3'], [NaN, '..'], [NaN, '']]);
});

test('the cell plan reads only the cells of the part asked for, and only when they are drawn', () => {
  // 1,000,000 rows by 1,000,000 columns.
  const values = Array.from({ length: 1000 }, (_, k) => String(k));
  const reads = [];
  const huge = {
    variables: ['a', 'b', 'c', 'd'].map((name) => ({ name, values, fields: [], mark: 0 })),
    cell: (k) => {
      reads.push(k);
      return 'x';
    },
  };
  const layout = layoutOf(huge, 2);
  const part = { firstRow: 999998, rowCount: 2, firstColumn: 500000, columnCount: 3 };
  assert.deepEqual(planOf({ ...layout, cell: () => 'x' }, part), [
    '0:c@0×2 | 500@500002×3',
    '1:d@0×2 | 0@500002 1@500003 2@500004',
    '2:a@0 b@1 | _@500002×3',
    '1000001:999@0↓2 998@1 | x@500002 x@500003 x@500004',
    '1000002:999@1 | x@500002 x@500003 x@500004']);
  const lines = [...rowLinesOf(layout, part)];
  assert.deepEqual(reads, []);
  lines.forEach((line) => line.cells.forEach((cell) => cell.text));
  assert.deepEqual(reads, [999998e6 + 500000, 999998e6 + 500001, 999998e6 + 500002, 999999e6 + 500000, 999999e6 + 500001, 999999e6 + 500002]);
});

test('the table file\'s STUB lines say how many variables head the rows', () => {
  const cases = [
    ['STUB="port";\r\nHEADING="year","direction";\r\nDATA=\r\n1;', 1],
    ['STUB="a","b";\r\nHEADING="c";\r\nDATA=', 2],
    ['STUB="a";\r\nSTUB="b","c";\r\nHEADING="d";', 3],
    ['TITLE="x";\r\nSTUB="a,b","c";\r\nHEADING="d";', 2],
    ['HEADING="d";\r\nSTUB="a";', null],
    ['TITLE="no variables";\r\nDATA=\r\n1;', null],
    [`STUB=${Array.from({ length: 25 }, (_, k) => `"v${k}"`).join(',')};\r\nHEADING="h";`, 21],
  ];
  for (const [text, expected] of cases) assert.equal(stubCountOfTableFile(bytesOf(text)), expected, text);
});

test('declarations packed for a Worker come back as they were, every kind of value and list item', () => {
  const declared = {
    globals: { TITLE: 'T', NVAR: 2, DECIMALS: NaN, SIGN: -0, NONE: null, EMPTY: [], LIST: ['a', null, '', 'b\u0000c', '\ud800'] },
    vars: [{ NAME: 'x', VALUES: ['1', '2'] }, null],
  };
  const packed = packedDeclarations(declared);
  assert.equal(typeof packed.globals.LIST.texts, 'string');
  assert.deepEqual(unpackedDeclarations(structuredClone(packed)), declared);
  assert.deepEqual(unpackedDeclarations(structuredClone(packedDeclarations({ globals: {}, vars: null }))), { globals: {}, vars: null });
});

test('the sandbox\'s policy names its script by the script\'s own hash', () => {
  const page = fs.readFileSync(new URL('../../viewer/sandbox.html', import.meta.url), 'utf8');
  const scripts = [...page.matchAll(/<script>([^]*?)<\/script>/g)].map((match) => match[1]);
  assert.equal(scripts.length, 1);
  const hash = crypto.createHash('sha256').update(scripts[0], 'utf8').digest('base64');
  const policy = page.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/)[1];
  assert.equal(policy, `default-src 'none'; script-src 'sha256-${hash}' 'unsafe-eval'; worker-src blob:`);
});
