// The view a reader shapes, in Node.js: values ticked, variables pivoted,
// rows sorted, the view in the address and back, and what its chart shows.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { labelOf } from '../../viewer/model/layout.js';
import { linesOf, cellLinesOf } from '../../viewer/exports/csv.js';
import {
  defaultView, arrange, moveVariable, swapSides, withPicks, withSortKept, matchingValues, countText, queryOf, viewOfQuery,
} from '../../viewer/model/view.js';
import {
  chartOf, chartLayoutOf, contrastOf, focusMove, isTime, optionsOf, PRINTED_COLORS, seriesColorsOf,
} from '../../viewer/drawing/chart.js';

// A table of region (3, with CODES) × sex (2) × year (3) whose cell k is
// `texts[k]`, or k itself.
function tableOf(texts = null, { years = ['2001', '2002', '2003'], others = [], units = 'persons' } = {}) {
  const variables = [
    { name: 'region', values: ['North', 'South', 'West'], fields: [['CODES', ['N1', 'S2', 'W3']]], mark: 1 },
    { name: 'sex', values: ['men', 'women'], fields: [], mark: 0 },
    { name: 'year', values: years, fields: [], mark: 0 },
  ];
  return {
    name: 't.qb.js', title: 'People', units, others, variables, count: 18,
    cell: (k) => (texts ? texts[k] : String(k)),
  };
}

const lines = (layout) => [...linesOf(layout)].map((line) => line.join('|'));

test('a view shows the ticked values only; a variable with one value ticked goes into the caption', () => {
  const table = tableOf();
  const cases = [
    // [rows, columns, picks (by variable), expected lines, expected caption]
    [[0, 1], [2], [null, null, null], [
      '|year|2001|2002|2003', 'region|sex|||', 'North|men|0|1|2', 'North|women|3|4|5', 'South|men|6|7|8',
      'South|women|9|10|11', 'West|men|12|13|14', 'West|women|15|16|17'], []],
    [[0, 1], [2], [[0, 2], [1], [2]], ['region|Value', 'North|5', 'West|17'], ['sex: women', 'year: 2003']],
    // Pivoted: year heads the rows, sex then region the columns.
    [[2], [1, 0], [[1, 2], null, [0, 1]], [
      'sex|men|men|women|women', 'region|South|West|South|West', 'year||||', '2001|6|12|9|15', '2002|7|13|10|16'], []],
    [[], [0, 1, 2], [[1], [0], [1, 2]], ['year|2002|2003', '|7|8'], ['region: South', 'sex: men']],
  ];
  for (const [rows, columns, picks, expected, caption] of cases) {
    const view = { ...defaultView(table, 0), rows, columns, picks };
    const layout = arrange(table, view);
    assert.deepEqual(lines(layout), expected, JSON.stringify(view));
    assert.deepEqual(layout.fixed.map((f) => `${f.name}: ${f.value}`), caption);
  }
  // One row per cell of the view, the caption's variables as columns too.
  const view = { ...defaultView(table, 1), picks: [[0, 2], [1], null] };
  assert.deepEqual([...cellLinesOf(arrange(table, view))].map((line) => line.join('|')), [
    'region|year|sex|Value', 'North|2001|women|3', 'North|2002|women|4', 'North|2003|women|5',
    'West|2001|women|15', 'West|2002|women|16', 'West|2003|women|17']);
  // Nothing ticked: no rows.
  assert.equal(arrange(table, withPicks(table, defaultView(table, 2), 0, [])).rows.count, 0);
});

test('a variable with one value in the table goes into the caption as one ticked does, on either side, and each cell still names it', () => {
  // year has one value: its weight in the cells is 1, its position 0.
  const table = tableOf(null, { years: ['2024'] });
  const cases = [
    // [rows, columns, picks (by variable), expected lines, expected caption]
    [[0, 1], [2], [null, null, null], ['region|sex|Value', 'North|men|0', 'North|women|1', 'South|men|2',
      'South|women|3', 'West|men|4', 'West|women|5'], ['year: 2024']],
    [[2], [0, 1], [null, [1], null], ['region|North|South|West', '|1|3|5'], ['year: 2024', 'sex: women']],
    // Every variable shows one value: one cell under the value's heading.
    [[0], [1, 2], [[2], [0], null], ['|Value', '|4'], ['region: West', 'sex: men', 'year: 2024']],
  ];
  for (const [rows, columns, picks, expected, caption] of cases) {
    const view = { ...defaultView(table, 0), rows, columns, picks };
    const layout = arrange(table, view);
    assert.deepEqual(lines(layout), expected, JSON.stringify(view));
    assert.deepEqual(layout.fixed.map((f) => `${f.name}: ${f.value}`), caption);
  }
  assert.deepEqual([...cellLinesOf(arrange(table, { ...defaultView(table, 1), picks: [null, [1], null] }))].map((line) => line.join('|')),
    ['region|sex|year|Value', 'North|women|2024|1', 'South|women|2024|3', 'West|women|2024|5']);
  // Ticking its one value changes nothing, in the layout or the address.
  const view = withPicks(table, defaultView(table, 2), 2, [0]);
  assert.equal(view.picks[2], null);
  assert.equal(queryOf(table, view, null), '?rows=region,sex&columns=year');
});

test('rows sort by a column\'s numbers either way, symbols last, ties in the table\'s order, every row with its headings', () => {
  const table = tableOf(['5', '..', '2.5', '-', '10', '2.5', '1.0E1', '-3', '', '7', '-', '10', '2', '..', '..', '0', '1', '2.5']);
  const base = { ...defaultView(table, 2), picks: [[0, 1], null, [0]] };
  // The rows are North/South × men/women; column 0 is year 2001.
  const rowsOf = (layout) => Array.from({ length: layout.rows.count }, (_, r) =>
    `${labelOf(layout.rows, 0, r)} ${labelOf(layout.rows, 1, r)}=${layout.cell(r, 0)}`);
  const cases = [
    [null, ['North men=5', 'North women=-', 'South men=1.0E1', 'South women=7']],
    [{ column: 0, descending: false }, ['North men=5', 'South women=7', 'South men=1.0E1', 'North women=-']],
    [{ column: 0, descending: true }, ['South men=1.0E1', 'South women=7', 'North men=5', 'North women=-']],
  ];
  for (const [sort, expected] of cases) {
    const layout = arrange(table, { ...base, sort });
    assert.deepEqual(rowsOf(layout), expected, JSON.stringify(sort));
    // Sorted rows name all their headings: no heading spans rows.
    assert.deepEqual(layout.rows.spans, sort ? [1, 1] : [2, 1]);
  }
  // Equal numbers keep the table's order, and symbols of every kind go last.
  const all = { ...defaultView(table, 2), picks: [null, null, [2]] };
  assert.deepEqual(rowsOf(arrange(table, { ...all, sort: { column: 0, descending: false } })),
    ['North men=2.5', 'North women=2.5', 'West women=2.5', 'South women=10', 'South men=', 'West men=..']);
  // A sort by a column that the view no longer has is no sort.
  assert.equal(arrange(table, { ...base, sort: { column: 5, descending: false } }).rows.order, null);
});

test('pivot: a variable moves between rows and columns and along them; swap exchanges the two', () => {
  const table = tableOf();
  const start = defaultView(table, 2);
  const cases = [
    [(v) => moveVariable(v, 2, 'rows', 0), [2, 0, 1], []],
    [(v) => moveVariable(v, 0, 'columns', 9), [1], [2, 0]],
    [(v) => moveVariable(v, 1, 'rows', 0), [1, 0], [2]],
    [(v) => moveVariable(moveVariable(v, 0, 'columns', 0), 1, 'columns', 1), [], [0, 1, 2]],
    [swapSides, [2], [0, 1]],
  ];
  for (const [change, rows, columns] of cases) {
    const view = change(start);
    assert.deepEqual([view.rows, view.columns], [rows, columns], String(change));
  }
});

test('a change keeps the sort by the same column, wherever it now stands, and drops it where the column is gone', () => {
  const table = tableOf();
  // Rows by year; columns region × sex; sorted by South · women.
  const before = { ...defaultView(table, 0), rows: [2], columns: [0, 1], sort: { column: 3, descending: true } };
  const heading = (view) => {
    const { columns } = arrange(table, view);
    return columns.variables.map((_, level) => labelOf(columns, level, view.sort.column)).join(' · ');
  };
  assert.equal(heading(before), 'South · women');
  const cases = [
    ['columns reordered', (v) => moveVariable(v, 1, 'columns', 0), 4, 'women · South'],
    ['North unticked', (v) => withPicks(table, v, 0, [1, 2]), 1, 'South · women'],
    ['a year unticked', (v) => withPicks(table, v, 2, [0, 2]), 3, 'South · women'],
    ['South unticked', (v) => withPicks(table, v, 0, [0, 2]), null],
    ['sex cut to women, into the caption', (v) => withPicks(table, v, 1, [1]), null],
    ['sex to the rows', (v) => moveVariable(v, 1, 'rows', 1), null],
    ['swapped', swapSides, null],
  ];
  for (const [what, change, column, expected] of cases) {
    const after = withSortKept(table, before, change(before));
    assert.deepEqual(after.sort, column === null ? null : { column, descending: true }, what);
    if (column !== null) assert.equal(heading(after), expected, what);
  }
  // Unchanged where the column stays put: the same view.
  const chart = { ...before, chart: true };
  assert.equal(withSortKept(table, before, chart), chart);
});

test('values are found by text or code, letter case aside, and counted', () => {
  const { variables } = tableOf();
  const cases = [['', [0, 1, 2]], ['th', [0, 1]], ['W3', [2]], ['s2', [1]], ['  no', [0]], ['x', []]];
  for (const [filter, expected] of cases) assert.deepEqual(matchingValues(variables[0], filter), expected, filter);
  assert.equal(countText(12, 300), '12 of 300');
  assert.equal(countText(1234, 25000), '1,234 of 25,000');
});

test('the address holds the whole view and gives it back', () => {
  const table = tableOf();
  table.variables[1].name = 'sex, as "asked"';
  const views = [
    defaultView(table, 1),
    { rows: [2, 0], columns: [1], picks: [[0, 2], null, [1]], sort: { column: 1, descending: true }, chart: true },
    { rows: [], columns: [1, 0, 2], picks: [[1], [0], [0, 1, 2].slice(0, 2)], sort: null, chart: false },
  ];
  for (const view of views) {
    const query = queryOf(table, view, 'data/t 100%.qb.js');
    assert.match(query, /^\?table=data\/t%20100%25\.qb\.js&rows=/);
    assert.deepEqual(viewOfQuery(table, query, 0), { view, unknown: [] }, query);
  }
  // Codes where the variable has them, else positions from 1 in ranges.
  const years = Array.from({ length: 10 }, (_, k) => String(2000 + k));
  const long = tableOf(null, { years });
  const view = { ...defaultView(long, 2), picks: [[0, 2], null, [0, 1, 2, 5, 7, 8]] };
  assert.equal(queryOf(long, view, null), '?rows=region,sex&columns=year&pick=region:N1,W3&pick=year:1-3,6,8-9');
  assert.deepEqual(viewOfQuery(long, '?pick=year:2-3,11', 2).view.picks[2], [1, 2]);
});

test('an address written by hand: what the table has is taken, the rest of the view kept, and each part left out named', () => {
  const years = Array.from({ length: 10 }, (_, k) => String(2000 + k));
  const table = tableOf(null, { years });
  // [query, {rows, columns, picks (by variable, where not all), sort}, what is named as left out]
  const cases = [
    ['?stub=1', { rows: [0], columns: [1, 2] }, []],
    ['?rows=year&pick=region:S2,XX&pick=age:1', { rows: [2], columns: [0, 1], picks: { 0: [1] } },
      ['region: XX (no such value)', 'age (no such variable)']],
    // A misspelt name: the table's own layout for the rest.
    ['?rows=regoin', { rows: [0, 1], columns: [2] }, ['regoin (no such variable)']],
    ['?rows=regoin&stub=1', { rows: [0], columns: [1, 2] }, ['regoin (no such variable)']],
    ['?rows=year,year,nope&columns=region', { rows: [2], columns: [0, 1] }, ['year (placed twice)', 'nope (no such variable)']],
    ['?rows=regoin&columns=year', { rows: [0, 1], columns: [2] }, ['regoin (no such variable)']],
    ['?columns=region', { rows: [1, 2], columns: [0] }, []],
    ['?rows=&columns=year', { rows: [], columns: [2, 0, 1] }, []],
    // No value named: the variable stays whole; nothing at all: none ticked.
    ['?pick=sex:X', { rows: [0, 1], columns: [2] }, ['sex: X (no such value)']],
    ['?pick=sex:', { rows: [0, 1], columns: [2], picks: { 1: [] } }, []],
    // A value's own text, where it is no code and no position.
    ['?pick=year:2003', { rows: [0, 1], columns: [2], picks: { 2: [3] } }, []],
    ['?pick=year:2-3,2009,2010', { rows: [0, 1], columns: [2], picks: { 2: [1, 2, 9] } }, ['year: 2010 (no such value)']],
    ['?pick=region:South,W3', { rows: [0, 1], columns: [2], picks: { 0: [1, 2] } }, []],
    ['?sort=10:desc', { rows: [0, 1], columns: [2], sort: { column: 9, descending: true } }, []],
    ['?sort=11:desc', { rows: [0, 1], columns: [2] }, ['sort=11:desc (the view has 10 columns)']],
    ['?pick=year:1-2&sort=3', { rows: [0, 1], columns: [2], picks: { 2: [0, 1] } }, ['sort=3 (the view has 2 columns)']],
    ['?stub=9&sort=first&chart=yes&mykey=1', { rows: [0, 1], columns: [2] },
      ['mykey=1 (not a part of a view)', 'stub=9 (the table has 3 variables)', 'sort=first (not a column\'s number)', 'chart=yes (1 shows the chart)']],
    ['?stub=1&rows=year', { rows: [2], columns: [0, 1] }, ['stub=1 (rows= and columns= place the variables)']],
  ];
  for (const [query, expected, unknown] of cases) {
    const { view, unknown: named } = viewOfQuery(table, query, 2);
    const picks = table.variables.map((_, i) => expected.picks?.[i] ?? null);
    assert.deepEqual({ rows: view.rows, columns: view.columns, picks: view.picks, sort: view.sort, named },
      { rows: expected.rows, columns: expected.columns, picks, sort: expected.sort ?? null, named: unknown }, query);
  }
});

test('the chart: lines over time, bars otherwise, a series a row, symbols as gaps, said in words', () => {
  const texts = Array.from({ length: 18 }, (_, k) => String(k));
  texts[4] = '..';
  const timeCases = [
    [{}, true],
    [{ years: ['1990Q1', '1990Q2', '1990Q3'] }, true],
    [{ years: ['2001M01', '2001-02', '2001 H1'] }, true],
    [{ years: ['a', 'b', 'c'] }, false],
    [{ years: ['a', 'b', 'c'], others: [['TIMEVAL', '"a","b","c"']] }, true],
    [{ years: ['a', 'b', 'c'], others: [['TIMEVAL', 'MYKEY,"a","b"']] }, false],
  ];
  for (const [options, expected] of timeCases) {
    const table = tableOf(texts, options);
    assert.equal(isTime(table, { index: 2 }), expected, JSON.stringify(options));
  }
  const table = tableOf(texts);
  const line = chartOf(arrange(table, { ...defaultView(table, 2), picks: [[0, 1], null, null] }));
  assert.equal(line.kind, 'line');
  assert.deepEqual(line.categories, ['2001', '2002', '2003']);
  assert.deepEqual(line.series.map((s) => `${s.name}:${s.data.join(',')}`),
    ['North · men:0,1,2', 'North · women:3,,5', 'South · men:6,7,8', 'South · women:9,10,11']);
  assert.equal(line.description, 'Line chart of People: 4 series (North · men, North · women, South · men, South · women), '
    + '3 years from 2001 to 2003. Values from 0 to 11 persons. 1 value is a symbol, shown as a gap.');
  assert.equal(line.left, '');
  // Two variables in the columns: bars, the columns named by both.
  const bars = chartOf(arrange(table, { ...defaultView(table, 1), picks: [[2], null, [0, 1]] }));
  assert.deepEqual([bars.kind, bars.categories, bars.series.length],
    ['bar', ['men · 2001', 'men · 2002', 'women · 2001', 'women · 2002'], 1]);
  assert.equal(bars.series[0].name, 'People');
  // A big view is charted in part, and says so.
  const big = {
    ...tableOf(null), count: 600 * 700,
    variables: [{ name: 'r', values: Array.from({ length: 600 }, String), fields: [] },
      { name: 'c', values: Array.from({ length: 700 }, String), fields: [] }],
    cell: (k) => String(k % 7),
  };
  const part = chartOf(arrange(big, defaultView(big, 1)));
  assert.deepEqual([part.series.length, part.categories.length], [300, 500]);
  assert.equal(part.left, 'The chart shows the first 300 of 600 rows and the first 500 of 700 columns: tick fewer values to chart them all.');
});

test('the keys move the chart\'s focus from point to point, never out of it', () => {
  const cases = [
    ['ArrowRight', { series: 0, point: 0 }, { series: 0, point: 1 }],
    ['ArrowRight', { series: 0, point: 4 }, { series: 0, point: 4 }],
    ['ArrowLeft', { series: 1, point: 0 }, { series: 1, point: 0 }],
    ['ArrowDown', { series: 1, point: 3 }, { series: 2, point: 3 }],
    ['ArrowUp', { series: 0, point: 3 }, { series: 0, point: 3 }],
    ['End', { series: 2, point: 1 }, { series: 2, point: 4 }],
    ['Home', { series: 2, point: 3 }, { series: 2, point: 0 }],
    ['a', { series: 0, point: 0 }, null],
  ];
  for (const [key, from, to] of cases) assert.deepEqual(focusMove(key, from, 3, 5), to, `${key} from ${JSON.stringify(from)}`);
});

test('the series\' colours stand out 3:1 from the page\'s background in either theme and on paper, each series with its own marker or pattern', () => {
  const css = fs.readFileSync(new URL('../../viewer/viewer.css', import.meta.url), 'utf8');
  const [, light, dark] = /--background:\s*light-dark\(([^,]+),\s*([^)]+)\)/.exec(css);
  for (const background of [light, dark, PRINTED_COLORS.background, 'rgb(21, 23, 26)', 'rgb(255, 255, 255)']) {
    for (const color of seriesColorsOf(background)) {
      assert.ok(contrastOf(color, background) >= 3, `${color} on ${background}: ${contrastOf(color, background).toFixed(2)}`);
    }
  }
  assert.notDeepEqual(seriesColorsOf(light), seriesColorsOf(dark));
  // A box without a background of its own is on the page's, light by default.
  assert.equal(seriesColorsOf('rgba(0, 0, 0, 0)'), seriesColorsOf(light));
  // 21 series: no two alike in colour and marker (lines) or pattern (bars).
  const names = Array.from({ length: 21 }, (_, k) => `s${k}`);
  for (const kind of ['line', 'bar']) {
    const chart = { kind, title: 'T', categories: ['a', 'b'], series: names.map((name) => ({ name, data: [1, 2] })), xName: '', units: '' };
    const options = optionsOf(chart, PRINTED_COLORS, chartLayoutOf(chart, 800, (t) => t.length * 7, true));
    const looks = options.series.map((s, k) => JSON.stringify([options.color[k % options.color.length],
      kind === 'line' ? [s.symbol, s.lineStyle.type] : s.itemStyle.decal ?? null]));
    assert.equal(new Set(looks).size, names.length, kind);
  }
});

test('the chart laid out: its title over as many lines as it takes, every series in a legend in columns, or in a note where too many', () => {
  const measure = (text, size = 12) => text.length * size * 0.6;
  const chartOfNames = (names, title = 'Ferries by port') => ({
    kind: 'line', title, categories: ['2024'], series: names.map((name) => ({ name, data: [1] })), xName: 'year', units: 'persons',
  });
  const eighteen = Array.from({ length: 18 }, (_, k) => `Port number ${k + 1} · arriving`);
  const layout = chartLayoutOf(chartOfNames(eighteen, 'A title of many words '.repeat(10).trim()), 800, measure, true);
  // 768 pixels of room, items of 25 + 5 + 10 pixels and the longest name's 25 characters.
  assert.deepEqual([layout.title.length, layout.legend.columns, layout.legend.names.flat()], [3, 3, eighteen]);
  assert.equal(layout.note, null);
  assert.ok(layout.height >= layout.top + 300 + 6 * 16, 'the legend\'s six rows under the plot');
  // A name longer than the chart is wide goes over lines of its own.
  const long = chartLayoutOf(chartOfNames([`${'word '.repeat(60)}end`, 'b']), 400, measure, true);
  assert.deepEqual([long.legend.columns, long.legend.names[0].join(' '), long.legend.names[0].length > 1], [1, `${'word '.repeat(60)}end`, true]);
  // Three hundred: on paper their names in a note, on screen a legend that pages.
  const many = Array.from({ length: 300 }, (_, k) => `Region ${k + 1}`);
  const paper = chartLayoutOf(chartOfNames(many), 800, measure, true);
  assert.equal(paper.legend, null);
  assert.equal(paper.note.join(' '), `The series: ${many.join('; ')}.`);
  assert.ok(paper.note.every((line) => measure(line) <= 768));
  assert.equal(chartLayoutOf(chartOfNames(many), 800, measure, false).legend.paged, true);
});
