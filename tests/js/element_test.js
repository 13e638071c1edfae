// The <quorjet-table> element of the web build in a browser (chromium,
// firefox or webkit): several on one page, each drawn in its shadow root
// as the table file says, the page's styles and the element's apart, the
// script's declarations run sandboxed, the layout following its
// attribute, the width the page's; and the site's example page.
// Usage: node element_test.js <built quorjet> <web site folder> <engine> [<screenshot to save>]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { launch, newPage, waitFor } = require('./browser.js');
const { convertTables, exampleTables } = require('./convert.js');
const { readTable } = require('./qb.js');
const { serve } = require('./server.js');
const { cellText: rounded } = require('../../viewer/numbers.js');

const [quorjet, site, engine = 'chromium', screenshot] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, 'quorjet-table.js'))) {
  console.error(`${path.resolve(site || '', 'quorjet-table.js')} is missing: build it with cmake --workflow --preset web`);
  process.exit(1);
}
const tables = exampleTables();
// A table whose declarations reach for the page.
const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-element-'));
fs.writeFileSync(path.join(made, 'reach.qb'),
  'STUB="a";\r\nVALUES("a")="x","y";\r\nNOTE="";document.title="taken";parent.document.title="taken";//";\r\nDATA=\r\n1 2;\r\n');
const folder = convertTables(quorjet, [...tables, path.join(made, 'reach.qb')]);
const pages = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-element-pages-'));

let browser;
let server;
let origin;
before(async () => {
  browser = await launch(engine);
  // The element's script without its sandbox beside it.
  fs.mkdirSync(path.join(pages, 'alone'));
  fs.copyFileSync(path.join(site, 'quorjet-table.js'), path.join(pages, 'alone', 'quorjet-table.js'));
  server = await serve({ '/site/': path.resolve(site), '/tables/': folder, '/pages/': pages });
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  await browser?.close();
  server?.close();
  for (const f of [folder, made, pages]) fs.rmSync(f, { recursive: true, force: true });
});

// Opens a page of the page's own `style` and `body`, with the element's
// script, and waits until every element has drawn its table or a message.
let pageCount = 0;
async function openPage(page, body, style = '', script = '/site/quorjet-table.js') {
  const name = `page-${++pageCount}.html`;
  fs.writeFileSync(path.join(pages, name), `<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>A page</title>
<script src="${script}"></script><style>${style}</style></head><body>${body}</body></html>\n`);
  await page.goto(`${origin}/pages/${name}`);
  await drawn(page);
}

function drawn(page) {
  return waitFor(page, () => [...document.querySelectorAll('quorjet-table')]
    .every((e) => e.shadowRoot && e.shadowRoot.querySelector('table, [role="alert"]') !== null));
}

// What each element shows: its title, its headings' rows and its cells.
function shown(page) {
  return page.evaluate(() => [...document.querySelectorAll('quorjet-table')].map((e) => {
    const root = e.shadowRoot;
    return {
      title: root.querySelector('.title')?.textContent ?? null,
      alert: root.querySelector('[role="alert"]')?.textContent ?? null,
      head: [...root.querySelectorAll('thead tr')].map((tr) => [...tr.children].map((th) => th.textContent)),
      rowHeadings: [...root.querySelectorAll('tbody th')].map((th) => th.textContent),
      cells: [...root.querySelectorAll('tbody td')].map((td) => td.textContent),
    };
  }));
}

// The cells of `table` (a table file) as the element shows them.
function cellsOf(file) {
  const table = readTable(file);
  const decimals = table.statements.find((s) => s.keyword === 'DECIMALS');
  return table.dataText.map((text) => rounded(text, decimals ? Number(decimals.items[0]) : -1));
}

const byName = (name) => tables.find((t) => path.basename(t) === name);

test('several elements on one page, each drawn as its table file says, in the layout it asks for', async (t) => {
  const page = await newPage(browser, t);
  const cases = [['population.qb', '2'], ['ferry.qb', null], ['road.qb', '0'], ['survey.qb', '6']];
  await openPage(page, cases.map(([name, stub]) => `<quorjet-table src="/tables/${name}.js"${stub ? ` stub="${stub}"` : ''}></quorjet-table>`).join('\n'));
  const drawnTables = await shown(page);
  cases.forEach(([name, stub], k) => {
    const table = readTable(byName(name));
    const title = table.statements.find((s) => s.keyword === 'TITLE');
    const got = drawnTables[k];
    assert.equal(got.alert, null, name);
    assert.equal(got.title, title ? title.items.join('') : `${name}.js`);
    assert.deepEqual(got.cells, cellsOf(byName(name)), name);
    // The innermost column variable heads the last heading row, by name
    // and values; without one, the row variables are named over the values.
    const names = [...table.stub, ...table.heading];
    const stubCount = stub === null ? names.length - 1 : Number(stub);
    const statement = (v) => table.statements.find((s) => s.keyword === 'VALUES' && s.argument === v);
    if (stubCount < names.length) {
      const last = names[names.length - 1];
      const values = statement(last).items;
      const lastRow = got.head[names.length - stubCount - 1];
      assert.deepEqual(lastRow.slice(1, 1 + values.length), values, name);
      assert.equal(lastRow[0], last);
    } else {
      assert.deepEqual(got.head.at(-1), [...names, 'Value'], name);
    }
  });
});

test('the page\'s styles and the element\'s do not meet; the page decides the width', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<table><tr><td id="own">page</td></tr></table>'
    + '<div style="width: 300px"><quorjet-table src="/tables/population.qb.js" stub="0"></quorjet-table></div>',
  'td { color: rgb(255, 0, 0); font-family: monospace; } .title, .box { display: none; }');
  const styles = await page.evaluate(() => {
    const element = document.querySelector('quorjet-table');
    const td = element.shadowRoot.querySelector('td');
    const box = element.shadowRoot.querySelector('.box');
    const own = getComputedStyle(document.getElementById('own'));
    return {
      inside: [getComputedStyle(td).color, getComputedStyle(td).textAlign, getComputedStyle(box).display],
      outside: [own.color, own.textAlign],
      width: element.getBoundingClientRect().width,
      scrolls: box.scrollWidth > box.clientWidth,
    };
  });
  assert.notEqual(styles.inside[0], 'rgb(255, 0, 0)');
  assert.deepEqual(styles.inside.slice(1), ['right', 'block']);
  assert.equal(styles.outside[0], 'rgb(255, 0, 0)');
  assert.notEqual(styles.outside[1], 'right');
  assert.equal(styles.width, 300);
  assert.equal(styles.scrolls, true);
});

test('the script\'s declarations run sandboxed: a script that reaches for the page gets a message, the page is untouched', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<quorjet-table src="/tables/reach.qb.js"></quorjet-table><quorjet-table src="/tables/missing.qb.js"></quorjet-table>'
    + '<quorjet-table></quorjet-table>');
  const [reach, missing, none] = await shown(page);
  assert.match(reach.alert, /^reach\.qb\.js: The script stops with an error on line \d+ \(ReferenceError: .*document/);
  assert.match(missing.alert, /^missing\.qb\.js: The script could not be read from .* \(HTTP 404/);
  assert.match(none.alert, /needs src=/);
  assert.equal(await page.evaluate(() => document.title), 'A page');
  // No frame of the element is left in the page.
  assert.equal(await page.evaluate(() => document.querySelector('quorjet-table').shadowRoot.querySelector('iframe')), null);
});

test('an element whose sandbox is missing says so', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<quorjet-table src="/tables/road.qb.js"></quorjet-table>', '', '/pages/alone/quorjet-table.js');
  const [alone] = await shown(page);
  assert.match(alone.alert, /^road\.qb\.js: The sandbox frame \(http:.*\/pages\/alone\/sandbox\.html\) did not answer/);
});

test('the layout follows the stub attribute, and a new src opens another table', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<quorjet-table src="/tables/road.qb.js" stub="1"></quorjet-table>');
  const rows = () => page.evaluate(() => document.querySelector('quorjet-table').shadowRoot.querySelectorAll('tbody tr').length);
  assert.equal(await rows(), 2);
  await page.evaluate(() => document.querySelector('quorjet-table').setAttribute('stub', '2'));
  assert.equal(await rows(), 4);
  await page.evaluate(() => document.querySelector('quorjet-table').setAttribute('src', '/tables/ferry.qb.js'));
  await waitFor(page, () => document.querySelector('quorjet-table').shadowRoot.querySelector('.title')?.textContent.includes('ferry')
    || document.querySelector('quorjet-table').shadowRoot.querySelector('td')?.textContent === '1200');
  assert.deepEqual((await shown(page))[0].cells, cellsOf(byName('ferry.qb')));
});

test('the site\'s example page shows its tables', async (t) => {
  const page = await newPage(browser, t, { width: 1000, height: 900 });
  await page.goto(`${origin}/site/element-example.html`);
  await drawn(page);
  const drawnTables = await shown(page);
  assert.equal(drawnTables.length, 3);
  for (const table of drawnTables) {
    assert.equal(table.alert, null);
    assert.ok(table.cells.length > 0);
  }
  if (screenshot) await page.screenshot(screenshot);
});
