// The web build's page in headless Chromium: table files dropped or picked
// on it are converted in the page, by the WebAssembly build of the
// converter, into the very scripts the native program writes.
// Usage: node page_test.js <built quorjet> <web site folder> [<screenshot to save>]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { launchChromium, newPage } = require('./browser.js');
const { convertTables, exampleTables } = require('./convert.js');
const { serve } = require('./server.js');

const [quorjet, site, screenshot] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, 'quorjet_wasm.js'))) {
  console.error(`${path.resolve(site || '', 'quorjet_wasm.js')} is missing: build it with cmake --workflow --preset web`);
  process.exit(1);
}
const tables = exampleTables();
const native = convertTables(quorjet, tables);

let browser;
let server;
let base;
before(async () => {
  browser = await launchChromium();
  server = await serve({ '/site/': path.resolve(site) });
  base = `http://127.0.0.1:${server.address().port}/site/index.html`;
});
after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(native, { recursive: true, force: true });
});

// Drops files ({name, bytes}) on the page, as a file manager would.
async function drop(page, files) {
  const dataTransfer = await page.evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of list) transfer.items.add(new File([new Uint8Array(bytes)], name));
    return transfer;
  }, files.map(({ name, bytes }) => ({ name, bytes: [...bytes] })));
  await page.dispatchEvent('body', 'drop', { dataTransfer });
}

// The converted list: each entry's console line, and its download's name
// and bytes.
function readList(page) {
  return page.$$eval('#converted li', (items) => Promise.all(items.map(async (item) => {
    const link = item.querySelector('a[download]');
    const bytes = link ? [...new Uint8Array(await (await fetch(link.href)).arrayBuffer())] : null;
    return { line: item.querySelector('code').textContent, name: link?.download, bytes, text: item.textContent };
  })));
}

test('dropped examples are converted into the native program\'s scripts, listed and shown', async (t) => {
  const page = await newPage(browser, t, { width: 860, height: 640 });
  await page.goto(base);
  await page.locator('#drop-help').waitFor();
  const files = tables.map((table) => ({ name: path.basename(table), bytes: fs.readFileSync(table) }));
  await drop(page, [...files, { name: 'notes.txt', bytes: Buffer.from('DATA=\r\n1;\r\n') }]);
  await page.locator('#converted li').nth(files.length).waitFor();
  const list = await readList(page);
  for (const [i, { name }] of files.entries()) {
    assert.equal(list[i].line, `IN: ${name}`);
    assert.equal(list[i].name, `${name}.js`);
    assert.deepEqual(Buffer.from(list[i].bytes), fs.readFileSync(path.join(native, `${name}.js`)), name);
  }
  assert.match(list[files.length].text, /^notes\.txt not converted/);
  // The first one is shown; another one when chosen.
  await page.locator('#table-title').waitFor();
  await page.locator('#status', { hasText: `Showing ${files[0].name}.js` }).waitFor();
  const population = files.findIndex((f) => f.name === 'population.qb');
  await page.locator('#converted li').nth(population).locator('button').click();
  await page.locator('#table-title', { hasText: 'Population by age group' }).waitFor();
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });
});

test('a table file picked with the file chooser is converted and shown, a script is shown as it is', async (t) => {
  const page = await newPage(browser, t);
  await page.goto(base);
  await page.locator('#drop-help').waitFor();
  await page.setInputFiles('#file', tables.find((f) => path.basename(f) === 'road.qb'));
  await page.locator('#status', { hasText: 'Showing road.qb.js' }).waitFor();
  assert.deepEqual((await readList(page)).map((item) => item.line), ['IN: road.qb']);
  await page.setInputFiles('#file', path.join(native, 'population.qb.js'));
  await page.locator('#status', { hasText: 'Showing population.qb.js' }).waitFor();
  assert.equal((await readList(page)).length, 1);
});
