// Opens the viewer on the converted examples in headless Chromium, served
// from localhost, and compares the drawn tables with the table files.
// Usage: node viewer_test.js <built quorjet> [<screenshot to save>]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { convertTables, exampleTables } = require('./convert.js');
const { readTable } = require('./qb.js');
const { serve } = require('./server.js');

const { launchChromium, newPage: pageOf, settled } = require('./browser.js');
const { CELLS, VARIABLES, largeTable } = require('./large.js');

const [quorjet, screenshot] = process.argv.slice(2);
const FIXTURES = path.join(__dirname, 'fixtures');
const tables = exampleTables();
// Tables made here: one whose name holds a blank and "%", and the large one.
const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-tables-'));
fs.copyFileSync(tables.find((t) => path.basename(t) === 'population.qb'), path.join(made, 'growth 100%.qb'));
fs.writeFileSync(path.join(made, 'large.qb'), largeTable());
const folder = convertTables(quorjet, [
  ...tables,
  ...fs.readdirSync(FIXTURES).map((f) => path.join(FIXTURES, f)),
  ...fs.readdirSync(made).map((f) => path.join(made, f)),
]);

let browser;
let server;
let base;
before(async () => {
  browser = await launchChromium();
  server = await serve({ '/viewer/': path.resolve(__dirname, '../../viewer'), '/tables/': folder });
  base = `http://127.0.0.1:${server.address().port}/viewer/index.html`;
});
after(async () => {
  await browser?.close();
  server?.close();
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
// or "td:text", spans spread over the positions they cover, and which rows
// and columns of the whole table it shows.
function readWindow(page) {
  return page.$eval('#output table', (table) => {
    const grid = [];
    [...table.rows].forEach((tr, y) => {
      let x = 0;
      for (const cell of tr.cells) {
        while (grid[y]?.[x] !== undefined) x++;
        const text = cell.tagName === 'TH' ? `th/${cell.scope}:${cell.textContent}` : `td:${cell.textContent}`;
        for (let dy = 0; dy < cell.rowSpan; dy++) {
          for (let dx = 0; dx < cell.colSpan; dx++) (grid[y + dy] ??= [])[x + dx] = text;
        }
        x += cell.colSpan;
      }
    });
    const body = table.tBodies[0];
    return {
      grid,
      firstRow: Number(table.dataset.firstRow),
      rowCount: body.rows.length,
      firstColumn: Number(table.dataset.firstColumn),
      columnCount: body.rows[0].querySelectorAll('td.number').length,
    };
  });
}

// Scrolls the table to fractions `down` and `across` of the way to its end
// and returns the window drawn there.
async function scrollTo(page, down, across) {
  await page.$eval('#output .viewport', (viewport, [y, x]) => {
    viewport.scrollTop = y * (viewport.scrollHeight - viewport.clientHeight);
    viewport.scrollLeft = x * (viewport.scrollWidth - viewport.clientWidth);
  }, [down, across]);
  // The window is drawn in the frame after the scroll.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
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
function expectedGrid({ variables, cellText }, stubCount, { firstRow, rowCount, firstColumn, columnCount }) {
  const rowVariables = variables.slice(0, stubCount);
  const columnVariables = variables.slice(stubCount);
  const columns = columnVariables.reduce((n, v) => n * v.values.length, 1);
  const inSight = (count, first, f) => Array.from({ length: count }, (_, k) => f(first + k));
  const corner = Math.max(rowVariables.length, 1);
  const grid = columnVariables.map((v, level) => [
    ...Array(corner).fill(`th/row:${v.name}`),
    ...inSight(columnCount, firstColumn, (c) => `th/col:${labelAt(columnVariables, level, c)}`),
  ]);
  if (rowVariables.length > 0) {
    grid.push([...rowVariables.map((v) => `th/col:${v.name}`), ...Array(columnCount).fill('td:')]);
  }
  for (let row = firstRow; row < firstRow + rowCount; row++) {
    const headings = rowVariables.length > 0
      ? rowVariables.map((_, level) => `th/row:${labelAt(rowVariables, level, row)}`)
      : ['td:'];
    grid.push([...headings, ...inSight(columnCount, firstColumn, (c) => `td:${cellText(row * columns + c)}`)]);
  }
  return grid;
}

// The variables and cells of the table file `table` (read by readTable).
function contentOf(table) {
  const variables = [...table.stub, ...table.heading].map((name) => ({
    name,
    values: table.statements.find((s) => s.keyword === 'VALUES' && s.argument === name).items,
  }));
  return { variables, cellText: (i) => table.dataText[i] };
}

function textOf(table, keyword) {
  const statement = table.statements.find((s) => s.keyword === keyword);
  return statement && statement.items.join('');
}

// Checks the title, the note and the cells on show against the table file
// at `tablePath`, drawn with `stubCount` row variables.
async function checkShown(page, tablePath, stubCount) {
  const table = readTable(tablePath);
  const script = `${path.basename(tablePath)}.js`;
  assert.equal(await page.locator('#message').isHidden(), true);
  assert.equal(await page.textContent('#table-title'), textOf(table, 'TITLE') ?? script);
  const note = page.locator('#table-note');
  assert.equal((await note.count()) ? await note.textContent() : undefined, textOf(table, 'NOTE'));
  // The window at the start, then scrolled to the end: for these small
  // tables the two show every cell.
  const start = await readWindow(page);
  assert.deepEqual([start.firstRow, start.firstColumn], [0, 0]);
  assert.deepEqual(start.grid, expectedGrid(contentOf(table), stubCount, start));
  const end = await scrollTo(page, 1, 1);
  assert.deepEqual(end.grid, expectedGrid(contentOf(table), stubCount, end));
  assert.equal((end.firstRow + end.rowCount) * (end.firstColumn + end.columnCount), table.dataText.length);
  await scrollTo(page, 0, 0);
  const alignments = (selector) => page.$$eval(selector, (cells) => [...new Set(cells.map((c) => getComputedStyle(c).textAlign))]);
  assert.deepEqual(await alignments('#output td.number'), ['right']);
  // Variable names, in the corner as above the row headings, at the left.
  assert.deepEqual(await alignments('#output th.variable'), ['left']);
}

const byName = (name) => tables.find((t) => path.basename(t) === name);

test('each example is drawn as its table file says', async (t) => {
  const page = await newPage(t);
  for (const table of tables) {
    const { stub, heading } = readTable(table);
    // By default all but the last variable head the rows; a table with
    // other STUB variables asks for them in the address.
    const query = stub.length === stub.length + heading.length - 1 ? '' : `&stub=${stub.length}`;
    await open(page, `?table=../tables/${path.basename(table)}.js${query}`);
    await checkShown(page, table, stub.length);
    if (screenshot && path.basename(table) === 'population.qb') await page.screenshot({ path: screenshot, fullPage: true });
  }
});

test('the row control lays the table out anew, from no row variables to all', async (t) => {
  const page = await newPage(t);
  const table = byName('population.qb');
  await open(page, '?table=../tables/population.qb.js');
  assert.equal(await page.inputValue('#stub'), '2');
  for (const [stubCount, size] of [[0, '1 row by 12 columns'], [1, '3 rows by 4 columns'], [3, '12 rows by 1 column']]) {
    await page.selectOption('#stub', String(stubCount));
    assert.match(page.url(), new RegExp(`[?&]stub=${stubCount}$`));
    assert.equal(await page.textContent('#status'), `Showing population.qb.js: ${size}.`);
    await checkShown(page, table, stubCount);
  }
});

test('a table picked with the file chooser replaces the one on show', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/population.qb.js');
  // road.qb has no TITLE: a title left over from population.qb would show.
  for (const name of ['road.qb', 'ferry.qb']) {
    await page.setInputFiles('#file', path.join(folder, `${name}.js`));
    await settled(page);
    const { stub, heading } = readTable(byName(name));
    await checkShown(page, byName(name), stub.length + heading.length - 1);
  }
});

test('a script that cannot be read, run or drawn gives a message instead of a table', async (t) => {
  const page = await newPage(t);
  const cases = [
    { script: 'missing.qb.js', message: /^missing\.qb\.js: The script could not be read from http:\S+\/tables\/missing\.qb\.js \(HTTP 404/ },
    { script: 'quote.qb.js', message: /^quote\.qb\.js: The script is not valid JavaScript on line \d+ \(.+\)\.$/ },
    {
      script: 'short.qb.js',
      message: /^short\.qb\.js: The sizes disagree: 3 \(age\) × 2 \(sex\) make 6 cells, but DATA holds 5 items\.$/,
    },
  ];
  for (const { script, message } of cases) {
    await open(page, `?table=../tables/${script}`);
    assert.match(await page.textContent('#message'), message);
    assert.equal(await page.locator('#message').isVisible(), true);
    assert.equal(await page.locator('#output').innerHTML(), '');
  }
});

test('a script that never ends is stopped with a message, and the page goes on', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/endless.qb.js');
  assert.match(await page.textContent('#message'),
    /^endless\.qb\.js: The script was stopped: it had not finished after 5 seconds/);
  await open(page, '?table=../tables/road.qb.js');
  await checkShown(page, byName('road.qb'), 1);
});

test('a script whose name holds "%" opens, and its address opens the same view again', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/growth%20100%25.qb.js&stub=1');
  await checkShown(page, byName('population.qb'), 1);
  assert.equal(await page.title(), `${textOf(readTable(byName('population.qb')), 'TITLE')} – quorjet table viewer`);
  await page.selectOption('#stub', '0');
  await page.reload();
  await settled(page);
  assert.equal(await page.inputValue('#stub'), '0');
  await checkShown(page, byName('population.qb'), 0);
});

test('the other declarations are listed as text, the variables\' fields under each', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/road.qb.js');
  const details = await page.$eval('#details', (element) =>
    [...element.querySelectorAll('h3, dt')].map((e) => (e.tagName === 'DT' ? `${e.textContent}=${e.nextElementSibling.textContent}` : e.textContent)));
  assert.deepEqual(details.sort(), [
    'CHARSET=ANSI', 'DECIMALS=0', 'LAST_UPDATE=2001', 'TIMEVAL="2000","2001"',
    'Variable 1: region', 'CODES=01, 02', 'Variable 2: sex', 'ELIMINATION=YES',
  ].sort());
  // Status messages are the only live region; the table is in none.
  assert.deepEqual(await page.$$eval('[aria-live], [role="status"], [role="alert"]', (elements) =>
    elements.map((e) => `${e.id}:${e.querySelector('table') !== null}`)), ['status:false', 'message:false']);
});

test('the table exports as CSV in the layout on show, and prints whole with its headings', async (t) => {
  const page = await newPage(t);
  await open(page, '?table=../tables/road.qb.js&stub=1');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csv')]);
  assert.equal(download.suggestedFilename(), 'road.qb.csv');
  assert.equal(fs.readFileSync(await download.path(), 'utf8'),
    'sex,men,women\r\nregion,,\r\nNorth,10,20\r\nSouth,30,40\r\n');
  await page.selectOption('#stub', '0');
  const [again] = await Promise.all([page.waitForEvent('download'), page.click('#csv')]);
  assert.equal(fs.readFileSync(await again.path(), 'utf8'),
    'region,North,North,South,South\r\nsex,men,women,men,women\r\n,10,20,30,40\r\n');

  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  await page.emulateMedia({ media: 'print' });
  assert.equal(await page.locator('#output .viewport').isVisible(), false);
  assert.equal(await page.locator('#controls').isVisible(), false);
  assert.deepEqual(await page.$eval('#print-table table', (table) => [
    table.caption.textContent, getComputedStyle(table.tHead).display, table.tBodies[0].rows.length]),
  ['road.qb.js', 'table-header-group', 1]);
});

test('a table of 250,000 cells has the right headings far down and far right, in sight after scrolling', async (t) => {
  const page = await newPage(t);
  const content = { variables: VARIABLES, cellText: String };
  // All rows; 10 rows of 25,000 columns; one row. Each value of the first
  // variable heads 125,000 rows or columns, more than a cell may span.
  const sizes = { 3: '250,000 rows by 1 column', 2: '10 rows by 25,000 columns', 0: '1 row by 250,000 columns' };
  for (const stubCount of [3, 2, 0]) {
    await open(page, `?table=../tables/large.qb.js&stub=${stubCount}`);
    assert.equal(await page.textContent('#status'), `Showing large.qb.js: ${sizes[stubCount]}.`);
    const start = await readWindow(page);
    assert.deepEqual(start.grid, expectedGrid(content, stubCount, start));
    const far = await scrollTo(page, 0.9, 0.9);
    assert.deepEqual(far.grid, expectedGrid(content, stubCount, far));
    const rows = VARIABLES.slice(0, stubCount).reduce((n, v) => n * v.values.length, 1);
    assert.ok(far.firstRow >= 0.8 * rows - far.rowCount && far.firstColumn >= 0.8 * (CELLS / rows) - far.columnCount,
      `stub=${stubCount}: row ${far.firstRow}, column ${far.firstColumn}`);
    // The headings stand inside the scrolled box, at its top and left.
    const boxes = await page.$eval('#output .viewport', (viewport) => {
      const box = (element) => element.getBoundingClientRect();
      const table = viewport.querySelector('table');
      const firstRow = table.tBodies[0].rows[0];
      return { viewport: box(viewport), head: box(table.tHead), rowHeading: box(firstRow.cells[0]) };
    });
    assert.ok(Math.abs(boxes.head.top - boxes.viewport.top) < 40, `stub=${stubCount}: head at ${boxes.head.top}`);
    assert.ok(Math.abs(boxes.rowHeading.left - boxes.viewport.left) < 3, `stub=${stubCount}`);
  }
});
