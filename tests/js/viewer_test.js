// Opens the viewer on the converted examples in headless Chromium, served
// from localhost, and compares the drawn tables with the table files.
// Usage: node viewer_test.js <built quorjet> [<screenshot to save>]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { convertTables, exampleTables } = require('./convert.js');
const { readTable } = require('./qb.js');
const { serve } = require('./server.js');

// CTest reports this exit code as a skipped test.
const SKIP = 77;
function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

function findChromium() {
  if (process.env.QUORJET_CHROMIUM) return process.env.QUORJET_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // Not in this folder.
      }
    }
  }
  return null;
}

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  skip('playwright-core is not installed: run npm ci in tests/js');
}
const executablePath = findChromium() || skip('chromium was not found on PATH (QUORJET_CHROMIUM may name one)');

const [quorjet, screenshot] = process.argv.slice(2);
const FIXTURES = path.join(__dirname, 'fixtures');
const tables = exampleTables();
const folder = convertTables(quorjet, [...tables, ...fs.readdirSync(FIXTURES).map((f) => path.join(FIXTURES, f))]);

let browser;
let server;
let base;
before(async () => {
  server = await serve({ '/viewer/': path.resolve(__dirname, '../../viewer'), '/tables/': folder });
  base = `http://127.0.0.1:${server.address().port}/viewer/index.html`;
  browser = await chromium.launch({
    executablePath,
    // Without the network switches Chromium keeps calling home, which a
    // closed network refuses.
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
});
after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

// A page whose own script errors fail the test.
async function newPage(t) {
  const page = await browser.newPage({ viewport: { width: 860, height: 440 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  t.after(async () => {
    await page.close();
    assert.deepEqual(errors, []);
  });
  return page;
}

// Opens the viewer with `query` and waits until it has shown a table or a
// message.
async function open(page, query) {
  await page.goto(`${base}${query}`);
  await settled(page);
}

async function settled(page) {
  await page.locator('#output:not([aria-busy])').waitFor({ state: 'attached' });
}

// Every grid position of the drawn table as "th/<scope>:text" or
// "td:text", spans spread over the positions they cover.
function readGrid(page) {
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
    return grid;
  });
}

// All combinations of the variables' values, the last one changing fastest.
function combinations(variables) {
  return variables.reduce((combos, v) => combos.flatMap((c) => v.values.map((value) => [...c, value])), [[]]);
}

// The grid the viewer should draw for `table` with `stubCount` variables
// as rows: a row of headings for each column variable, named in the
// corner, then the row variables' names, then a row for each combination
// of row values, holding the data in the table file's order.
function expectedGrid(table, stubCount) {
  const variables = [...table.stub, ...table.heading].map((name) => ({
    name,
    values: table.statements.find((s) => s.keyword === 'VALUES' && s.argument === name).items,
  }));
  const rowVariables = variables.slice(0, stubCount);
  const columnVariables = variables.slice(stubCount);
  const columns = combinations(columnVariables);
  const corner = Math.max(rowVariables.length, 1);
  const grid = columnVariables.map((v, level) => [
    ...Array(corner).fill(`th/row:${v.name}`),
    ...columns.map((combo) => `th/col:${combo[level]}`),
  ]);
  if (rowVariables.length > 0) {
    grid.push([...rowVariables.map((v) => `th/col:${v.name}`), ...columns.map(() => 'td:')]);
  }
  combinations(rowVariables).forEach((combo, row) => {
    const headings = rowVariables.length > 0 ? combo.map((value) => `th/row:${value}`) : ['td:'];
    grid.push([...headings, ...columns.map((_, column) => `td:${table.dataText[row * columns.length + column]}`)]);
  });
  return grid;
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
  assert.deepEqual(await readGrid(page), expectedGrid(table, stubCount));
  const alignments = await page.$$eval('#output td.number', (cells) => cells.map((c) => getComputedStyle(c).textAlign));
  assert.deepEqual([...new Set(alignments)], ['right']);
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
  for (const stubCount of [0, 1, 3]) {
    await page.fill('#stub', String(stubCount));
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
    { script: 'quote.qb.js', message: /^quote\.qb\.js: The script stopped with an error: .*SyntaxError.*\(line \d+\)$/ },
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
