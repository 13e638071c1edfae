// The drawn table's logic that needs no page, in Node.js: where a key
// moves the keyboard's cell in the whole table, which cell covers a
// place, how the row headings share their room, and what a symbol says in
// words.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cellAround, movedBy } from '../../viewer/drawing/grid-keys.js';
import {
  LABELS_SHARE, LEAST_HEADING, LEAST_TYPE, headingRoomOf, layoutOf, sharedByNeed, widthsOf,
} from '../../viewer/model/layout.js';
import { meaningOf, symbolText } from '../../viewer/model/symbols.js';

test('keys move the cursor through the whole table, leaving a wide cell by its edge, stopping at the table\'s', () => {
  const extents = { rows: 18002, columns: 35, page: 20 };
  const at = (row, column) => ({ row, column });
  const one = (row, column) => ({ row, column, rows: 1, columns: 1 });
  // [key, ctrl, from, the cell around it, to]
  const cases = [
    ['ArrowRight', false, at(5, 5), one(5, 5), at(5, 6)],
    ['ArrowLeft', false, at(5, 5), one(5, 5), at(5, 4)],
    ['ArrowDown', false, at(5, 5), one(5, 5), at(6, 5)],
    ['ArrowUp', false, at(5, 5), one(5, 5), at(4, 5)],
    // A heading over columns 5 to 10, entered at column 7: a step right
    // leaves it at 11, left at 4, and up or down keeps column 7.
    ['ArrowRight', false, at(0, 7), { row: 0, column: 5, rows: 1, columns: 6 }, at(0, 11)],
    ['ArrowLeft', false, at(0, 7), { row: 0, column: 5, rows: 1, columns: 6 }, at(0, 4)],
    ['ArrowDown', false, at(0, 7), { row: 0, column: 5, rows: 1, columns: 6 }, at(1, 7)],
    // A row heading over rows 2 to 3601, entered at row 100.
    ['ArrowDown', false, at(100, 0), { row: 2, column: 0, rows: 3600, columns: 1 }, at(3602, 0)],
    ['ArrowUp', false, at(100, 0), { row: 2, column: 0, rows: 3600, columns: 1 }, at(1, 0)],
    ['ArrowRight', false, at(100, 0), { row: 2, column: 0, rows: 3600, columns: 1 }, at(100, 1)],
    // The table's edges: nowhere further.
    ['ArrowRight', false, at(3, 34), one(3, 34), at(3, 34)],
    ['ArrowLeft', false, at(3, 0), one(3, 0), at(3, 0)],
    ['ArrowUp', false, at(0, 3), one(0, 3), at(0, 3)],
    ['ArrowDown', false, at(18001, 3), one(18001, 3), at(18001, 3)],
    ['ArrowDown', false, at(17000, 0), { row: 14402, column: 0, rows: 3600, columns: 1 }, at(17000, 0)],
    ['Home', false, at(9, 9), one(9, 9), at(9, 0)],
    ['End', false, at(9, 9), one(9, 9), at(9, 34)],
    ['Home', true, at(9, 9), one(9, 9), at(0, 0)],
    ['End', true, at(9, 9), one(9, 9), at(18001, 34)],
    ['PageDown', false, at(9, 9), one(9, 9), at(29, 9)],
    ['PageUp', false, at(29, 9), one(29, 9), at(9, 9)],
    ['PageUp', false, at(9, 9), one(9, 9), at(0, 9)],
    ['PageDown', false, at(17995, 9), one(17995, 9), at(18001, 9)],
  ];
  for (const [key, ctrlKey, from, cell, to] of cases) {
    assert.deepEqual(movedBy({ key, ctrlKey }, from, extents, cell), to, `${ctrlKey ? 'Ctrl+' : ''}${key} from ${JSON.stringify(from)}`);
  }
  // The Mac's Command key stands for Ctrl; other keys move nothing.
  assert.deepEqual(movedBy({ key: 'End', metaKey: true }, at(9, 9), extents), at(18001, 34));
  for (const key of ['Tab', 'Enter', 'a', ' ']) assert.equal(movedBy({ key }, at(9, 9), extents), null, key);
  // A page of no rows still moves one.
  assert.deepEqual(movedBy({ key: 'PageDown' }, at(9, 9), { ...extents, page: 0 }), at(10, 9));
});

test('the cell around a place: headings over their runs of columns or rows, the corner, the numbers', () => {
  const variables = (names) => names.map(([name, n]) => ({ name, values: Array.from({ length: n }, (_, k) => `${name}${k}`) }));
  const table = { variables: variables([['region', 3], ['sex', 2], ['year', 4], ['part', 2]]), cell: String };
  // region × sex as rows (6), year × part as columns (8): two heading
  // rows, the row of the row variables' names, then the data.
  const layout = layoutOf(table, 2);
  const cell = (row, column, rows, columns) => ({ row, column, rows, columns });
  const cases = [
    // The column variables' names, over the corner's two columns.
    [[0, 1], cell(0, 0, 1, 2)],
    // A year over its two parts; a part alone.
    [[0, 5], cell(0, 4, 1, 2)],
    [[1, 5], cell(1, 5, 1, 1)],
    // The row variables' names, one each; the blank over every column.
    [[2, 1], cell(2, 1, 1, 1)],
    [[2, 7], cell(2, 2, 1, 8)],
    // A region over its two rows of sexes; a sex alone; a number.
    [[6, 0], cell(5, 0, 2, 1)],
    [[6, 1], cell(6, 1, 1, 1)],
    [[8, 9], cell(8, 9, 1, 1)],
  ];
  for (const [[row, column], expected] of cases) assert.deepEqual(cellAround(layout, { row, column }), expected, `${row},${column}`);
  // Without row variables: no row of their names, a blank before each row.
  const flat = layoutOf(table, 0);
  assert.deepEqual(cellAround(flat, { row: 0, column: 9 }), cell(0, 1, 1, 16));
  assert.deepEqual(cellAround(flat, { row: 4, column: 0 }), cell(4, 0, 1, 1));
  // A key's step from a region's heading lands beyond its rows.
  const extents = { rows: 3 + 6, columns: 2 + 8, page: 5 };
  const from = { row: 3, column: 0 };
  assert.deepEqual(movedBy({ key: 'ArrowDown' }, from, extents, cellAround(layout, from)), { row: 5, column: 0 });
});

test('row headings share their room by need: short ones whole, long ones at least eight characters where there is room', () => {
  const cases = [
    // [needs, room, widths]
    [[10, 20], 100, [10, 20]],
    [[10, 20], Infinity, [10, 20]],
    // Too little room: the short one whole, the rest to the long ones.
    [[4, 40, 40], 44, [4, 20, 20]],
    [[6, 30, 60], 50, [6, 22, 22]],
    [[12, 30, 60], 50, [12, 19, 19]],
    // Every heading at least eight characters, where its text is longer;
    // in less room than that, an even share.
    [[40, 40, 40, 40], 32, [8, 8, 8, 8]],
    [[3, 40, 40, 40], 27, [3, 8, 8, 8]],
    [[40, 40, 40, 40], 20, [5, 5, 5, 5]],
    [[2, 40, 40, 40], 11, [2, 3, 3, 3]],
    [[40], 0, [0]],
  ];
  for (const [needs, room, widths] of cases) assert.deepEqual(sharedByNeed(needs, room), widths, `${needs} in ${room}`);
  // An equal share of the room would cut "15-64" and "women" to a few
  // letters in a phone's 40 %; by need they stay whole.
  const table = {
    variables: [
      { name: 'age group', values: ['0-14', '15-64'] }, { name: 'sex', values: ['men', 'women'] },
      { name: 'district', values: ['The coastal district of the northern islands, including the skerries'] },
      { name: 'year', values: ['2024'] },
    ],
    cell: String,
  };
  assert.deepEqual(widthsOf(layoutOf(table, 3), ['1'], 30).labels, [9, 5, 16]);
});

test('the row headings keep eight digits each beside a column of numbers: the table drawn smaller where the width is too little at its size', () => {
  // A digit of 10 pixels, a rem of 16; every heading long (52 digits to
  // show whole) unless given, beside data columns of 6 digits.
  const long = (count) => Array(count).fill(52);
  const box = (width, frame = 2) => ({ width, frame, ch: 10, rem: 16 });
  const cases = [
    // [what, needs, container width, box frame, type expected]
    ['a desktop: 40 % holds more than the floor', long(4), 1280, 2, 1],
    ['a desktop, ten long headings: more than 40 %, at the full size', long(10), 1280, 2, 1],
    ['a phone, two short headings', [6, 8], 374, 2, 1],
    ['a phone, one long heading', long(1), 374, 2, 1],
    ['a phone, four long headings: smaller', long(4), 374, 2, 0.83],
    ['a phone whose box has a scroll bar of 12 pixels', long(4), 362, 14, 0.77],
    ['a phone, six long headings: the least type, under the floor', long(6), 374, 2, LEAST_TYPE],
  ];
  for (const [what, needs, width, frame, expected] of cases) {
    const { type, padding, room } = headingRoomOf(needs, 6, box(width, frame));
    assert.equal(type, expected, what);
    assert.equal(padding, type === 1 ? 0.5 : 0.25, what);
    const digit = 10 * type;
    const edge = 2 * padding * 16 + 2;
    // What the headings take, as drawn (whole digits), beside a column of
    // numbers: always in the box.
    const digits = sharedByNeed(needs, room).map((d) => Math.floor(d + 1e-9));
    const taken = digits.reduce((sum, d) => sum + d * digit + edge, 0);
    assert.ok(taken + 6 * digit + edge <= width - frame, `${what}: ${taken} px`);
    // At least their 40 % (less the digit each loses to whole digits), and
    // at least eight digits each while the type can shrink.
    const share = Math.min((width * LABELS_SHARE) / 100, width - frame - 6 * digit - edge - 4);
    assert.ok(taken >= share - needs.length * digit, `${what}: ${taken} px`);
    if (type > LEAST_TYPE) digits.forEach((d, k) => assert.ok(d >= Math.min(needs[k], LEAST_HEADING), `${what}: ${digits}`));
  }
  // The data columns as wide as their numbers, or their bold headings.
  const table = { variables: [{ name: 'k', values: ['a', 'b'] }, { name: 'year', values: ['2024', '2025'] }], cell: String };
  assert.deepEqual([widthsOf(layoutOf(table, 1), ['123.5']).dataDigits, widthsOf(layoutOf(table, 1), ['1234567.5']).dataDigits],
    [4 * 1.3, 9]);
});

test('a symbol in words: what the note says it means, else that it is a symbol; numbers as they are', () => {
  const note = 'The harbour was closed in 2025. Symbol - means nil, .. not available; x = confidential.';
  const cases = [
    ['-', 'nil (-)'], ['..', 'not available (..)'], ['x', 'confidential (x)'],
    // Not explained by the note, or no symbol at all.
    ['...', 'symbol ...'], [':', 'symbol :'], ['1.0E3', null], ['-0.0', null], ['', null], ['12', null],
    // A text too long for a symbol reads as it stands, however long.
    ['not known', null], ['x'.repeat(5e7), null],
  ];
  for (const [text, expected] of cases) assert.equal(symbolText(text, note), expected, text);
  // The symbol must stand alone: "2025." holds no symbol ".".
  assert.equal(meaningOf('.', note), null);
  assert.equal(meaningOf('..', 'Figures marked .. are confidential.'), 'confidential');
  assert.equal(meaningOf('..', ''), null);
  // Only the start of a long note is searched.
  assert.equal(meaningOf('..', `${'a'.repeat(20000)} .. not available.`), null);
});
