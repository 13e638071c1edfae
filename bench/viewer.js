// Measures the viewer and the converting page in headless Chromium
// (1280 × 800) on tables shaped as publishers' are: 540,000, 5.4 million
// and 36 million cells, and 540,000 cells with a long title or long row
// labels. For each: the time from opening the page to the frame after the
// table's first screen is drawn, the frame times while the table scrolls
// (a step each frame, 120 frames in each load: median, 95th percentile and
// longest of them all) and the peak memory of the browser's processes
// (their proportional set sizes); then, on 5.4 million cells, the time
// from a reader's change of the view (a selection, a pivot, a sort) to the
// frame after the new first screen, and from asking for a chart of 300
// series of 30 points to the frame after it is drawn; then the page's
// longest frame while it converts a table file of about 200 MB picked on
// it (a file of the disk), the time until that table is shown and the
// browser's peak memory meanwhile. Last, how long the page's thread is
// held (its longest task, as Chromium's long-task observer reports it, and
// in every engine the longest gap between the messages that a probe sends
// itself) while it opens a table of one DATA item of 50 MB, in the viewer
// and in the element, while it writes the XLSX of a view of 1,000,000
// cells, of 1,048,570 (about the largest a sheet holds) and of 900,000
// cells of the 36 million, and while it makes the print of 20,000 cells
// (the most it prints), 540,000 and 5.4 million.
//   node bench/viewer.js [--tiny] [--long-tasks] [--engine=chromium|firefox|webkit] [<built quorjet>] [<web site folder>]
// (defaults build/release/quorjet and build/web/site, the web preset's;
// without the site the conversion is left out. --tiny: the smallest table
// only and a small conversion, to check that the benchmark works;
// --long-tasks: the long tasks only, as in another engine than Chromium;
// WebKit runs under xvfb-run). Prints
// Markdown tables: medians of 3 loads after a warm-up.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');

const { median } = require('./median.js');
const { launch } = require('../tests/js/browser.js');
const { convertTables } = require('../tests/js/convert.js');
const { serve, VIEWER_ROOTS } = require('../tests/js/server.js');

const args = process.argv.slice(2);
const tiny = args.includes('--tiny');
const engine = (args.find((a) => a.startsWith('--engine=')) ?? '--engine=chromium').slice('--engine='.length);
// Another engine than Chromium measures the long tasks only.
const longTasksOnly = args.includes('--long-tasks') || engine !== 'chromium';
const [quorjet = path.join(__dirname, '../build/release/quorjet'), site = path.join(__dirname, '../build/web/site')]
  = args.filter((a) => !a.startsWith('--'));
const loads = tiny ? 1 : 3;
const FRAMES = tiny ? 10 : 120;

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil(p * values.length) - 1)];

const LONG_TITLE = 'Passengers carried by the coastal ferries of the northern districts, by port of departure, '
  + 'year, month and direction of travel, with the ports that were closed for part of the year shown apart, '
  + 'in persons, as counted at the gangway';

// A table file of `rows` regions by 30 years by 10 series, the region
// labels `label(k)`, each cell a number with one decimal.
function tableFile(rows, { title = 'Generated table', label = (k) => `region ${k + 1}` } = {}) {
  const list = (values) => values.map((v) => `"${v}"`).join(',');
  const header = [
    `TITLE="${title}";`, 'UNITS="persons";', 'LAST-UPDATE="2026-12-01";', 'DECIMALS=1;',
    'STUB="region";', 'HEADING="year","series";',
    `VALUES("region")=${list(Array.from({ length: rows }, (_, k) => label(k)))};`,
    `VALUES("year")=${list(Array.from({ length: 30 }, (_, k) => 1997 + k))};`,
    `VALUES("series")=${list(Array.from({ length: 10 }, (_, k) => `s${k}`))};`,
    'DATA=', '',
  ].join('\r\n');
  // One line of 300 numbers a region.
  const line = Array.from({ length: 300 }, (_, k) => `${(k * 7919) % 1000}.${k % 10}`).join(' ');
  const body = Buffer.from(`${line}\r\n`, 'latin1');
  const parts = [Buffer.from(header, 'latin1')];
  for (let r = 0; r < rows; r++) parts.push(body);
  parts.push(Buffer.from(';\r\n'));
  return Buffer.concat(parts);
}

const SHAPES = [
  ['540,000 cells (1,800 × 300)', 'cells540k.qb', () => tableFile(1800)],
  ['5.4 million cells (18,000 × 300)', 'cells5m.qb', () => tableFile(18000)],
  ['36 million cells (120,000 × 300)', 'cells36m.qb', () => tableFile(120000)],
  ['540,000 cells, a title of 200 characters', 'title.qb', () => tableFile(1800, { title: LONG_TITLE })],
  ['540,000 cells, row labels of 70 characters', 'labels.qb', () => tableFile(1800, {
    label: (k) => `Harbour district ${k + 1} of the old town and the new industrial quay, north`,
  })],
];

// The memory of the processes below this one (the browser's), as the sum
// of their proportional set sizes (each shared page counted once, in
// shares), sampled until stop() gives its peak in MiB.
function memorySampler() {
  let peak = 0;
  const sample = () => {
    const children = new Map();
    for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (!children.has(parent)) children.set(parent, []);
        children.get(parent).push(Number(pid));
      } catch {
        // Gone meanwhile.
      }
    }
    let total = 0;
    const walk = (pid) => {
      for (const child of children.get(pid) || []) {
        try {
          total += Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${child}/smaps_rollup`, 'utf8'))[1]) * 1024;
        } catch {
          // Gone meanwhile.
        }
        walk(child);
      }
    };
    walk(process.pid);
    peak = Math.max(peak, total);
  };
  const timer = setInterval(sample, 100);
  return { stop: () => { clearInterval(timer); sample(); return peak / 2 ** 20; } };
}

// The time in ms from the start of the page's navigation to the frame after
// the table was drawn; null when a message came instead.
function firstScreen(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const check = () => {
      if (!document.getElementById('message').hidden) return resolve(null);
      if (!performance.getEntriesByName('table-drawn').length) return setTimeout(check, 5);
      return requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
    };
    check();
  }));
}

// The times in ms between frames while the table scrolls down and right a
// step each frame, as a reader scrolling does.
function scrollFrames(page, count) {
  return page.evaluate((n) => new Promise((resolve) => {
    const viewport = document.querySelector('#output .viewport');
    const times = [];
    let last = 0;
    const step = (now) => {
      if (last) times.push(now - last);
      last = now;
      if (times.length === n) return resolve(times);
      viewport.scrollTop += 90;
      viewport.scrollLeft += 40;
      return requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }), count);
}

// Picks the table file `file` with the converting page's file chooser (a
// File of the disk, as a reader's pick gives, whose bytes the page does not
// hold) and returns the page's longest frame until its table is shown, and
// the time to that.
async function convertFrames(page, file) {
  await page.evaluate(() => {
    let longest = 0;
    let last = performance.now();
    const start = last;
    window.benchConverted = new Promise((resolve) => {
      let shown = null;
      const frame = (now) => {
        longest = Math.max(longest, now - last);
        last = now;
        // The frame after the one that found the table shown ends the one
        // that drew it.
        if (shown !== null) return resolve({ longest, shown });
        if (/^Showing /.test(document.getElementById('status').textContent)) shown = now - start;
        return requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
  });
  await page.raw.setInputFiles('#file', file);
  return page.evaluate(() => window.benchConverted);
}

// The reader's changes of the view that are timed, each done with the
// panel's own controls, and the mark that the page sets when it has drawn
// the result.
const CHANGES = [
  ['a selection: the regions whose name holds "region 1" unticked', 'view-drawn', () => {
    const details = document.querySelector('details.values[data-variable="0"]');
    details.open = true;
    details.dispatchEvent(new Event('toggle'));
    const filter = document.getElementById('filter-0');
    filter.value = 'region 1';
    filter.dispatchEvent(new Event('input'));
    return () => document.querySelector('[data-key="none-0"]').click();
  }],
  ['a pivot: series moved to the rows (180,000 rows)', 'view-drawn',
    () => () => document.querySelector('[data-key="side-2"]').click()],
  ['a sort: 180,000 rows by the last column, largest first', 'view-drawn', () => {
    document.querySelector('[data-key="side-2"]').click();
    return () => {
      const column = document.getElementById('sort-column');
      column.value = '29';
      const direction = document.getElementById('sort-direction');
      direction.value = 'descending';
      direction.disabled = false;
      direction.dispatchEvent(new Event('change'));
    };
  }],
  ['a chart of 300 series × 30 points', 'chart-drawn', () => () => document.getElementById('chart-toggle').click()],
  ['the same, the page\'s first chart (the library loaded with it)', 'chart-drawn',
    () => () => document.getElementById('chart-toggle').click()],
];

// The time in ms from the change that `prepare` (run in the page) returns
// to the frame after the page sets the mark `mark`.
function changeTime(page, prepare, mark) {
  return page.evaluate(([source, name]) => new Promise((resolve) => {
    // eslint-disable-next-line no-new-func
    const act = new Function(`return (${source})();`)();
    // The page draws what the preparing did first.
    requestAnimationFrame(() => setTimeout(() => {
      const before = performance.getEntriesByName(name).length;
      const start = performance.now();
      act();
      const check = () => {
        if (performance.getEntriesByName(name).length === before) return setTimeout(check, 1);
        return requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
      };
      check();
    }, 0));
  }), [String(prepare), mark]);
}

// Times each of CHANGES on the table `name` (of `cells` cells), each on a
// fresh page.
async function timeChanges(browser, root, name, cells) {
  console.log('');
  console.log(`| a change of the view, on ${cells} cells | to the new first screen |`);
  console.log('|---|---|');
  for (const [change, mark, prepare] of CHANGES) {
    const times = [];
    for (let i = 0; i <= loads; i++) {
      const page = await browser.newPage({ width: 1280, height: 800 });
      // The chart's view: 300 regions, one series.
      const query = mark === 'chart-drawn' ? '&pick=region:1-300&pick=series:1' : '';
      await page.goto(`${root}/viewer/index.html?table=../tables/${name}.js&stub=1${query}`);
      if (await firstScreen(page) === null) throw new Error(`${name} was not shown`);
      // The library loaded beforehand, by the page's own chart module.
      if (change === CHANGES[3][0]) {
        await page.evaluate(async () => (await import(new URL('drawing/chart.js', document.baseURI).href)).chartLibrary());
      }
      const time = await changeTime(page, prepare, mark);
      if (i > 0 || loads === 1) times.push(time);
      await page.close();
    }
    console.log(`| ${change} | ${median(times).toFixed(0)} ms |`);
  }
}

// A table file of `rows` × `columns` cells, each a number with one
// decimal, for the XLSX exports.
function gridFile(rows, columns) {
  const list = (count, name) => Array.from({ length: count }, (_, k) => `"${name} ${k + 1}"`).join(',');
  const header = ['TITLE="Generated grid";', 'UNITS="persons";', 'LAST-UPDATE="2026-12-01";', 'DECIMALS=1;',
    'STUB="row";', 'HEADING="column";', `VALUES("row")=${list(rows, 'row')};`, `VALUES("column")=${list(columns, 'column')};`,
    'DATA=', ''].join('\r\n');
  const line = Buffer.from(`${Array.from({ length: columns }, (_, k) => `${(k * 7919) % 1000}.${k % 10}`).join(' ')}\r\n`, 'latin1');
  return Buffer.concat([Buffer.from(header, 'latin1'), ...Array.from({ length: rows }, () => line), Buffer.from(';\r\n')]);
}

// A table file of two cells, the first a quoted text of `size` bytes.
function hugeItemFile(size) {
  const header = ['TITLE="One huge item";', 'STUB="item";', 'HEADING="kind";', 'VALUES("item")="only";',
    'VALUES("kind")="text","number";', 'DATA=', ''].join('\r\n');
  return Buffer.concat([Buffer.from(header, 'latin1'), Buffer.from(`"${'abcdefghij'.repeat(size / 10)}" 1;\r\n`, 'latin1')]);
}

const LONG_TASK_TABLES = tiny
  ? [['item1m.qb', () => hugeItemFile(1e6)], ['grid10k.qb', () => gridFile(100, 100)], ['grid10k-tall.qb', () => gridFile(1000, 10)]]
  : [['item50m.qb', () => hugeItemFile(50e6)], ['grid1m.qb', () => gridFile(1000, 1000)],
    ['grid1048570.qb', () => gridFile(104857, 10)], ['grid20000.qb', () => gridFile(200, 100)]];

// The page in which the cases run, each in a frame of the same site, whose
// tasks are the page's own: a probe posts its window a message again each
// time it gets one and keeps the longest gap between two of them, in every
// engine. Not through a MessageChannel: WebKit carries a port's messages
// through its network process, behind the pieces of a response still
// loading, so that a port's gap while a page loads 50 MB counts some 0.3 s
// in which the page's thread runs timers and frames as ever.
// probe.reset() starts a case; probe.longest is the longest gap since,
// probe.over200 the number of gaps over 200 ms.
const PROBE_PAGE = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>probe</title></head>
<body><iframe id="frame" style="width: 1200px; height: 700px"></iframe><script>
window.probe = { longest: 0, over200: 0, last: performance.now(), since: 0 };
window.addEventListener('message', (event) => {
  if (event.source !== window || event.data !== 'probe') return;
  const now = performance.now();
  probe.longest = Math.max(probe.longest, now - probe.last);
  if (now - probe.last > 200) probe.over200++;
  probe.last = now;
  window.postMessage('probe', location.origin);
});
window.postMessage('probe', location.origin);
probe.reset = () => {
  probe.longest = 0;
  probe.over200 = 0;
  probe.last = performance.now();
  probe.since = performance.timeOrigin + probe.last;
};
</script></body></html>
`;

// Until `check` (a function's source, run in the page) gives something,
// asked every half second: what it gave, or 'timeout' after `seconds`.
async function until(page, check, seconds) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    // eslint-disable-next-line no-new-func
    const found = await page.evaluate((source) => new Function(`return (${source})();`)(), String(check));
    if (found !== null && found !== undefined) return found;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return 'timeout';
}

// Opens `url` in the probe page's frame and waits until `ready` (run in
// the page) gives something for the new document, which it returns.
async function openInFrame(page, url, ready, seconds = 300) {
  await page.evaluate((address) => {
    const frame = document.getElementById('frame');
    // The document that goes keeps this mark; the new one has none.
    if (frame.contentWindow) frame.contentWindow.benchLeaving = true;
    frame.src = address;
  }, url);
  return until(page, ready, seconds);
}

// The frame's viewer when it has shown its table or a message: the status
// or the message.
function viewerShown() {
  if (document.getElementById('frame').contentWindow.benchLeaving) return null;
  const frame = document.getElementById('frame').contentDocument;
  const status = frame?.getElementById('status')?.textContent ?? '';
  const message = frame?.getElementById('message');
  if (/^Showing /.test(status)) return status;
  return message && !message.hidden ? message.textContent : null;
}

// Starts the XLSX download of the frame's view; xlsxSaved() then gives
// {time, size} once its link is clicked, or {time, message} for a
// refusal or a failure.
function startXlsx() {
  const frame = document.getElementById('frame').contentWindow;
  const start = performance.now();
  window.benchXlsx = null;
  frame.HTMLAnchorElement.prototype.click = async function record() {
    const time = performance.now() - start;
    window.benchXlsx = { time, size: (await (await fetch(this.href)).blob()).size };
  };
  const status = frame.document.getElementById('status');
  new frame.MutationObserver(() => {
    // Any word but the progress's and the saving's is a refusal or a failure.
    if (window.benchXlsx === null && !/^Writing |saved as XLSX/.test(status.textContent)) {
      window.benchXlsx = { time: performance.now() - start, message: status.textContent };
    }
  }).observe(status, { childList: true, characterData: true, subtree: true });
  // Clicked in a task of the frame's, which its long-task observer sees.
  frame.setTimeout(() => frame.document.getElementById('xlsx').click(), 0);
}

const xlsxSaved = () => window.benchXlsx;

// Makes the print of the frame's view, in a task of the frame's, and says
// how long it took and whether the page printed it or refused.
function printFrame() {
  const frame = document.getElementById('frame').contentWindow;
  return new Promise((resolve) => frame.setTimeout(() => {
    const start = performance.now();
    frame.dispatchEvent(new frame.Event('beforeprint'));
    const time = performance.now() - start;
    const refused = /too big to print/.test(frame.document.getElementById('print-table').textContent);
    frame.dispatchEvent(new frame.Event('afterprint'));
    resolve({ time, result: refused ? 'refused, with its message' : 'printed' });
  }, 0));
}

// The case's figures once two frames have gone by, as a table's cells:
// the frame's longest task since the case began, as Chromium's long-task
// observer has it (none elsewhere), the longest gap, and how many tasks,
// or else gaps, took over 200 ms.
async function figures(page) {
  const { tasks, gap, gapsOver200 } = await page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const frame = document.getElementById('frame').contentWindow;
      const gaps = { gap: window.probe.longest, gapsOver200: window.probe.over200 };
      if (!frame.PerformanceObserver.supportedEntryTypes.includes('longtask')) {
        resolve({ tasks: null, ...gaps });
        return;
      }
      const found = [];
      const observer = new frame.PerformanceObserver((list) => found.push(...list.getEntries()));
      observer.observe({ type: 'longtask', buffered: true });
      setTimeout(() => {
        observer.disconnect();
        const since = found.filter((entry) => frame.performance.timeOrigin + entry.startTime >= window.probe.since);
        resolve({ tasks: since.map((entry) => entry.duration), ...gaps });
      }, 100);
    }));
  }));
  const over200 = tasks === null ? gapsOver200 : tasks.filter((t) => t > 200).length;
  return `${tasks === null ? '' : `${Math.max(0, ...tasks).toFixed(0)} ms`} | ${gap.toFixed(0)} ms | ${over200}`;
}

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

// The page's longest tasks and gaps while it does what must not freeze it.
async function measureLongTasks(browser, root, haveSite) {
  console.log('');
  console.log(`| ${browser.engine}: the page busy with | longest task | longest gap | over 200 ms | time | result |`);
  console.log('|---|---|---|---|---|---|');
  const [item, grid, tallest, printable] = LONG_TASK_TABLES.map(([name]) => name);
  const page = await browser.newPage({ width: 1280, height: 800 });
  await page.goto(`${root}/bench/probe.html`);
  const viewer = (name, stub = '') => `${root}/viewer/index.html?table=../tables/${name}.js${stub}`;
  let start = Date.now();
  await page.evaluate(() => window.probe.reset());
  const shown = await openInFrame(page, viewer(item), viewerShown);
  console.log(`| opening ${item} in the viewer | ${await figures(page)} | ${seconds(Date.now() - start)} | ${String(shown).slice(0, 50)} |`);
  if (haveSite) {
    start = Date.now();
    await page.evaluate(() => window.probe.reset());
    const drawn = await openInFrame(page, `${root}/bench/element.html?table=${item}`,
      () => (document.getElementById('frame').contentWindow.benchLeaving ? null
        : document.getElementById('frame').contentWindow.benchElementResult ?? null));
    console.log(`| opening ${item} in the element | ${await figures(page)} | ${seconds(Date.now() - start)} | ${drawn} |`);
  } else {
    console.log('| (no web site: the element was not measured) | | | | | |');
  }
  // And 900,000 cells of the 36 million, whose script (214 MB) the Worker
  // gets too.
  const views = [[grid, '&stub=1'], [tallest, '&stub=1'], ...(tiny ? [] : [['cells36m.qb', '&stub=1&pick=region:1-3000']])];
  for (const [name, query] of views) {
    if (await openInFrame(page, viewer(name, query), viewerShown) === 'timeout') throw new Error(`${name} was not shown`);
    await page.evaluate(() => window.probe.reset());
    await page.evaluate(startXlsx);
    const saved = await until(page, xlsxSaved, 900);
    const result = saved === 'timeout' ? 'not done in 900 s' : saved.message ?? `${(saved.size / 1e6).toFixed(1)} MB`;
    console.log(`| the XLSX of ${name}${query.includes('pick') ? ', 900,000 cells' : ''} | ${await figures(page)} | ${saved === 'timeout' ? '' : seconds(saved.time)} | ${result} |`);
  }
  // The print of 5.4 million cells took 19 s before: it goes last, and a
  // page still busy after the wait is left to the browser's close.
  for (const name of tiny ? ['cells540k.qb'] : [printable, 'cells540k.qb', 'cells5m.qb']) {
    if (await openInFrame(page, viewer(name, '&stub=1'), viewerShown) === 'timeout') throw new Error(`${name} was not shown`);
    await page.evaluate(() => window.probe.reset());
    const printed = await within(120, page.evaluate(printFrame));
    if (printed === 'timeout') {
      console.log(`| the print of ${name} | | over 120 s | | | not done in 120 s |`);
      return;
    }
    console.log(`| the print of ${name} | ${await figures(page)} | ${seconds(printed.time)} | ${printed.result} |`);
  }
  await page.close();
}

// Whatever `run` resolves to, or 'timeout' after `seconds`.
function within(seconds, run) {
  let timer;
  return Promise.race([run, new Promise((resolve) => { timer = setTimeout(() => resolve('timeout'), seconds * 1000); })])
    .finally(() => clearTimeout(timer));
}

// The page that shows the table named in its address (?table=NAME, of
// /tables/) in the element, and says when it is done.
const ELEMENT_PAGE = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>element</title><script src="/site/quorjet-table.js"></script></head>
<body><quorjet-table id="table"></quorjet-table><script>
window.benchElementResult = null;
const element = document.getElementById('table');
element.addEventListener('load', () => { window.benchElementResult = 'shown'; });
element.addEventListener('error', () => { window.benchElementResult = element.shadowRoot.textContent.slice(0, 60); });
element.setAttribute('src', '/tables/' + new URLSearchParams(location.search).get('table') + '.js');
</script></body></html>
`;

async function main() {
  const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-viewer-bench-'));
  const shapes = tiny || longTasksOnly ? SHAPES.slice(0, tiny ? 1 : 3) : SHAPES;
  for (const [, name, make] of shapes) fs.writeFileSync(path.join(made, name), make());
  for (const [name, make] of LONG_TASK_TABLES) fs.writeFileSync(path.join(made, name), make());
  fs.writeFileSync(path.join(made, 'element.html'), ELEMENT_PAGE);
  fs.writeFileSync(path.join(made, 'probe.html'), PROBE_PAGE);
  // The table file the page converts: about 200 MB (36 million cells).
  const picked = tiny ? 'cells540k.qb' : 'cells36m.qb';
  const folder = convertTables(quorjet, [...shapes.map(([, name]) => name), ...LONG_TASK_TABLES.map(([name]) => name)]
    .map((name) => path.join(made, name)));
  const haveSite = fs.existsSync(path.join(site, 'quorjet_wasm.js'));
  const server = await serve({
    ...VIEWER_ROOTS, '/tables/': folder, '/made/': made, '/bench/': made, '/site/': path.resolve(site),
  });
  const root = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch(engine);
  try {
    if (!longTasksOnly) await measureViewer(browser, root, shapes, folder, made, picked, haveSite);
    await measureLongTasks(browser, root, haveSite);
  } finally {
    await browser.close();
    server.close();
    for (const f of [made, folder]) fs.rmSync(f, { recursive: true, force: true });
  }
}

// The first screens, the scrolling, the changes of the view and the
// conversion on the page.
async function measureViewer(browser, root, shapes, folder, made, picked, haveSite) {
  console.log('| table | script | first screen | scrolling: median frame | p95 | longest | peak memory |');
  console.log('|---|---|---|---|---|---|---|');
  for (const [shape, name] of shapes) {
    const size = fs.statSync(path.join(folder, `${name}.js`)).size;
    const times = [];
    const peaks = [];
    const frames = [];
    for (let i = 0; i <= loads; i++) {
      const page = await browser.newPage({ width: 1280, height: 800 });
      const memory = memorySampler();
      await page.goto(`${root}/viewer/index.html?table=../tables/${name}.js&stub=1`);
      const time = await firstScreen(page);
      if (time === null) throw new Error(`${name}: ${await page.evaluate(() => document.getElementById('message').textContent)}`);
      // The first load warms the browser's caches up.
      if (i > 0 || loads === 1) {
        times.push(time);
        frames.push(...await scrollFrames(page, FRAMES));
      }
      peaks.push(memory.stop());
      await page.close();
    }
    console.log(`| ${shape} | ${(size / 1e6).toFixed(0)} MB | ${median(times).toFixed(0)} ms | ${median(frames).toFixed(1)} ms `
      + `| ${percentile(frames, 0.95).toFixed(1)} ms | ${Math.max(...frames).toFixed(1)} ms | ${Math.max(...peaks).toFixed(0)} MiB |`);
  }
  await timeChanges(browser, root, ...(tiny ? ['cells540k.qb', '540,000'] : ['cells5m.qb', '5.4 million']));
  if (haveSite) {
    const size = fs.statSync(path.join(made, picked)).size;
    const page = await browser.newPage({ width: 1280, height: 800 });
    await page.goto(`${root}/site/index.html`);
    const memory = memorySampler();
    const { longest, shown } = await convertFrames(page, path.join(made, picked));
    console.log('');
    console.log('| converting on the page | longest frame | to the table shown | peak memory |');
    console.log('|---|---|---|---|');
    console.log(`| ${picked}, ${(size / 1e6).toFixed(0)} MB | ${longest.toFixed(0)} ms | ${(shown / 1000).toFixed(1)} s `
      + `| ${memory.stop().toFixed(0)} MiB |`);
    await page.close();
  } else {
    console.log(`\n(no web site in ${site}: the conversion on the page was not measured)`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
