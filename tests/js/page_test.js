// The web build's page in a browser (chromium, firefox or webkit): table
// files dropped or picked on it are converted in the page, by the
// WebAssembly build of the converter, into the very scripts the native
// program writes, listed and shown in the table file's own layout.
// Usage: node page_test.js <built quorjet> <web site folder> <engine> [<screenshot to save>]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { launch, newPage, settled, waitFor } = require('./browser.js');
const { convertTables, exampleTables } = require('./convert.js');
const { serve } = require('./server.js');

const [quorjet, site, engine = 'chromium', screenshot] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, 'quorjet_wasm.js'))) {
  console.error(`${path.resolve(site || '', 'quorjet_wasm.js')} is missing: build it with cmake --workflow --preset web`);
  process.exit(1);
}
const FIXTURES = path.join(__dirname, 'fixtures');
const tables = exampleTables();
const native = convertTables(quorjet, tables);

// A table file of 2,400 rows by 1,000 columns, 21 MB: more than the
// converter's memory at its start, and many of the pieces the page reads.
function wideTable() {
  const list = (count, prefix) => Array.from({ length: count }, (_, k) => `"${prefix}${k + 1}"`).join(',');
  const header = ['STUB="row";', 'HEADING="column";', `VALUES("row")=${list(2400, 'r')};`,
    `VALUES("column")=${list(1000, 'c')};`, 'DATA=', ''].join('\r\n');
  const line = Buffer.from(`${Array.from({ length: 1000 }, (_, k) => `${(k * 7919) % 100000}.25`).join(' ')}\r\n`, 'latin1');
  return Buffer.concat([Buffer.from(header, 'latin1'), ...Array(2400).fill(line), Buffer.from(';\r\n')]);
}
const WIDE = path.join(native, 'wide', 'wide.qb');
fs.mkdirSync(path.dirname(WIDE));
fs.writeFileSync(WIDE, wideTable());
const wideNative = convertTables(quorjet, [WIDE]);

let browser;
let server;
let base;
before(async () => {
  browser = await launch(engine);
  server = await serve({ '/site/': path.resolve(site), '/wide/': wideNative });
  base = `http://127.0.0.1:${server.address().port}/site/index.html`;
});
after(async () => {
  await browser?.close();
  server?.close();
  for (const folder of [native, wideNative]) fs.rmSync(folder, { recursive: true, force: true });
});

const fileOf = (table) => ({ name: path.basename(table), bytes: [...fs.readFileSync(table)] });

// Drops files ({name, bytes}) on the page, as a file manager would, or
// puts them in the file chooser (`chooser`).
function give(page, files, chooser = false) {
  return page.evaluate(({ list, pick }) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of list) transfer.items.add(new File([new Uint8Array(bytes)], name));
    if (pick) {
      const input = document.getElementById('file');
      input.files = transfer.files;
      input.dispatchEvent(new Event('change'));
    } else {
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, { list: files, pick: chooser });
}

// The converted list: each entry's console line, its download's name and
// bytes, its button's name and state and its warning.
function readList(page) {
  return page.evaluate(() => Promise.all([...document.querySelectorAll('#converted li')].map(async (item) => {
    const link = item.querySelector('a[download]');
    const button = item.querySelector('button');
    const bytes = link ? [...new Uint8Array(await (await fetch(link.href)).arrayBuffer())] : null;
    return {
      line: item.querySelector('code').textContent,
      name: link?.download ?? null,
      bytes,
      button: button ? `${button.textContent}:${button.getAttribute('aria-pressed')}` : null,
      warning: item.querySelector('.warning')?.textContent ?? null,
      text: item.textContent,
    };
  })));
}

const status = (page) => page.evaluate(() => document.getElementById('status').textContent);

async function ready(page) {
  await page.goto(base);
  await waitFor(page, () => !document.getElementById('drop-help').hidden);
}

test('dropped examples are converted into the native program\'s scripts, listed, and shown as their files lay them out', async (t) => {
  const page = await newPage(browser, t, { width: 860, height: 640 });
  await ready(page);
  const files = tables.map(fileOf);
  await give(page, [...files, { name: 'notes.txt', bytes: [...Buffer.from('DATA=\r\n1;\r\n')] }]);
  await waitFor(page, (n) => document.querySelectorAll('#converted li').length === n, files.length + 1);
  await waitFor(page, () => /^Showing /.test(document.getElementById('status').textContent));
  const list = await readList(page);
  // The text file comes first, listed as no table file.
  assert.match(list[0].text, /^notes\.txt not converted: it is no table file/);
  for (const [i, { name }] of files.entries()) {
    const entry = list[i + 1];
    assert.equal(entry.line, `IN: ${name}`);
    assert.equal(entry.name, `${name}.js`);
    assert.equal(entry.button, `Show ${name}.js:${i === 0 ? 'true' : 'false'}`);
    assert.equal(entry.warning, '');
    assert.deepEqual(Buffer.from(entry.bytes), fs.readFileSync(path.join(native, `${name}.js`)), name);
  }
  // ferry.qb: STUB port, HEADING year, direction: 3 rows by 4 columns.
  const ferry = files.findIndex((f) => f.name === 'ferry.qb');
  await page.evaluate((k) => document.querySelectorAll('#converted li button')[k].click(), ferry);
  await waitFor(page, () => /^Showing ferry\.qb\.js: 3 rows by 4 columns\.$/.test(document.getElementById('status').textContent));
  assert.deepEqual(await page.evaluate(() => [location.search, [...document.querySelectorAll('#converted button')]
    .filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.textContent)]), ['', ['Show ferry.qb.js']]);
  if (screenshot) {
    const population = files.findIndex((f) => f.name === 'population.qb');
    await page.evaluate((k) => document.querySelectorAll('#converted li button')[k].click(), population);
    await waitFor(page, () => /^Showing population/.test(document.getElementById('status').textContent));
    await page.screenshot(screenshot);
  }
});

test('a file that is no table is said plainly; files of the same name get entries of their own', async (t) => {
  const page = await newPage(browser, t);
  await ready(page);
  await give(page, [fileOf(path.join(FIXTURES, 'short.qb'))]);
  await waitFor(page, () => !document.getElementById('message').hidden);
  await give(page, [{ name: 'notes.txt', bytes: [1, 2] }]);
  await waitFor(page, () => document.querySelectorAll('#converted li').length === 2);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('message').hidden, document.getElementById('status').textContent]),
    [true, 'None of the files is a table file: table files are named *.qb.']);
  const road = fileOf(tables.find((f) => path.basename(f) === 'road.qb'));
  await give(page, [road, road]);
  await waitFor(page, () => document.querySelectorAll('#converted li').length === 4);
  const buttons = (await readList(page)).map((entry) => entry.button?.replace(/:.*/, '') ?? null);
  assert.deepEqual(buttons, ['Show short.qb.js', null, 'Show road.qb.js', 'Show road.qb.js #2']);
});

test('a script that is not valid JavaScript is flagged where it is offered for download', async (t) => {
  const page = await newPage(browser, t);
  await ready(page);
  await give(page, [fileOf(path.join(FIXTURES, 'quote.qb'))]);
  await waitFor(page, () => document.querySelector('#converted .warning')?.textContent);
  assert.equal((await readList(page))[0].warning, 'A page that loads this script stops at line 10.');
  await settled(page);
  assert.match(await page.evaluate(() => document.getElementById('message').textContent),
    /^quote\.qb\.js: Line 10 of the script is not valid JavaScript/);
});

test('a table file picked with the file chooser is converted and shown, a script is shown as it is', async (t) => {
  const page = await newPage(browser, t);
  await ready(page);
  await give(page, [fileOf(tables.find((f) => path.basename(f) === 'road.qb'))], true);
  await waitFor(page, () => /^Showing road\.qb\.js/.test(document.getElementById('status').textContent));
  assert.deepEqual((await readList(page)).map((item) => item.line), ['IN: road.qb']);
  await give(page, [fileOf(path.join(native, 'population.qb.js'))], true);
  await waitFor(page, () => /^Showing population\.qb\.js/.test(document.getElementById('status').textContent));
  assert.equal((await readList(page)).length, 1);
  assert.match(await status(page), /: 6 rows by 2 columns\.$/);
});

// Makes the page's converter run in a module Worker that runs `prelude`
// (worker code, as text) first, then convert-worker.js as the page has it:
// both imported, so that the Worker's handler is there as the Worker
// starts, as in the page.
function wrapConverter(page, prelude) {
  return page.evaluate((before) => {
    const PageWorker = Worker;
    window.Worker = class extends PageWorker {
      constructor(url, options) {
        const address = new URL(url, location.href).href;
        if (!address.endsWith('/convert-worker.js')) {
          super(url, options);
          return;
        }
        const script = (source) => URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
        super(script(`import ${JSON.stringify(script(before))};
          import ${JSON.stringify(address)};`), options);
      }
    };
  }, prelude);
}

// Where the download of the list's first entry differs from the native
// program's script for wide.qb, compared in the page; null where nowhere.
function wideDiffersAt(page) {
  return page.evaluate(async () => {
    const made = new Uint8Array(await (await fetch(document.querySelector('#converted a[download]').href)).arrayBuffer());
    const expected = new Uint8Array(await (await fetch('/wide/wide.qb.js')).arrayBuffer());
    let at = 0;
    while (at < made.length && made[at] === expected[at]) at++;
    return at === made.length && at === expected.length ? null : at;
  });
}

function dropWide(page) {
  return page.evaluate(async () => {
    const bytes = await (await fetch('/wide/wide.qb')).arrayBuffer();
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'wide.qb'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
}

test('a large table file is converted a piece at a time, the converter\'s memory smaller than the table', async (t) => {
  const page = await newPage(browser, t);
  await ready(page);
  // On its reply the Worker tells this test the size of the converter's
  // memory.
  await page.evaluate(() => {
    const told = new BroadcastChannel('converter-memory');
    window.converterMemory = new Promise((resolve) => { told.onmessage = ({ data }) => resolve(data); });
  });
  await wrapConverter(page, `let memory;
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = async (...args) => {
      const made = await instantiate(...args);
      memory = Object.values((made.instance || made).exports).find((value) => value instanceof WebAssembly.Memory);
      return made;
    };
    const reply = self.postMessage.bind(self);
    self.postMessage = (message, transfer) => {
      new BroadcastChannel('converter-memory').postMessage(memory.buffer.byteLength);
      reply(message, transfer);
    };`);
  await dropWide(page);
  await waitFor(page, () => /^Showing wide\.qb\.js: 2,400 rows by 1,000 columns\.$/.test(document.getElementById('status').textContent),
    undefined, 60000);
  assert.equal(await wideDiffersAt(page), null);
  const memory = await page.evaluate(() => converterMemory);
  // Held whole, the table alone would take more than its size.
  const table = fs.statSync(WIDE).size;
  assert.ok(memory < table, `the converter's memory, ${memory} bytes, is not smaller than the table's ${table}`);
});

test('Cancel ends the converter\'s Worker mid-table, and the next table file converts in a new one', async (t) => {
  const page = await newPage(browser, t);
  await ready(page);
  const cancelled = page.evaluate(() => new Promise((resolve) => {
    let ended = 0;
    const { terminate } = Worker.prototype;
    Worker.prototype.terminate = function counted() {
      ended++;
      return terminate.call(this);
    };
    const status = document.getElementById('status');
    const observer = new MutationObserver(() => {
      if (!/^Converting wide\.qb/.test(status.textContent)) return;
      observer.disconnect();
      document.getElementById('cancel').click();
      setTimeout(() => resolve({ ended, status: status.textContent, listed: document.querySelectorAll('#converted li').length }), 500);
    });
    observer.observe(status, { childList: true, characterData: true, subtree: true });
  }));
  await dropWide(page);
  assert.deepEqual(await cancelled, { ended: 1, status: 'Converting was cancelled; 0 files were converted.', listed: 0 });
  await give(page, [fileOf(tables.find((f) => path.basename(f) === 'road.qb'))]);
  await waitFor(page, () => /^Showing road\.qb\.js/.test(document.getElementById('status').textContent));
  assert.deepEqual((await readList(page)).map((item) => item.line), ['IN: road.qb']);
});

test('a script too large for the browser to hold is offered for download only', async (t) => {
  const page = await newPage(browser, t);
  await ready(page);
  // The Worker's browser cannot read the script's Blob back whole.
  await wrapConverter(page, `const read = FileReaderSync.prototype.readAsArrayBuffer;
    FileReaderSync.prototype.readAsArrayBuffer = function (blob) {
      if (blob.type === 'text/javascript') throw new RangeError('Array buffer allocation failed');
      return read.call(this, blob);
    };`);
  await dropWide(page);
  await waitFor(page, () => /^Converted one table file\.$/.test(document.getElementById('status').textContent), undefined, 60000);
  const { size } = fs.statSync(path.join(wideNative, 'wide.qb.js'));
  assert.equal(await page.evaluate(() => document.querySelector('#converted li').textContent),
    `IN: wide.qb Download wide.qb.js not shown: the browser could not hold its ${size} bytes (Array buffer allocation failed).`);
  assert.equal(await wideDiffersAt(page), null);
});
