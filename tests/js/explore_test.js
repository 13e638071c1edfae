// Explores converted tables in a browser (chromium, firefox or webkit) as
// a reader would: values ticked, variables pivoted, rows sorted, the
// chart, the view in the address and the history, the exports and the
// print of the view, every control by keyboard alone, the table as one
// grid of 540,000 cells for the keyboard, and axe-core's checks.
// Usage: node explore_test.js <built quorjet> <engine> [<screenshot to save>]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { convertTables, exampleTables } = require('./convert.js');
const { serve, VIEWER_ROOTS } = require('./server.js');
const { launch, newPage: pageOf, settled, waitFor, downloadOf, copiedOf, readGrid } = require('./browser.js');
// The XLSX export's ZIP library, from the web build's packages, to read the
// file back.
const { unzipSync, strFromU8 } = require(require.resolve('fflate', { paths: [path.join(__dirname, '../../web/bundler')] }));

const [quorjet, engine = 'chromium', screenshot] = process.argv.slice(2);

// A table made here: region (with CODES) × sex × year, two symbols.
const REGIONS = ['Aland', 'Borg', 'Celt', 'Dunn'];
const SEXES = ['men', 'women'];
const YEARS = ['2010', '2011', '2012', '2013', '2014', '2015'];
const VARIABLES = [{ name: 'region', values: REGIONS }, { name: 'sex', values: SEXES }, { name: 'year', values: YEARS }];
const SYMBOLS = { 7: '..', 20: '-' };
const cellText = (k) => SYMBOLS[k] ?? String((k * 7) % 23);
const list = (values) => values.map((v) => `"${v}"`).join(',');
const GRID = [
  'TITLE="People by region, sex and year";', 'UNITS="persons";', 'STUB="region","sex";', 'HEADING="year";',
  `VALUES("region")=${list(REGIONS)};`, 'CODES("region")="A","B","C","D";', `VALUES("sex")=${list(SEXES)};`,
  `VALUES("year")=${list(YEARS)};`, 'DATA=',
  ...Array.from({ length: 8 }, (_, r) => Array.from({ length: 6 }, (_, c) => {
    const text = cellText(r * 6 + c);
    return /^\d/.test(text) ? text : `"${text}"`;
  }).join(' ')),
  ';',
];

// A table of 540,000 cells: five row variables (18,000 rows) by 30 years.
const WIDE_ROWS = [['a', 2], ['b', 3], ['c', 5], ['d', 6], ['e', 100]];
const WIDE_YEARS = Array.from({ length: 30 }, (_, k) => String(1996 + k));
const wideCell = (k) => String((k * 13) % 1000);
function wideTable() {
  const variables = WIDE_ROWS.map(([name, n]) => [name, Array.from({ length: n }, (_, k) => `${name}${k + 1}`)]);
  const lines = ['DECIMALS=0;', 'TITLE="Half a million cells";', `STUB=${list(WIDE_ROWS.map(([name]) => name))};`, 'HEADING="year";',
    ...variables.map(([name, values]) => `VALUES("${name}")=${list(values)};`), `VALUES("year")=${list(WIDE_YEARS)};`, 'DATA='];
  for (let r = 0; r < 18000; r++) lines.push(WIDE_YEARS.map((_, c) => wideCell(r * 30 + c)).join(' '));
  return `${lines.join('\r\n')};\r\n`;
}

// A table of 18 ports by 3 years, for a chart of 18 series.
const PORTS = Array.from({ length: 18 }, (_, k) => `Harbour ${String.fromCharCode(65 + k)}${'ex'.repeat(k % 4)}ton`);
const PORTS_TABLE = ['TITLE="Ferry passengers by port";', 'UNITS="thousands";', 'STUB="port";', 'HEADING="year";',
  `VALUES("port")=${list(PORTS)};`, 'VALUES("year")="2022","2023","2024";', 'DATA=',
  ...PORTS.map((_, k) => `${k} ${k + 5} ${k * 2}`), ';'];

const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-explore-'));
fs.writeFileSync(path.join(made, 'grid.qb'), Buffer.from(`${GRID.join('\r\n')}\r\n`, 'latin1'));
fs.writeFileSync(path.join(made, 'wide.qb'), Buffer.from(wideTable(), 'latin1'));
fs.writeFileSync(path.join(made, 'ports.qb'), Buffer.from(`${PORTS_TABLE.join('\r\n')}\r\n`, 'latin1'));
const folder = convertTables(quorjet,
  [...exampleTables(), path.join(made, 'grid.qb'), path.join(made, 'wide.qb'), path.join(made, 'ports.qb')]);

let browser;
let server;
let base;
before(async () => {
  browser = await launch(engine);
  server = await serve({ ...VIEWER_ROOTS, '/tables/': folder });
  base = `http://127.0.0.1:${server.address().port}/viewer/index.html`;
});
after(async () => {
  await browser?.close();
  server?.close();
  for (const f of [folder, made]) fs.rmSync(f, { recursive: true, force: true });
});

const newPage = (t, viewport = { width: 1280, height: 900 }) => pageOf(browser, t, viewport);

async function open(page, query) {
  await page.goto(`${base}${query}`);
  await settled(page);
}

// Waits, after `act` (run in the page), for the view it makes: every
// change of the view, and every step back or forward, changes the address.
async function acted(page, act, arg) {
  const before = await page.evaluate(() => location.href);
  await page.evaluate(act, arg);
  await waitFor(page, (href) => location.href !== href, before);
}

// The view on show: the caption's fixed values, the column headings (a
// line for each column variable) and the rows (headings, then numbers),
// spans spread over the places they cover.
async function readShown(page) {
  const { grid, heads } = await readGrid(page, false);
  return {
    fixed: await page.evaluate(() => document.getElementById('table-fixed')?.textContent ?? ''),
    head: grid.slice(0, heads).map((line) => line.join('|')),
    body: grid.slice(heads).map((line) => line.join('|')),
  };
}

// What the view of the grid table should show, worked out afresh: every
// combination of the ticked values of the rows' variables, then of the
// columns', those with one value ticked named in the caption; sorted rows
// by their numbers with the symbols last.
function expectedShown({ rows, columns, picks = {}, sort = null }) {
  const ticked = (name) => picks[name] ?? VARIABLES.find((v) => v.name === name).values;
  const shownOf = (names) => names.filter((n) => ticked(n).length !== 1);
  const combinations = (names) => names.reduce((all, name) => all.flatMap((c) => ticked(name).map((v) => ({ ...c, [name]: v }))), [{}]);
  const cell = (values) => cellText(VARIABLES.reduce((k, v) => k * v.values.length + v.values.indexOf(values[v.name]), 0));
  const fixed = [...rows, ...columns].filter((n) => ticked(n).length === 1);
  const fixedValues = Object.fromEntries(fixed.map((n) => [n, ticked(n)[0]]));
  const rowNames = shownOf(rows);
  const columnNames = shownOf(columns);
  const columnCombos = combinations(columnNames);
  let lines = combinations(rowNames).map((r) => ({
    headings: rowNames.map((n) => r[n]),
    numbers: columnCombos.map((c) => cell({ ...fixedValues, ...r, ...c })),
  }));
  if (sort) {
    const key = (line) => (/^\d/.test(line.numbers[sort.column]) ? Number(line.numbers[sort.column]) : null);
    lines = lines.map((line, k) => ({ line, k })).sort((a, b) => {
      const [x, y] = [key(a.line), key(b.line)];
      if (x === null || y === null) return (x === null) - (y === null) || a.k - b.k;
      return (sort.descending ? y - x : x - y) || a.k - b.k;
    }).map(({ line }) => line);
  }
  const corner = Math.max(rowNames.length, 1);
  return {
    fixed: fixed.map((n) => `${n}: ${ticked(n)[0]}`).join(' · '),
    head: [
      ...columnNames.map((n) => [...Array(corner).fill(n), ...columnCombos.map((c) => c[n])].join('|')),
      ...(rowNames.length ? [[...rowNames, ...Array(columnCombos.length).fill('')].join('|')] : []),
    ],
    body: lines.map((line) => [...(rowNames.length ? line.headings : ['']), ...line.numbers].join('|')),
  };
}

const GRID_VIEWS = [
  ['?table=../tables/grid.qb.js', { rows: ['region', 'sex'], columns: ['year'] }],
  ['?table=../tables/grid.qb.js&rows=year&columns=region,sex&pick=region:B,D&pick=year:2-4',
    { rows: ['year'], columns: ['region', 'sex'], picks: { region: ['Borg', 'Dunn'], year: ['2011', '2012', '2013'] } }],
  ['?table=../tables/grid.qb.js&rows=region,sex&columns=year&pick=sex:2&sort=3:desc',
    { rows: ['region', 'sex'], columns: ['year'], picks: { sex: ['women'] }, sort: { column: 2, descending: true } }],
  ['?table=../tables/grid.qb.js&rows=sex,region&columns=year&sort=2',
    { rows: ['sex', 'region'], columns: ['year'], sort: { column: 1, descending: false } }],
  ['?table=../tables/grid.qb.js&rows=&columns=year,sex,region&pick=region:A&pick=year:1,6',
    { rows: [], columns: ['year', 'sex', 'region'], picks: { region: ['Aland'], year: ['2010', '2015'] } }],
];

test('the address names the whole view; reloading the address the viewer writes shows it again', async (t) => {
  const page = await newPage(t);
  for (const [query, view] of GRID_VIEWS) {
    await open(page, query);
    const expected = expectedShown(view);
    assert.deepEqual(await readShown(page), expected, query);
    const written = await page.evaluate(() => location.search);
    await open(page, written);
    assert.deepEqual(await readShown(page), expected, `${query} as written: ${written}`);
    assert.equal(await page.evaluate(() => location.search), written);
  }
  // The examples, by their codes; a part the table does not have is said.
  await open(page, '?table=../tables/ferry.qb.js&rows=direction&columns=port,year&pick=port:NV,SC,XX');
  const ferry = await readShown(page);
  assert.deepEqual(ferry.head.slice(0, 2), ['port|Nørvik|Nørvik|Sainte-Cécile|Sainte-Cécile', 'year|2024|2025|2024|2025']);
  assert.deepEqual(ferry.body, ['arriving|1200|1310|97|-', 'leaving|1185|1302|..|-']);
  assert.match(await page.evaluate(() => document.getElementById('status').textContent), /Left out of the address: port: XX \(no such value\)\.$/);
});

const statusOf = (page) => page.evaluate(() => document.getElementById('status').textContent);

// Addresses written by hand: [the address's query after the table, the
// query the viewer writes for it, the status line].
const HAND_WRITTEN = [
  ['pick=sex:X', 'rows=region,sex&columns=year', '8 rows by 6 columns. Left out of the address: sex: X (no such value).'],
  ['pick=region:B,D,Z&sort=2', 'rows=region,sex&columns=year&pick=region:B,D&sort=2',
    '4 rows by 6 columns. Left out of the address: region: Z (no such value).'],
  ['pick=year:2013,2015', 'rows=region,sex&columns=year&pick=year:4,6', '8 rows by 2 columns.'],
  ['rows=regoin', 'rows=region,sex&columns=year', '8 rows by 6 columns. Left out of the address: regoin (no such variable).'],
  ['rows=year,regoin', 'rows=year&columns=region,sex', '6 rows by 8 columns. Left out of the address: regoin (no such variable).'],
  ['sort=99:desc&stub=9', 'rows=region,sex&columns=year',
    '8 rows by 6 columns. Left out of the address: stub=9 (the table has 3 variables); sort=99:desc (the view has 6 columns).'],
  ['chart=1&mykey=2', 'rows=region,sex&columns=year&chart=1', '8 rows by 6 columns. Left out of the address: mykey=2 (not a part of a view).'],
];

test('an address written by hand: what the table has is shown, the table\'s own layout kept, and every part left out named', async (t) => {
  const page = await newPage(t);
  for (const [query, written, status] of HAND_WRITTEN) {
    await open(page, `?table=../tables/grid.qb.js&${query}`);
    assert.deepEqual([await page.evaluate(() => location.search), await statusOf(page)],
      [`?table=../tables/grid.qb.js&${written}`, `Showing grid.qb.js: ${status}`], query);
  }
});

// Presses the button whose accessible name is `name`.
const pressNamed = (name) => [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === name || b.textContent === name).click();

test('the panel ticks, filters, pivots, swaps and sorts; back and forward step through the views', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/grid.qb.js');
  const steps = [
    // [what the reader does (in the page), its argument, the address's query after it]
    [pressNamed, 'Move year to the rows', 'rows=region,sex,year&columns='],
    [pressNamed, 'Move year up', 'rows=region,year,sex&columns='],
    [pressNamed, 'Move region to the columns', 'rows=year,sex&columns=region'],
    [pressNamed, 'Swap rows and columns', 'rows=region&columns=year,sex'],
    [(name) => {
      const details = document.querySelector(`details.values[data-variable="${name}"]`);
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
      const box = details.querySelectorAll('input[type="checkbox"]')[1];
      box.checked = false;
      box.dispatchEvent(new Event('change'));
    }, '0', 'rows=region&columns=year,sex&pick=region:A,C,D'],
    [(filter) => {
      const details = document.querySelector('details.values[data-variable="2"]');
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
      const input = document.getElementById('filter-2');
      input.value = filter;
      input.dispatchEvent(new Event('input'));
      document.querySelector('[data-key="none-2"]').click();
    }, '201', 'rows=region&columns=year,sex&pick=region:A,C,D&pick=year:'],
    [() => document.querySelector('[data-key="all-2"]').click(), null, 'rows=region&columns=year,sex&pick=region:A,C,D'],
    [() => {
      const select = document.getElementById('sort-column');
      select.value = '3';
      select.dispatchEvent(new Event('change'));
    }, null, 'rows=region&columns=year,sex&pick=region:A,C,D&sort=4'],
    [() => {
      const select = document.getElementById('sort-direction');
      select.value = 'descending';
      select.dispatchEvent(new Event('change'));
    }, null, 'rows=region&columns=year,sex&pick=region:A,C,D&sort=4:desc'],
    [() => document.getElementById('chart-toggle').click(), null, 'rows=region&columns=year,sex&pick=region:A,C,D&sort=4:desc&chart=1'],
  ];
  const addresses = [await page.evaluate(() => location.search)];
  for (const [act, arg, query] of steps) {
    await acted(page, act, arg);
    addresses.push(await page.evaluate(() => location.search));
    assert.equal(addresses.at(-1), `?table=../tables/grid.qb.js&${query}`);
  }
  // The filter's count, and a year filtered to none shows nothing.
  assert.equal(await page.evaluate(() => document.querySelector('details.values[data-variable="0"] .count').textContent), '3 of 4');
  // Sorted by the 4th column (2011 women), largest first.
  assert.deepEqual(await readShown(page), expectedShown({
    rows: ['region'], columns: ['year', 'sex'], picks: { region: ['Aland', 'Celt', 'Dunn'] }, sort: { column: 3, descending: true },
  }));
  for (let k = addresses.length - 2; k >= 0; k--) {
    await acted(page, () => history.back());
    assert.equal(await page.evaluate(() => location.search), addresses[k], `back to ${k}`);
  }
  assert.deepEqual(await readShown(page), expectedShown(GRID_VIEWS[0][1]));
  await acted(page, () => history.forward());
  assert.equal(await page.evaluate(() => location.search), addresses[1]);
  // A variable dragged onto another goes before it.
  await open(page, '?table=../tables/grid.qb.js');
  await acted(page, () => {
    const transfer = new DataTransfer();
    const from = document.querySelector('ol[data-side="columns"] li');
    const to = document.querySelector('ol[data-side="rows"] li[data-variable="1"]');
    from.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: transfer }));
    to.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    to.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  });
  assert.equal(await page.evaluate(() => location.search), '?table=../tables/grid.qb.js&rows=region,year,sex&columns=');
  // A variable of one value ticked stays in its list, which says that the caption names it.
  await open(page, '?table=../tables/grid.qb.js&pick=sex:women');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('ol.variables .name')].map((e) => e.textContent)),
    ['region', 'sex (in the caption: women)', 'year']);
  // Nothing ticked: said, and nothing drawn.
  await open(page, '?table=../tables/grid.qb.js&pick=sex:');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('empty')?.textContent, document.querySelector('#output table')]),
    ['Nothing to show: no value of sex is ticked.', null]);
});

// Sets the value filter of variable `i` to `text`, its list opened.
function filterValues([i, text]) {
  const details = document.querySelector(`details.values[data-variable="${i}"]`);
  details.open = true;
  details.dispatchEvent(new Event('toggle'));
  const input = document.getElementById(`filter-${i}`);
  input.value = text;
  input.dispatchEvent(new Event('input'));
}

test('every change keeps the rest of the view, the chart and the sort included, and is said in words', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/grid.qb.js&sort=3:desc');
  const tick = ([i, k]) => {
    const details = document.querySelector(`details.values[data-variable="${i}"]`);
    details.open = true;
    details.dispatchEvent(new Event('toggle'));
    document.querySelector(`[data-key="tick-${i}-${k}"]`).click();
  };
  const toggleChart = () => document.getElementById('chart-toggle').click();
  const steps = [
    // [what the reader does, its argument, the address's query after it, the status line]
    [toggleChart, null, 'rows=region,sex&columns=year&sort=3:desc&chart=1', 'The chart is shown.'],
    [pressNamed, 'Move sex up', 'rows=sex,region&columns=year&sort=3:desc&chart=1',
      'Moved sex up: rows sex, region; columns year. 8 rows by 6 columns.'],
    [tick, [0, 1], 'rows=sex,region&columns=year&pick=region:A,C,D&sort=3:desc&chart=1',
      'Unticked Borg of region: 3 of 4 ticked. 6 rows by 6 columns.'],
    [tick, [2, 0], 'rows=sex,region&columns=year&pick=region:A,C,D&pick=year:2-6&sort=2:desc&chart=1',
      'Unticked 2010 of year: 5 of 6 ticked. 6 rows by 5 columns.'],
    [pressNamed, 'Swap rows and columns', 'rows=year&columns=sex,region&pick=region:A,C,D&pick=year:2-6&chart=1',
      'Swapped rows and columns: rows year; columns sex, region. 5 rows by 6 columns. The rows are in the table\'s own order: the column they were sorted by is not shown.'],
    [(i) => { document.querySelector(`[data-key="all-${i}"]`).click(); }, 0, 'rows=year&columns=sex,region&pick=year:2-6&chart=1',
      'Ticked all values of region: 4 of 4 ticked. 5 rows by 8 columns.'],
  ];
  for (const [act, arg, query, status] of steps) {
    await acted(page, act, arg);
    assert.deepEqual([await page.evaluate(() => location.search), await statusOf(page)], [`?table=../tables/grid.qb.js&${query}`, status], query);
  }
  assert.equal(await page.evaluate(() => document.getElementById('chart').hidden), false);
  await acted(page, toggleChart);
  assert.deepEqual([await page.evaluate(() => location.search), await statusOf(page)],
    ['?table=../tables/grid.qb.js&rows=year&columns=sex,region&pick=year:2-6', 'The chart is hidden.']);
  // The filter's count is said, and the view stays as it is.
  await page.evaluate(filterValues, [2, '2015']);
  assert.equal(await statusOf(page), '1 of 6 values of year match "2015".');
  await page.evaluate(filterValues, [2, '']);
  assert.equal(await statusOf(page), 'All 6 values of year are listed.');
});

test('by keyboard: the sort list steps through its columns in one step of the history, and the focus never falls to the page', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/grid.qb.js');
  // The panel opened, as the reader opens it: folded, its controls take no focus.
  await page.evaluate(() => { document.getElementById('explore').open = true; });
  const steps = await page.evaluate(() => history.length);
  await page.evaluate(() => document.getElementById('sort-column').focus());
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown']) await page.press(key);
  await waitFor(page, () => location.search.includes('sort='));
  // Settled: nothing more comes.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.deepEqual([await page.evaluate(() => [location.search, history.length]), await statusOf(page)],
    [['?table=../tables/grid.qb.js&rows=region,sex&columns=year&sort=3', steps + 1], 'Sorted the rows by 2012, smallest first. 8 rows by 6 columns.']);
  assert.equal((await describeFocused(page)).key, 'sort-column');
  // Down on the last but one variable: its Down is disabled after, and Up takes the focus.
  await page.evaluate(() => document.querySelector('[data-key="down-0"]').focus());
  await page.press('Enter');
  await waitFor(page, () => location.search.includes('rows=sex,region'));
  assert.equal((await describeFocused(page)).key, 'up-0');
  // The only variable of the columns: Up and Down both disabled, its move to the other side focused.
  await page.evaluate(() => document.querySelector('[data-key="up-0"]').focus());
  await page.press('Enter');
  await waitFor(page, () => location.search.includes('rows=region,sex'));
  assert.equal((await describeFocused(page)).key, 'down-0');
  // Folded again, as the next tests' pages start (the browser keeps it).
  await page.evaluate(() => { document.getElementById('explore').open = false; });
});

const textOfBytes = (download) => Buffer.from(download.bytes).toString('utf8');

// The first sheet of an XLSX download, read out of its archive: a
// line of texts for each row, the columns in their places.
function firstSheetOf(download) {
  const sheet = strFromU8(unzipSync(new Uint8Array(download.bytes))['xl/worksheets/sheet1.xml']);
  return [...sheet.matchAll(/<row r="\d+">(.*?)<\/row>/g)].map(([, row]) => {
    const line = [];
    for (const [, column, value] of row.matchAll(/<c r="([A-Z]+)\d+"[^>]*>(?:<v>|<is><t[^>]*>)(.*?)<\//g)) {
      line[column.charCodeAt(0) - 65] = value;
    }
    return Array.from(line, (value) => value ?? '').join('|');
  });
}

test('the exports and the print follow the view: its values, layout, sort and caption', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/grid.qb.js&rows=region&columns=year&pick=region:A,C,D&pick=sex:1&pick=year:1-3&sort=2:desc');
  const view = { rows: ['region'], columns: ['year', 'sex'], picks: { region: ['Aland', 'Celt', 'Dunn'], sex: ['men'], year: YEARS.slice(0, 3) },
    sort: { column: 1, descending: true } };
  const shown = expectedShown(view);
  assert.equal(shown.fixed, 'sex: men');
  const rowsOf = (separator) => shown.body.map((line) => line.split('|').join(separator));
  const cases = [
    ['csv', 'grid.qb.csv', ['"People by region, sex and year"', 'sex: men', 'Units: persons', '', 'year,2010,2011,2012', 'region,,,',
      ...rowsOf(','), '', '"[1] region: CODES: A, B, C, D"'].join('\r\n')],
    ['cells-csv', 'grid.qb.cells.csv', ['region,year,sex,Value', ...shown.body.flatMap((line) => {
      const [region, ...numbers] = line.split('|');
      return numbers.map((n, k) => `${region},${YEARS[k]},men,${n}`);
    })].join('\r\n')],
  ];
  for (const [button, name, text] of cases) {
    const download = await downloadOf(page, button);
    assert.equal(download.name, name);
    assert.equal(textOfBytes(download), `\ufeff${text}\r\n`, button);
  }
  // JSON-stat: the variables of the rows, then of the columns, the values
  // ticked; XLSX: the view as shown under its caption.
  const dataset = JSON.parse(textOfBytes(await downloadOf(page, 'jsonstat')));
  assert.deepEqual([dataset.id, dataset.size, dataset.dimension.region.category.index],
    [['region', 'year', 'sex', 'measure'], [3, 3, 1, 1], ['A', 'C', 'D']]);
  assert.deepEqual(dataset.value, [0, 2, 3].flatMap((r) => [0, 1, 2].map((y) => Number(cellText(r * 12 + y)))));
  const xlsx = await downloadOf(page, 'xlsx');
  assert.equal(xlsx.name, 'grid.qb.xlsx');
  assert.deepEqual(firstSheetOf(xlsx), ['People by region, sex and year', 'sex: men', 'Units: persons', '[1] region: CODES: A, B, C, D',
    'year|2010|2011|2012', 'region', ...shown.body]);
  const copied = await copiedOf(page, 'copy');
  assert.equal(copied, ['sex\tmen', 'year\t2010\t2011\t2012', 'region\t\t\t', ...rowsOf('\t')].join('\n'));
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const printed = await page.evaluate(() => {
    const area = document.getElementById('print-table');
    return {
      caption: [...area.querySelectorAll('h2, p')].map((e) => e.textContent),
      rows: [...area.querySelectorAll('tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent).join('|')),
    };
  });
  assert.deepEqual(printed, { caption: ['People by region, sex and year', 'sex: men', 'Units: persons', '[1] region: CODES: A, B, C, D'], rows: shown.body });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
});

// The charting library as the page imports it: the same module, which
// knows the page's charts.
const LIBRARY = 'vendor/echarts/echarts.esm.min.js';

// The chart on show: what the library was given, the box's name, the note.
function readChart(page) {
  return page.evaluate(async (library) => {
    const echarts = await import(new URL(library, document.baseURI).href);
    const box = document.getElementById('chart-box');
    const option = echarts.getInstanceByDom(box).getOption();
    return {
      label: box.getAttribute('aria-label'),
      role: box.getAttribute('role'),
      kind: option.series[0].type,
      series: option.series.map((s) => `${s.name}:${s.data.map((d) => (d === null ? '_' : d)).join(',')}`),
      x: [option.xAxis[0].name, option.xAxis[0].data.join(',')],
      units: option.yAxis[0].name,
      legend: option.legend.length > 0,
      drawn: box.querySelector('canvas') !== null,
    };
  }, LIBRARY);
}

async function chartShown(page) {
  await waitFor(page, () => performance.getEntriesByName('chart-drawn').length > 0);
}

test('the chart: lines over time, bars otherwise, a series a row, symbols as gaps, in words, as PNG and SVG, printed', async (t) => {
  const page = await newPage(t);
  const cases = [
    ['?table=../tables/grid.qb.js&rows=region&columns=year&pick=region:A,B&pick=sex:2&sort=6:desc&chart=1', {
      kind: 'line', series: ['Aland:19,_,10,17,1,8', 'Borg:11,18,_,9,16,0'], x: ['year', YEARS.join(',')], units: 'persons',
      label: /^Line chart of People by region, sex and year: 2 series \(Aland, Borg\), 6 years from 2010 to 2015\. Values from 0 to 19 persons\. 2 values are symbols, shown as gaps\.$/,
    }],
    ['?table=../tables/ferry.qb.js&stub=1&chart=1', {
      kind: 'bar', series: ['Nørvik:1200,1185,1310,1302', 'Åby strand:845,860,910,902', 'Sainte-Cécile:97,_,_,_'],
      x: ['year · direction', '2024 · arriving,2024 · leaving,2025 · arriving,2025 · leaving'], units: 'persons',
      label: /^Bar chart of .*: 3 series \(Nørvik, Åby strand, Sainte-Cécile\), 4 year · directions from 2024 · arriving to 2025 · leaving\. Values from 97 to 1,310 persons\. 3 values are symbols, shown as gaps\.$/,
    }],
  ];
  for (const [query, expected] of cases) {
    await open(page, query);
    await chartShown(page);
    const chart = await readChart(page);
    assert.match(chart.label, expected.label);
    assert.deepEqual(chart, { ...expected, label: chart.label, role: 'application', legend: true, drawn: true }, query);
    // For the README: a chosen view, the panel open, and its chart.
    if (screenshot && expected.kind === 'line') {
      await page.evaluate(() => { document.getElementById('explore').open = true; });
      await page.screenshot(screenshot);
      await page.evaluate(() => { document.getElementById('explore').open = false; });
    }
  }
  // The arrow keys step through the values, said in the status line.
  await page.evaluate(() => document.getElementById('chart-box').focus());
  const said = [];
  for (const key of ['ArrowRight', 'ArrowDown', 'ArrowDown', 'End']) {
    await page.press(key);
    said.push(await page.evaluate(() => document.getElementById('status').textContent));
  }
  assert.deepEqual(said, ['Nørvik, 2024 · leaving: 1,185 persons', 'Åby strand, 2024 · leaving: 860 persons',
    'Sainte-Cécile, 2024 · leaving: no number', 'Sainte-Cécile, 2025 · leaving: no number']);
  const png = await downloadOf(page, 'chart-png');
  assert.deepEqual([png.name, png.bytes.slice(0, 4)], ['ferry.qb.png', [0x89, 0x50, 0x4e, 0x47]]);
  const svg = await downloadOf(page, 'chart-svg');
  assert.equal(svg.name, 'ferry.qb.svg');
  assert.match(textOfBytes(svg), /^<svg[^>]*xmlns="http:\/\/www\.w3\.org\/2000\/svg"(?=.*>Sainte-Cécile<)(?=.*>persons<).*<\/svg>\s*$/s);
  if (page.printMedia) {
    // Printed: the table, then the chart, without its buttons.
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    await page.printMedia(true);
    const places = await page.evaluate(() => {
      const shownOf = (s) => document.querySelector(s).offsetParent !== null;
      return [shownOf('#print-table table'), shownOf('#chart canvas'), shownOf('#chart-png'),
        document.querySelector('#chart').getBoundingClientRect().top > document.querySelector('#print-table').getBoundingClientRect().bottom - 1];
    });
    assert.deepEqual(places, [true, true, false, true]);
    await page.printMedia(false);
  }
  // Hidden again: the address says so, and no chart is drawn.
  await acted(page, () => document.getElementById('chart-toggle').click());
  assert.deepEqual(await page.evaluate(() => [location.search.includes('chart'), document.getElementById('chart').hidden]), [false, true]);
});

test('a chart of 18 series, exported and printed, names every one, with its title and units', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/ports.qb.js&chart=1');
  await chartShown(page);
  const svg = textOfBytes(await downloadOf(page, 'chart-svg'));
  for (const name of [...PORTS, 'Ferry passengers by port', 'thousands']) assert.ok(svg.includes(`>${name}<`), `${name} is not in the SVG`);
  // The whole legend, not a page of it.
  assert.doesNotMatch(svg, />\d+\/\d+</);
  // The PNG is the same drawing at twice the pixels.
  const png = await downloadOf(page, 'chart-png');
  const [width, height] = ['width', 'height'].map((key) => Number(new RegExp(`<svg[^>]* ${key}="(\\d+)"`).exec(svg)[1]));
  assert.deepEqual([0, 4].map((at) => Buffer.from(png.bytes.slice(16 + at, 20 + at)).readUInt32BE(0)), [2 * width, 2 * height]);
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const printed = await page.evaluate(async (library) => {
    const box = document.getElementById('chart-box');
    const option = (await import(new URL(library, document.baseURI).href)).getInstanceByDom(box).getOption();
    return [option.title[0].text, option.legend[0].type, option.legend[0].show, option.series.map((s) => s.name)];
  }, LIBRARY);
  assert.deepEqual(printed, ['Ferry passengers by port', 'plain', true, PORTS]);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
});

// The controls of the page that a reader can reach, each as "tag:name".
function describeFocused(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    const labelled = e.getAttribute('aria-labelledby');
    const name = e.getAttribute('aria-label')
      || (labelled && document.getElementById(labelled)?.textContent)
      || (e.id && document.querySelector(`label[for="${e.id}"]`)?.textContent)
      || e.closest('label')?.textContent
      || e.textContent;
    return { key: e.dataset.key || e.id || e.tagName, tag: e.tagName, name: name.trim() };
  });
}

test('by keyboard alone: every control is reached, has a name, and works', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/grid.qb.js&chart=1');
  await chartShown(page);
  const focusOn = async (key) => {
    for (let k = 0; k < 60; k++) {
      await page.press('Tab');
      if ((await describeFocused(page)).key === key) return;
    }
    throw new Error(`${key} not reached`);
  };
  // Operated by the keyboard: the panel opened, a button, a list opened, a
  // value ticked, the chart stepped through. (Before the focus ever leaves
  // the page: some engines take keys for the browser's own bar once it
  // has.)
  await focusOn('SUMMARY');
  await page.press('Enter');
  assert.equal(await page.evaluate(() => document.getElementById('explore').open), true);
  await focusOn('side-0');
  await page.press('Enter');
  await waitFor(page, () => location.search.includes('rows=sex&columns=year,region'));
  // The focus stays on the button, drawn again.
  assert.equal((await describeFocused(page)).key, 'side-0');
  await focusOn('values-1');
  await page.press('Enter');
  await focusOn('tick-1-0');
  await page.press('Space');
  await waitFor(page, () => location.search.includes('pick=sex:2'));
  assert.equal(await page.evaluate(() => document.getElementById('table-fixed').textContent), 'sex: women');
  await focusOn('chart-box');
  await page.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.getElementById('status').textContent), 'People by region, sex and year, 2010 · Borg: 11 persons');
  // Every control in sight, by its key, is reached by Tab and named.
  const controls = await page.evaluate(() => [...document.querySelectorAll('button, select, input, summary, [tabindex="0"], a[href]')]
    .filter((e) => e.offsetParent !== null && !e.disabled && !e.closest('#output tbody, #output thead'))
    .map((e) => e.dataset.key || e.id || e.tagName));
  const reached = new Map();
  for (let k = 0; k < 150; k++) {
    await page.press('Tab');
    const focused = await describeFocused(page);
    if (focused.tag !== 'BODY') reached.set(focused.key, focused);
  }
  for (const key of controls) assert.ok(reached.has(key), `${key} is never reached by Tab`);
  for (const { key, name } of reached.values()) assert.ok(name.length > 0, `${key} has no name`);
});

// The cell that has the focus: its place in the whole table (from 1, as
// aria-rowindex and aria-colindex say: the first and last row it covers,
// its column), its text, and whether it is in sight in the table's box
// (a number whole; a cell over many rows or columns by its top left
// corner, where its text is).
function focusedCell(page) {
  return page.evaluate(() => {
    const cell = document.activeElement;
    const table = document.querySelector('#output table');
    if (!table.contains(cell)) return { in: false, tag: cell.tagName };
    const box = document.querySelector('#output .viewport').getBoundingClientRect();
    const { left, top, right, bottom } = cell.getBoundingClientRect();
    const row = Number(cell.parentElement.getAttribute('aria-rowindex'));
    return {
      in: true,
      rows: [row, row + cell.rowSpan - 1],
      column: Number(cell.getAttribute('aria-colindex')),
      text: cell.firstChild?.nodeType === Node.TEXT_NODE ? cell.firstChild.data : cell.textContent,
      inSight: left >= box.left - 1 && top >= box.top - 1 && Math.min(right, left + 40) <= box.right + 1
        && Math.min(bottom, top + 28) <= box.bottom + 1,
    };
  });
}

test('the table is one Tab stop; the keys reach every cell of 540,000, the window following the focus', async (t) => {
  const page = await newPage(t, { width: 1280, height: 800 });
  await open(page, '?table=../tables/wide.qb.js');
  assert.deepEqual(await page.evaluate(() => {
    const table = document.querySelector('#output table');
    return [table.getAttribute('role'), table.getAttribute('aria-rowcount'), table.getAttribute('aria-colcount'),
      [...document.querySelectorAll('#output [tabindex]')].filter((e) => e.tabIndex >= 0).length];
  }), ['grid', '18002', '35', 1]);
  // Tab reaches the table once, at its first number, straight from the
  // last button before it, and the next Tab leaves it for the details
  // below; Shift+Tab comes back to the same cell.
  let presses = 0;
  for (; presses < 100 && !(await focusedCell(page)).in; presses++) await page.press('Tab');
  const first = { in: true, rows: [3, 3], column: 6, text: wideCell(0), inSight: true };
  assert.deepEqual(await focusedCell(page), first, `after ${presses} presses of Tab`);
  const focusedId = () => page.evaluate(() => document.activeElement.id || document.activeElement.parentElement.id);
  await page.press('Shift+Tab');
  assert.equal(await focusedId(), 'print');
  await page.press('Tab');
  await page.press('Tab');
  assert.equal(await focusedId(), 'details');
  await page.press('Shift+Tab');
  assert.deepEqual(await focusedCell(page), first);
  // [key, the place it reaches (row, column from 1), its text]: a heading
  // over many rows covers the row reached.
  const lastRow = 18002;
  const steps = [
    ['ArrowRight', 3, 7, wideCell(1)],
    ['ArrowDown', 4, 7, wideCell(31)],
    // The row's headings: the innermost first, then a value over 100 rows.
    ['Home', 4, 1, 'a1'],
    ['ArrowRight', 4, 2, 'b1'],
    ['End', 4, 35, wideCell(59)],
    ['Control+End', lastRow, 35, wideCell(539999)],
    ['ArrowUp', lastRow - 1, 35, wideCell(539969)],
    ['Home', lastRow - 1, 1, 'a2'],
    ['ArrowLeft', lastRow - 1, 1, 'a2'],
    ['ArrowDown', lastRow - 1, 1, 'a2'],
    ['Control+Home', 1, 1, 'year'],
    ['ArrowRight', 1, 6, '1996'],
    ['ArrowDown', 2, 6, ''],
    ['ArrowLeft', 2, 5, 'e'],
    ['ArrowDown', 3, 5, 'e1'],
    ['PageDown', null, 5, null],
  ];
  for (const [key, row, column, text] of steps) {
    await page.press(key);
    const cell = await focusedCell(page);
    if (row === null) {
      // A page further down: the rows that were in sight, less one.
      assert.ok(cell.rows[0] > 10 && cell.inSight, `${key}: ${JSON.stringify(cell)}`);
      continue;
    }
    assert.ok(cell.rows[0] <= row && row <= cell.rows[1], `${key}: row ${row} in ${cell.rows}`);
    assert.deepEqual({ ...cell, rows: null }, { in: true, rows: null, column, text, inSight: true }, key);
  }
  // Still one Tab stop, the cell last reached.
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#output [tabindex]')].filter((e) => e.tabIndex >= 0)
    .map((e) => e === document.activeElement)), [true]);
});

// The page's faults by axe-core's rules (WCAG 2.2 AA and its best
// practices, the 24-pixel targets among them), each as "rule: how many".
async function axeFaults(page) {
  const source = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  return page.evaluate(async (axeSource) => {
    if (!window.axe) {
      const script = document.createElement('script');
      script.textContent = axeSource;
      document.head.append(script);
    }
    const { violations } = await window.axe.run(document, { rules: { 'target-size': { enabled: true } } });
    return violations.map((v) => `${v.id}: ${v.nodes.length} (${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')})`);
  }, source);
}

test('axe-core finds no fault, on a desktop and a phone, the panel folded and open with its value lists', async (t) => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
    const page = await newPage(t, viewport);
    for (const query of ['?table=../tables/grid.qb.js&chart=1', '?table=../tables/ferry.qb.js']) {
      await open(page, query);
      if (query.includes('chart')) await chartShown(page);
      assert.deepEqual(await axeFaults(page), [], `${viewport.width}: ${query}, folded`);
      // Open, its value lists too.
      await page.evaluate(() => {
        document.getElementById('explore').open = true;
        for (const details of document.querySelectorAll('details.values')) {
          details.open = true;
          details.dispatchEvent(new Event('toggle'));
        }
      });
      assert.deepEqual(await axeFaults(page), [], `${viewport.width}: ${query}, open`);
      await page.evaluate(() => { document.getElementById('explore').open = false; });
    }
  }
});

test('light or dark, as chosen and kept; on a phone the panel is folded away and the table in sight', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/grid.qb.js&chart=1');
  await chartShown(page);
  const colours = () => page.evaluate(async (library) => [getComputedStyle(document.body).backgroundColor,
    (await import(new URL(library, document.baseURI).href)).getInstanceByDom(document.getElementById('chart-box')).getOption().backgroundColor], LIBRARY);
  // The browsers of the tests run with the system's light colours.
  const cases = [['dark', 'rgb(21, 23, 26)'], ['light', 'rgb(255, 255, 255)'], ['system', 'rgb(255, 255, 255)'], ['dark', 'rgb(21, 23, 26)']];
  for (const [theme, background] of cases) {
    await page.evaluate((value) => {
      const select = document.getElementById('theme');
      select.value = value;
      select.dispatchEvent(new Event('change'));
    }, theme);
    assert.deepEqual(await colours(), [background, background], theme);
  }
  // Kept for the next visit.
  await open(page, '?table=../tables/grid.qb.js');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('theme').value, getComputedStyle(document.body).backgroundColor]),
    ['dark', 'rgb(21, 23, 26)']);
  // The panel folded at first; opened, it stays open on the next visit,
  // and folded again, folded.
  await page.evaluate(() => localStorage.clear());
  for (const folded of [true, false, true]) {
    await open(page, '?table=../tables/grid.qb.js');
    assert.equal(await page.evaluate(() => document.getElementById('explore').open), !folded);
    await page.evaluate(() => document.querySelector('#explore > summary').click());
    await waitFor(page, (opened) => document.getElementById('explore').open === opened, folded);
  }
  await page.evaluate(() => localStorage.clear());
  const phone = await newPage(t, { width: 390, height: 800 });
  await open(phone, '?table=../tables/grid.qb.js');
  assert.deepEqual(await phone.evaluate(() => {
    const number = document.querySelector('#output td.number').getBoundingClientRect();
    return [document.getElementById('explore').open, number.right <= document.documentElement.clientWidth,
      number.top < innerHeight];
  }), [false, true, true]);
});
