// Opens the viewer on converted tables in a browser (chromium, firefox or
// webkit), served from localhost, and compares what it shows with the
// table files: the examples, tables shaped as publishers' are (a long
// title, long labels, notes and units), numbers as written, scripts that
// fail or try to break out, and a table of 250,000 cells.
// Usage: node viewer_test.mjs <built quorjet> <engine> [<screenshot to save>]

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { convertTables, exampleTables } from './convert.js';
import { readTable } from './qb.js';
import { serve, VIEWER_ROOTS } from './server.js';
import { launch, newPage as pageOf, settled, waitFor, downloadOf, copiedOf, readGrid } from './browser.js';
import { CELLS, VARIABLES, largeTable } from './large.js';
import { cellText as rounded } from '../../viewer/model/numbers.js';

const __dirname = path.dirname(fileURLToPath(import.meta.url));

const [quorjet, engine = 'chromium', screenshot] = process.argv.slice(2);
const FIXTURES = path.join(__dirname, 'fixtures');
const tables = exampleTables();

const LONG_TITLE = `Passengers carried by the coastal ferries of the northern districts, by port of departure, ${''
}year, month and direction of travel, with the ports that were closed for part of the year shown apart (persons)`;
const LONG_LABEL = 'Harbour of the old town and the new industrial quay, including the winter berth';
// Tables made here, as a publisher would write them.
const MADE = {
  'growth 100%.qb': fs.readFileSync(tables.find((t) => path.basename(t) === 'population.qb')),
  'large.qb': largeTable(),
  'long.qb': [
    `TITLE="${LONG_TITLE}";`, 'UNITS="persons";', 'LAST-UPDATE="2026-11-30";', 'NOTE="Ports closed in winter are left out.";',
    'STUB="port";', 'HEADING="year";', `VALUES("port")="${LONG_LABEL}","Quay","Nørvik";`,
    `VALUES("year")=${Array.from({ length: 12 }, (_, k) => `"${2015 + k}"`).join(',')};`, 'NOTE("year")="2026: first estimate";',
    'DATA=', ...Array.from({ length: 3 }, (_, r) => Array.from({ length: 12 }, (_, c) => 1000 * r + c).join(' ')),
  ],
  // Numbers as the table writes them, without DECIMALS and with it.
  'written.qb': ['STUB="n";', 'HEADING="k";', 'VALUES("n")="a";', 'VALUES("k")="1","2","3","4","5";',
    'DATA=', '2.00 1.10 1.0E3 -0.0 "..";'],
  'rounded.qb': ['DECIMALS=1;', 'STUB="n";', 'HEADING="k";', 'VALUES("n")="a";', 'VALUES("k")="1","2","3","4","5";',
    'DATA=', '0.15 2.25 -0.04 9.96 "-";'],
  'formula.qb': ['STUB="item";', 'HEADING="k";', 'VALUES("item")="=1+2","@A1";', 'VALUES("k")="x","y";',
    'DATA=', '-1 "=2+3"', '"+4" 5;'],
  'doubled.qb': ['TITLE="The ""Old"" Town";', 'STUB="a";', 'VALUES("a")="x";', 'DATA=', '1;'],
  'garbage.qb': ['STUB="a";', 'VALUES("a")="x";', '\x01\x02 =%%% ;', 'DATA=', '1;'],
  'commaless.qb': ['STUB="a";', 'VALUES("a")="x","y","z";', 'DATA=', '10 20', '7', ';'],
  // A million cells, each its own index; and one DATA item of 50 MB.
  'million.qb': Buffer.from([
    'TITLE="A million cells";', 'STUB="row";', 'HEADING="column";',
    `VALUES("row")=${Array.from({ length: 1000 }, (_, k) => `"r${k + 1}"`).join(',')};`,
    `VALUES("column")=${Array.from({ length: 1000 }, (_, k) => `"c${k + 1}"`).join(',')};`, 'DATA=',
    ...Array.from({ length: 1000 }, (_, r) => Array.from({ length: 1000 }, (_, c) => 1000 * r + c).join(' ')), ';', '',
  ].join('\r\n'), 'latin1'),
  'huge.qb': Buffer.from(['STUB="item";', 'HEADING="kind";', 'VALUES("item")="only";', 'VALUES("kind")="text","number";',
    'DATA=', `"${'abcdefghij'.repeat(5e6)}" 1;`, ''].join('\r\n'), 'latin1'),
};
// Tables whose lines reach for what the sandbox needs, or try to leave it.
const PROBES = {
  'float64.qb': ['Float64Array=1;', 'Object=1;', 'String=1;', 'postMessage=1;', 'JSON=1;'],
  'parent.qb': ['NOTE="";parent.postMessage(null,"*");//";'],
  'close.qb': ['NOTE="";close();self.close();//";'],
  'throw.qb': ['NOTE="";throw 5;//";'],
  // Thrown as the script runs, whatever their names: no syntax errors.
  'named.qb': ['NOTE="";throw {name:"SyntaxError",message:"made up"};//";'],
  'parse.qb': ['NOTE="";JSON.parse("{");//";'],
  'prototype.qb': ['NOTE="";Object.defineProperty(Object.prototype,"TITLE",{set(){throw 1}});Array.prototype.map=null;//";'],
};
const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-tables-'));
const asBytes = (content) => (Buffer.isBuffer(content) ? content : Buffer.from(`${content.join('\r\n')}\r\n`, 'latin1'));
for (const [name, content] of Object.entries(MADE)) fs.writeFileSync(path.join(made, name), asBytes(content));
for (const [name, lines] of Object.entries(PROBES)) {
  fs.writeFileSync(path.join(made, name), asBytes(['STUB="a";', 'VALUES("a")="x","y";', ...lines, 'DATA=', '1 2;']));
}
const folder = convertTables(quorjet, [
  ...tables,
  ...fs.readdirSync(FIXTURES).map((f) => path.join(FIXTURES, f)),
  ...fs.readdirSync(made).map((f) => path.join(made, f)),
]);

let browser;
let server;
let other;
// The paths that the other site was asked for.
const askedOfOther = [];
let base;
before(async () => {
  browser = await launch(engine);
  server = await serve({ ...VIEWER_ROOTS, '/tables/': folder });
  // Another site, on an origin of its own.
  other = await serve({ '/': path.join(__dirname, 'probe') }, askedOfOther);
  base = `http://127.0.0.1:${server.address().port}/viewer/index.html`;
});
after(async () => {
  await browser?.close();
  server?.close();
  other?.close();
  for (const f of [folder, made]) fs.rmSync(f, { recursive: true, force: true });
});

const newPage = (t, viewport) => pageOf(browser, t, viewport);

// Opens the viewer with `query` and waits until it has shown a table or a
// message.
async function open(page, query) {
  await page.goto(`${base}${query}`);
  await settled(page);
}

// The drawn window: every grid position of the table as "th/<scope>:text"
// or "td:text" (readGrid's), and which rows and columns of the whole table
// it shows.
async function readWindow(page) {
  const { grid } = await readGrid(page, true);
  const window = await page.evaluate(() => {
    const table = document.querySelector('#output table');
    const body = table.tBodies[0];
    return {
      firstRow: Number(table.dataset.firstRow),
      rowCount: body.rows.length,
      firstColumn: Number(table.dataset.firstColumn),
      columnCount: body.rows[0].querySelectorAll('td.number').length,
    };
  });
  return { grid, ...window };
}

const nextFrame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// Scrolls the table to fractions `down` and `across` of the way to its end
// and returns the window drawn there.
async function scrollTo(page, down, across) {
  await page.evaluate(([y, x]) => {
    const viewport = document.querySelector('#output .viewport');
    viewport.scrollTop = y * (viewport.scrollHeight - viewport.clientHeight);
    viewport.scrollLeft = x * (viewport.scrollWidth - viewport.clientWidth);
  }, [down, across]);
  // The window is drawn in the frame after the scroll.
  await nextFrame(page);
  return readWindow(page);
}

// The value of variables[level] that heads row (or column) `index` of the
// rows (or columns) that `variables` make, the last one changing fastest.
function labelAt(variables, level, index) {
  const span = variables.slice(level + 1).reduce((n, v) => n * v.values.length, 1);
  const { values } = variables[level];
  return values[Math.floor(index / span) % values.length];
}

// The window the viewer should draw of the table whose variables are
// `variables` and whose cell i is `cellText(i)`, with `stubCount` variables
// as rows: a row of headings for each column variable, named in the
// corner, then the row variables' names, then a row for each combination
// of row values in the window, holding the data in the table file's order.
// A variable of one value heads nothing (the caption names it), and
// leaves the cells' order as it is.
function expectedGrid({ variables, cellText }, stubCount, { firstRow, rowCount, firstColumn, columnCount }) {
  const heading = (v) => v.values.length !== 1;
  const rowVariables = variables.slice(0, stubCount).filter(heading);
  const columnVariables = variables.slice(stubCount).filter(heading);
  const columns = columnVariables.reduce((n, v) => n * v.values.length, 1);
  const inSight = (count, first, f) => Array.from({ length: count }, (_, k) => f(first + k));
  const corner = Math.max(rowVariables.length, 1);
  const grid = columnVariables.map((v, level) => [
    ...Array(corner).fill(`th/row:${v.name}`),
    ...inSight(columnCount, firstColumn, (c) => `th/col:${labelAt(columnVariables, level, c)}`),
  ]);
  if (rowVariables.length > 0 || columnVariables.length === 0) {
    // The value column is headed where no variable heads the columns.
    const over = columnVariables.length > 0 ? Array(columnCount).fill('td:') : ['th/col:Value'];
    grid.push([...(rowVariables.length > 0 ? rowVariables.map((v) => `th/col:${v.name}`) : ['td:']), ...over]);
  }
  for (let row = firstRow; row < firstRow + rowCount; row++) {
    const headings = rowVariables.length > 0
      ? rowVariables.map((_, level) => `th/row:${labelAt(rowVariables, level, row)}`)
      : ['td:'];
    grid.push([...headings, ...inSight(columnCount, firstColumn, (c) => `td:${cellText(row * columns + c)}`)]);
  }
  return grid;
}

function textOf(table, keyword) {
  const statement = table.statements.find((s) => s.keyword === keyword);
  return statement && statement.items.join('');
}

// The variables and cells of the table file `table` (read by readTable),
// numbers rounded to its DECIMALS as the viewer's own rounding, tested in
// Node, does.
function contentOf(table) {
  const variables = [...table.stub, ...table.heading].map((name) => ({
    name,
    values: table.statements.find((s) => s.keyword === 'VALUES' && s.argument === name).items,
  }));
  const decimals = /^\d+$/.test(textOf(table, 'DECIMALS') ?? '') ? Number(textOf(table, 'DECIMALS')) : -1;
  return { variables, cellText: (i) => (typeof table.data[i] === 'string' ? table.dataText[i] : rounded(table.dataText[i], decimals)) };
}

// Checks the title, the caption's variables of one value and facts, the
// note and the cells on show against the table file at `tablePath`, drawn
// with `stubCount` row variables.
async function checkShown(page, tablePath, stubCount) {
  const table = readTable(tablePath);
  const script = `${path.basename(tablePath)}.js`;
  const shown = await page.evaluate(() => {
    const text = (id) => document.getElementById(id)?.textContent ?? null;
    return {
      hidden: document.getElementById('message').hidden, title: text('table-title'), fixed: text('table-fixed'),
      facts: text('table-facts'), note: text('table-note'),
    };
  });
  const fixed = contentOf(table).variables.filter((v) => v.values.length === 1).map((v) => `${v.name}: ${v.values[0]}`).join(' · ');
  const facts = [['Units', textOf(table, 'UNITS')], ['Last update', textOf(table, 'LAST-UPDATE')]]
    .filter(([, value]) => value).map(([label, value]) => `${label}: ${value}`).join(' · ');
  assert.deepEqual(shown, {
    hidden: true, title: textOf(table, 'TITLE') ?? script, fixed: fixed || null, facts: facts || null, note: textOf(table, 'NOTE') ?? null,
  });
  // The window at the start, then scrolled to the end: for these small
  // tables the two show every cell.
  const start = await readWindow(page);
  assert.deepEqual([start.firstRow, start.firstColumn], [0, 0]);
  assert.deepEqual(start.grid, expectedGrid(contentOf(table), stubCount, start));
  const end = await scrollTo(page, 1, 1);
  assert.deepEqual(end.grid, expectedGrid(contentOf(table), stubCount, end));
  assert.equal((end.firstRow + end.rowCount) * (end.firstColumn + end.columnCount), table.dataText.length);
  await scrollTo(page, 0, 0);
  const alignments = await page.evaluate(() => ['#output td.number', '#output th.variable'].map((selector) =>
    [...new Set([...document.querySelectorAll(selector)].map((c) => getComputedStyle(c).textAlign))]));
  assert.deepEqual(alignments, [['right'], ['left']]);
}

const byName = (name) => tables.find((t) => path.basename(t) === name);
const madePath = (name) => path.join(made, name);

test('each example is drawn as its table file says', async (t) => {
  const page = await newPage(t);
  for (const table of tables) {
    const { stub } = readTable(table);
    await open(page, `?table=../tables/${path.basename(table)}.js&stub=${stub.length}`);
    await checkShown(page, table, stub.length);
    if (screenshot && path.basename(table) === 'population.qb') await page.screenshot(screenshot);
  }
});

test('numbers show as the table writes them; DECIMALS rounds their decimal text half away from zero; symbols in words', async (t) => {
  const page = await newPage(t);
  for (const [name, cells] of [['written.qb', ['2.00', '1.10', '1.0E3', '-0.0', '..']], ['rounded.qb', ['0.2', '2.3', '0.0', '10.0', '-']]]) {
    await open(page, `?table=../tables/${name}.js`);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#output td.number')].map((c) => c.textContent)), cells, name);
  }
  // A symbol reads as the table's note explains it, or as a symbol; a
  // number as it stands.
  const labels = () => page.evaluate(() => [...document.querySelectorAll('#output td.number')].map((c) => c.getAttribute('aria-label')));
  assert.deepEqual(await labels(), [null, null, null, null, 'symbol -']);
  await open(page, '?table=../tables/ferry.qb.js');
  assert.deepEqual((await labels()).slice(-4), [null, 'not available (..)', 'nil (-)', 'nil (-)']);
  // So the accessibility tree has them (Chromium's, as playwright reads
  // it), in a grid named by the table's title.
  if (engine === 'chromium') {
    const tree = await page.raw.locator('#output table').ariaSnapshot();
    assert.match(tree, /^- grid "Ferry passengers by port, year and direction":/);
    assert.match(tree, /- gridcell "not available \(\.\.\)"/);
    assert.match(tree, /- rowheader "Sainte-Cécile"/);
  }
});

// Where the caption, the first number and the row headings stand, in
// pixels of the page.
function readPlaces(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const { left, right, top, bottom, width, height } = e.getBoundingClientRect();
      return { left, right, top, bottom, width, height };
    };
    const viewport = document.querySelector('#output .viewport');
    const heading = document.querySelector('#output tbody th');
    return {
      width: document.documentElement.clientWidth,
      title: box(document.getElementById('table-title')),
      viewport: box(viewport),
      firstNumber: box(document.querySelector('#output td.number')),
      heading: box(heading),
      headingCut: heading.scrollWidth > heading.clientWidth,
      headingTitle: heading.title,
    };
  });
}

test('a long title wraps above the table, long row labels are cut, and headings and numbers share the screen', async (t) => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
    const { width } = viewport;
    const page = await newPage(t, viewport);
    await open(page, '?table=../tables/long.qb.js');
    await checkShown(page, madePath('long.qb'), 1);
    if (screenshot) await page.screenshot(screenshot.replace(/\.png$/, width === 1280 ? '-long.png' : '-phone.png'));
    const places = await readPlaces(page);
    assert.ok(places.title.right <= places.width && places.title.height > 30, `${width}: the title wraps`);
    assert.ok(places.viewport.right <= places.width + 1, `${width}: the box fits the page`);
    assert.ok(places.firstNumber.right <= places.viewport.right, `${width}: the first number is in sight`);
    assert.ok(places.heading.width <= 0.45 * places.viewport.width, `${width}: headings take ${places.heading.width} px`);
    assert.deepEqual([places.headingCut, places.headingTitle], [true, LONG_LABEL]);
    // Scrolled to the far right, the row headings are still at the left.
    await scrollTo(page, 0, 1);
    const far = await readPlaces(page);
    assert.ok(Math.abs(far.heading.left - far.viewport.left) < 3, `${width}: heading at ${far.heading.left}`);
    // The variable's note by its heading: a mark, and the text below.
    assert.deepEqual(await page.evaluate(() => [document.querySelector('#output .mark').textContent,
      document.getElementById('variable-notes').textContent]), ['[1]', 'year: 2026: first estimate']);
  }
});

// Where the first number, its column's heading and its row's headings
// stand, as [left, top, right, bottom] in the page's viewport, the
// viewport's size, and each row heading's text whole or not with its width
// in digits.
function readFirstScreen(page) {
  return page.evaluate(() => {
    const corners = (e) => {
      const { left, top, right, bottom } = e.getBoundingClientRect();
      return [left, top, right, bottom].map(Math.round);
    };
    const table = document.querySelector('#output table');
    const number = table.querySelector('td.number');
    const column = number.getAttribute('aria-colindex');
    const heading = [...table.tHead.querySelectorAll(`th[aria-colindex="${column}"]`)].at(-1);
    const digit = table.parentElement.querySelector('.probe').offsetWidth / 10;
    return {
      screen: [innerWidth, innerHeight],
      title: corners(document.getElementById('table-title')),
      number: corners(number),
      heading: corners(heading),
      rowHeadings: [...table.tBodies[0].rows[0].querySelectorAll('th')].map((th) => {
        const padding = parseFloat(getComputedStyle(th).paddingLeft) + parseFloat(getComputedStyle(th).paddingRight);
        return { box: corners(th), whole: th.scrollWidth <= th.clientWidth, digits: Math.floor((th.clientWidth - padding) / digit) };
      }),
    };
  });
}

test('the first number is on the first screen with its headings, on a desktop and a phone: every example and a labour table', async (t) => {
  const inside = ([width, height], [left, top, right, bottom]) => left >= 0 && top >= 0 && right <= width && bottom <= height;
  // The top left corner of a heading over many rows, where its text is.
  const begins = ([width, height], [left, top]) => left >= 0 && top >= 0 && left + 40 <= width && top + 28 <= height;
  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
    const page = await newPage(t, viewport);
    for (const table of [...tables.map((f) => path.basename(f)), 'labour.qb']) {
      await open(page, `?table=../tables/${table}.js`);
      const shown = await readFirstScreen(page);
      const where = `${table} at ${viewport.width}: ${JSON.stringify(shown)}`;
      assert.ok(inside(shown.screen, shown.title.map((x, k) => (k === 3 ? Math.min(x, shown.number[1]) : x))), where);
      assert.ok(inside(shown.screen, shown.number), where);
      assert.ok(begins(shown.screen, shown.heading), where);
      for (const { box, whole, digits } of shown.rowHeadings) {
        assert.ok(begins(shown.screen, box), where);
        // Cut only where there is no room: eight digits at least (about
        // as many letters), four long headings on a phone too.
        assert.ok(whole || digits >= 8, where);
      }
    }
    if (screenshot && viewport.width === 390) await page.screenshot(screenshot.replace(/\.png$/, '-labour-phone.png'));
  }
});

test('the controls show only with a table, and no path throws', async (t) => {
  const page = await newPage(t);
  const controls = () => page.evaluate(() => ['#layout', '#csv', '#copy', '#print'].map((s) => document.querySelector(s).offsetParent !== null));
  await page.goto(base);
  assert.deepEqual(await controls(), [false, false, false, false]);
  // Clicked while hidden (a script may click anything): nothing happens.
  await page.evaluate(() => ['csv', 'cells-csv', 'copy'].forEach((id) => document.getElementById(id).click()));
  await open(page, '?table=../tables/short.qb.js');
  assert.deepEqual(await controls(), [false, false, false, false]);
  await open(page, '?table=../tables/road.qb.js');
  assert.deepEqual(await controls(), [true, true, true, true]);
  await open(page, '?stub=2');
  assert.match(await page.evaluate(() => document.getElementById('message').textContent), /This address names no table/);
});

test('a script that cannot be read, run or drawn gives a message in the reader\'s words', async (t) => {
  const page = await newPage(t);
  const cases = [
    ['missing.qb.js', /^missing\.qb\.js: The script could not be read from http:\S+\/tables\/missing\.qb\.js \(HTTP 404/],
    ['quote.qb.js', /^quote\.qb\.js: Line 10 of the script is not valid JavaScript, so a page that loads the script stops there\. It reads: NOTE="a "quoted" word";$/],
    ['doubled.qb.js', /^doubled\.qb\.js: Line 6 of the script is not valid JavaScript, .* It reads: TITLE="The ""Old"" Town";$/],
    ['garbage.qb.js', /^garbage\.qb\.js: Line 8 of the script is not valid JavaScript/],
    ['commaless.qb.js', /^commaless\.qb\.js: The script's DATA cannot be read: line 11 of the script holds two items without a comma between them, so a page that loads the script stops there\.$/],
    ['short.qb.js', /^short\.qb\.js: The sizes disagree: 3 \(age\) × 2 \(sex\) make 6 cells, but DATA holds 5 items\.$/],
    ['parent.qb.js', /^parent\.qb\.js: The script stops with an error on line 8 \(ReferenceError: .*parent.*\)\. It reads: NOTE="";parent/],
    ['throw.qb.js', /^throw\.qb\.js: The script stops with an error/],
    ['named.qb.js', /^named\.qb\.js: The script stops with an error \(SyntaxError: made up\)\.$/],
    ['parse.qb.js', /^parse\.qb\.js: The script stops with an error( on line 8)? \(SyntaxError: /],
  ];
  for (const [script, message] of cases) {
    await open(page, `?table=../tables/${script}`);
    const shown = await page.evaluate(() => [document.getElementById('message').textContent,
      document.getElementById('message').offsetParent !== null, document.getElementById('output').innerHTML]);
    assert.match(shown[0], message);
    assert.deepEqual(shown.slice(1), [true, '']);
  }
});

test('a table\'s lines cannot break the sandbox\'s reply, end it early or reach the page', async (t) => {
  const page = await newPage(t);
  for (const script of ['float64.qb.js', 'close.qb.js', 'prototype.qb.js']) {
    await open(page, `?table=../tables/${script}`);
    assert.match(await page.evaluate(() => document.getElementById('status').textContent), /^Showing .*: 1 row by 2 columns\.$/, script);
  }
  // The sandbox, framed by another site, runs nothing: neither as a plain
  // frame (it would run in the viewer's origin) nor as a sandboxed one.
  const attacker = `http://127.0.0.1:${other.address().port}/frame.html`;
  for (const sandboxed of [false, true]) {
    await page.goto(`${attacker}?sandbox=${sandboxed}&target=${encodeURIComponent(base.replace('index.html', 'sandbox.html'))}`);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual(askedOfOther.filter((asked) => asked === '/ran'), [], `sandboxed: ${sandboxed}`);
  }
});

test('a script that never ends is stopped by Cancel, and the page goes on', async (t) => {
  const page = await newPage(t);
  await page.goto(`${base}?table=../tables/endless.qb.js`);
  await waitFor(page, () => !document.getElementById('cancel').hidden);
  await page.evaluate(() => document.getElementById('cancel').click());
  await settled(page);
  assert.equal(await page.evaluate(() => document.getElementById('message').textContent), 'endless.qb.js: Opening the script was cancelled.');
  await open(page, '?table=../tables/road.qb.js');
  await checkShown(page, byName('road.qb'), 1);
});

test('a script whose name holds "%" opens, and its address opens the same view again', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/growth%20100%25.qb.js&stub=1');
  await checkShown(page, byName('population.qb'), 1);
  assert.equal(await page.evaluate(() => document.title), `${textOf(readTable(byName('population.qb')), 'TITLE')} – quorjet table viewer`);
  // The row variable dragged before the first of the columns.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    const [from] = document.querySelectorAll('ol[data-side="rows"] li');
    const [to] = document.querySelectorAll('ol[data-side="columns"] li');
    from.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: transfer }));
    to.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    to.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  });
  const address = await page.evaluate(() => location.href);
  assert.match(address, /[?&]rows=&columns=age%20group,sex,year$/);
  await open(page, address.slice(base.length));
  await checkShown(page, byName('population.qb'), 0);
});

test('the other declarations are in the details; status messages are the only live regions', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/road.qb.js');
  const details = await page.evaluate(() => [...document.querySelectorAll('#details dt')].map((e) => `${e.textContent}=${e.nextElementSibling.textContent}`));
  assert.deepEqual(details.sort(), ['CHARSET=ANSI', 'DECIMALS=0', 'TIMEVAL="2000","2001"'].sort());
  assert.equal(await page.evaluate(() => document.getElementById('variable-notes').textContent),
    'region: CODES: 01, 02sex: ELIMINATION: YES');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('[aria-live], [role="status"], [role="alert"]')]
    .map((e) => `${e.id}:${e.querySelector('table') !== null}`)), ['status:false', 'message:false']);
});

test('CSV and the clipboard: a byte-order mark, caption and notes, every column headed, one row per cell, formulas inert', async (t) => {
  const page = await newPage(t);
  const road = ['road.qb.js\r\nLast update: 2001\r\n\r\n',
    '\r\nfirst part second part\r\n"[1] region: CODES: 01, 02"\r\n[2] sex: ELIMINATION: YES\r\n'];
  const cases = [
    ['road.qb.js', 1, 'csv', 'road.qb.csv', road.join('sex,men,women\r\nregion,,\r\nNorth,10,20\r\nSouth,30,40\r\n')],
    ['road.qb.js', 2, 'csv', 'road.qb.csv', road.join('region,sex,Value\r\nNorth,men,10\r\nNorth,women,20\r\nSouth,men,30\r\nSouth,women,40\r\n')],
    ['road.qb.js', 0, 'cells-csv', 'road.qb.cells.csv', 'region,sex,Value\r\nNorth,men,10\r\nNorth,women,20\r\nSouth,men,30\r\nSouth,women,40\r\n'],
    ['ferry.qb.js', 1, 'csv', 'ferry.qb.csv', '"Ferry passengers by port, year and direction"\r\nUnits: persons\r\nLast update: 20260115\r\n\r\n'
      + 'year,2024,2024,2025,2025\r\ndirection,arriving,leaving,arriving,leaving\r\n'
      + 'port,,,,\r\nNørvik,1200,1185,1310,1302\r\nÅby strand,845,860,910,902\r\nSainte-Cécile,97,..,-,-\r\n\r\n'
      + '"The harbour of Sainte-Cécile was closed in 2025. Symbol - means nil, .. not available."\r\n"[1] port: CODES: NV, AS, SC"\r\n'],
    ['formula.qb.js', 1, 'csv', 'formula.qb.csv', 'formula.qb.js\r\n\r\nk,x,y\r\nitem,,\r\n\'=1+2,-1,\'=2+3\r\n\'@A1,+4,5\r\n'],
  ];
  for (const [script, stub, button, name, text] of cases) {
    await open(page, `?table=../tables/${script}&stub=${stub}`);
    const download = await downloadOf(page, button);
    assert.equal(download.name, name);
    assert.equal(Buffer.from(download.bytes).toString('utf8'), `\ufeff${text}`, `${script} stub=${stub} ${button}`);
  }
  const copied = await copiedOf(page, 'copy');
  assert.equal(copied, 'k\tx\ty\nitem\t\t\n\'=1+2\t-1\t\'=2+3\n\'@A1\t+4\t5');
});

test('JSON-stat and XLSX: the downloads that the Node.js tests read back', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/road.qb.js&stub=1');
  const jsonStat = await downloadOf(page, 'jsonstat');
  assert.equal(jsonStat.name, 'road.qb.json');
  const dataset = JSON.parse(Buffer.from(jsonStat.bytes).toString('utf8'));
  assert.deepEqual([dataset.class, dataset.id, dataset.size, dataset.value], ['dataset', ['region', 'sex', 'measure'], [2, 2, 1], [10, 20, 30, 40]]);
  const xlsx = await downloadOf(page, 'xlsx');
  assert.equal(xlsx.name, 'road.qb.xlsx');
  // A ZIP archive, its first part the content types.
  assert.equal(Buffer.from(xlsx.bytes.slice(0, 4)).toString('latin1'), 'PK\x03\x04');
  assert.match(Buffer.from(xlsx.bytes.slice(30, 49)).toString('latin1'), /^\[Content_Types\]\.xml/);
});

test('print: no controls; caption, units, the table in blocks of columns with their row headings, then the notes', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/long.qb.js');
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const printed = await page.evaluate(() => [...document.getElementById('print-table').children].map((e) => e.tagName
    + (e.tagName === 'TABLE' ? `:${e.tBodies[0].rows.length}x${e.tBodies[0].rows[0].querySelectorAll('td').length}` : `:${e.textContent}`)));
  assert.deepEqual(printed, [`H2:${LONG_TITLE}`, 'P:Units: persons', 'P:Last update: 2026-11-30',
    'TABLE:3x12', 'P:Ports closed in winter are left out.', 'P:[1] year: 2026: first estimate']);
  if (page.printMedia) {
    await page.printMedia(true);
    // The box, not laid out in print, must not be drawn meanwhile.
    await nextFrame(page);
    assert.deepEqual(await page.evaluate(() => ['#controls', '#layout', '#output', '#print-table'].map((s) => document.querySelector(s).offsetParent !== null)),
      [false, false, false, true]);
    await page.printMedia(false);
    await nextFrame(page);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#output td.number').length > 0), true);
  }
});

test('the XLSX of a million cells is written in a Worker, the page answering meanwhile and saying how far it is', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/million.qb.js&stub=1');
  // Started here, then waited for: a driver gives up on a script of over
  // 30 s.
  await page.evaluate(() => {
    const resolve = (result) => { window.xlsxWritten = result; };
    const status = document.getElementById('status');
    const seen = [];
    new MutationObserver(() => seen.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
    // A message every 10 ms while the file is written, each answered once
    // the page's thread is free: a page held while the Worker writes would
    // answer a few at most.
    const channel = new MessageChannel();
    let answered = 0;
    channel.port1.onmessage = () => { answered++; };
    const ticking = setInterval(() => channel.port2.postMessage(null), 10);
    const { click } = HTMLAnchorElement.prototype;
    HTMLAnchorElement.prototype.click = async function record() {
      clearInterval(ticking);
      HTMLAnchorElement.prototype.click = click;
      const { unzipSync, strFromU8 } = await import(new URL('vendor/fflate/browser.js', document.baseURI).href);
      const parts = unzipSync(new Uint8Array(await (await fetch(this.href)).arrayBuffer()));
      // Each sheet's last row, and the end of its text.
      const lastRow = (name) => {
        const xml = strFromU8(parts[name]);
        return xml.slice(xml.lastIndexOf('<row '));
      };
      setTimeout(() => resolve({
        name: this.download, answered, seen, parts: Object.keys(parts),
        table: lastRow('xl/worksheets/sheet1.xml'), cells: lastRow('xl/worksheets/sheet2.xml'),
      }), 0);
    };
    document.getElementById('xlsx').click();
  });
  await waitFor(page, () => window.xlsxWritten !== undefined, null, 600000);
  const written = await page.evaluate(() => window.xlsxWritten);
  assert.equal(written.name, 'million.qb.xlsx');
  assert.deepEqual(written.parts, ['[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels',
    'xl/styles.xml', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml']);
  // Under the title and an empty line: the columns' heading, the rows'
  // name, then 1,000 rows; and one row per cell under its names.
  assert.ok(written.table.startsWith('<row r="1004"><c r="A1004" t="inlineStr" s="1"><is><t xml:space="preserve">r1000</t></is></c>'
    + '<c r="B1004" s="2"><v>999000</v></c>'), written.table.slice(0, 200));
  assert.ok(written.table.endsWith('<c r="ALM1004" s="2"><v>999999</v></c></row></sheetData></worksheet>'), written.table.slice(-200));
  assert.equal(written.cells, '<row r="1000003"><c r="A1000003" t="inlineStr"><is><t xml:space="preserve">r1000</t></is></c>'
    + '<c r="B1000003" t="inlineStr"><is><t xml:space="preserve">c1000</t></is></c><c r="C1000003" s="2"><v>999999</v></c></row>'
    + '</sheetData></worksheet>');
  // The page went on answering while the Worker wrote; the status said how
  // far it was, more and more, then that the file was saved.
  assert.ok(written.answered >= 10, `${written.answered} messages answered`);
  const shares = written.seen.map((text) => /^Writing the XLSX file: (\d+) %…$/.exec(text)?.[1]).filter(Boolean).map(Number);
  assert.ok(shares.length >= 2 && shares.every((share, k) => k === 0 || share >= shares[k - 1]), written.seen.join(' | '));
  assert.equal(written.seen.at(-1), 'The table was saved as XLSX, in the view on show and one row per cell of it.');
});

test('Cancel ends the Worker that writes an XLSX file, and nothing is saved', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/million.qb.js&stub=1');
  const cancelled = await page.evaluate(() => new Promise((resolve) => {
    let ended = 0;
    const { terminate } = Worker.prototype;
    Worker.prototype.terminate = function counted() {
      ended++;
      return terminate.call(this);
    };
    let saved = false;
    HTMLAnchorElement.prototype.click = () => { saved = true; };
    const status = document.getElementById('status');
    const cancel = document.getElementById('cancel');
    const observer = new MutationObserver(() => {
      if (!/^Writing the XLSX file: \d+ %/.test(status.textContent)) return;
      observer.disconnect();
      const shown = !cancel.hidden;
      cancel.click();
      // A moment for a file that a Worker left running would give.
      setTimeout(() => resolve({ shown, ended, saved, status: status.textContent, hidden: cancel.hidden }), 500);
    });
    observer.observe(status, { childList: true, characterData: true, subtree: true });
    document.getElementById('xlsx').click();
  }));
  assert.deepEqual(cancelled, { shown: true, ended: 1, saved: false, status: 'The XLSX file was not written: cancelled.', hidden: true });
});

test('a view too big to print says so, in the status and on the paper; a smaller view of it prints', async (t) => {
  const page = await newPage(t);
  const printed = (query) => open(page, query).then(() => page.evaluate(() => {
    let asked = false;
    window.print = () => { asked = true; };
    document.getElementById('print').click();
    window.dispatchEvent(new Event('beforeprint'));
    const paper = document.getElementById('print-table');
    const result = { asked, status: document.getElementById('status').textContent, paper: paper.textContent, tables: paper.querySelectorAll('table').length };
    window.dispatchEvent(new Event('afterprint'));
    return result;
  }));
  const refusal = 'This view is too big to print: 250,000 cells, where a print takes at most 20,000. '
    + 'Tick fewer values to print it, or save it as CSV or XLSX.';
  assert.deepEqual(await printed('?table=../tables/large.qb.js&stub=2'), { asked: false, status: refusal, paper: refusal, tables: 0 });
  // 10 rows of 2,000 columns.
  const small = await printed('?table=../tables/large.qb.js&stub=2&pick=item:1-2000');
  assert.equal(small.asked, true);
  assert.ok(small.tables > 1 && small.paper.includes('i2000'), small.status);
});

test('a DATA item of 50 MB opens at once, its cell drawn cut', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/huge.qb.js');
  assert.equal(await page.evaluate(() => document.getElementById('status').textContent), 'Showing huge.qb.js: 1 row by 2 columns.');
  const cells = await page.evaluate(() => [...document.querySelectorAll('#output td.number')].map((td) => td.textContent));
  assert.deepEqual(cells, [`${'abcdefghij'.repeat(100).slice(0, 999)}…`, '1']);
});

test('a table of 250,000 cells has the right headings far down and far right, in sight after scrolling', async (t) => {
  const page = await newPage(t);
  const content = { variables: VARIABLES, cellText: String };
  // All rows; 10 rows of 25,000 columns; one row. Each value of the first
  // variable heads 125,000 rows or columns, more than a cell may span.
  const sizes = { 3: '250,000 rows by 1 column', 2: '10 rows by 25,000 columns', 0: '1 row by 250,000 columns' };
  for (const stubCount of [3, 2, 0]) {
    await open(page, `?table=../tables/large.qb.js&stub=${stubCount}`);
    assert.equal(await page.evaluate(() => document.getElementById('status').textContent), `Showing large.qb.js: ${sizes[stubCount]}.`);
    const start = await readWindow(page);
    assert.deepEqual(start.grid, expectedGrid(content, stubCount, start));
    const far = await scrollTo(page, 0.9, 0.9);
    assert.deepEqual(far.grid, expectedGrid(content, stubCount, far));
    const rows = VARIABLES.slice(0, stubCount).reduce((n, v) => n * v.values.length, 1);
    assert.ok(far.firstRow >= 0.8 * rows - far.rowCount && far.firstColumn >= 0.8 * (CELLS / rows) - far.columnCount,
      `stub=${stubCount}: row ${far.firstRow}, column ${far.firstColumn}`);
    // The headings stand inside the scrolled box, at its top and left.
    const boxes = await page.evaluate(() => {
      const viewport = document.querySelector('#output .viewport');
      const box = (element) => {
        const { left, top } = element.getBoundingClientRect();
        return { left, top };
      };
      const table = viewport.querySelector('table');
      return { viewport: box(viewport), head: box(table.tHead), rowHeading: box(table.tBodies[0].rows[0].cells[0]) };
    });
    assert.ok(Math.abs(boxes.head.top - boxes.viewport.top) < 40, `stub=${stubCount}: head at ${boxes.head.top}`);
    assert.ok(Math.abs(boxes.rowHeading.left - boxes.viewport.left) < 3, `stub=${stubCount}: ${JSON.stringify(boxes)}`);
  }
});
