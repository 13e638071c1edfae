// Measures the viewer on a table of 250,000 cells in headless Chromium, in
// four layouts: the time from opening the page to its first screen with the
// table (the frame after the table is drawn), and the time to redraw the
// table after a scroll to a random place.
//   node bench/viewer.js [--tiny] [<built quorjet>]
// (default build/release/quorjet; --tiny: one load and a few redraws, to
// check that the benchmark works). Prints a Markdown table: medians of the
// loads (5 after a warm-up), median and slowest of 100 redraws.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');

const { launch } = require('../tests/js/browser.js');
const { convertTables } = require('../tests/js/convert.js');
const { largeTable } = require('../tests/js/large.js');
const { serve } = require('../tests/js/server.js');

const args = process.argv.slice(2);
const tiny = args.includes('--tiny');
const quorjet = args.find((a) => a !== '--tiny') || path.join(__dirname, '../build/release/quorjet');
const loads = tiny ? 1 : 5;
const redraws = tiny ? 5 : 100;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The time in ms from the start of the page's navigation to the frame after
// the table was drawn.
function firstScreen(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const check = () => {
      if (!performance.getEntriesByName('table-drawn').length) return setTimeout(check, 2);
      return requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
    };
    check();
  }));
}

// Times in ms of redrawing after scrolls to random places, the same from
// run to run: the page's own drawing of the window in sight, with the
// layout it forces, which must fit well inside a frame (16.7 ms at 60 Hz).
function redrawTimes(page, count) {
  return page.evaluate((n) => new Promise((resolve) => {
    const { view } = shown;
    const viewport = view.element;
    const times = [];
    let seed = 1;
    const random = () => {
      seed = (seed * 16807) % 2147483647;
      return seed / 2147483647;
    };
    const step = () => {
      if (times.length === n) return resolve(times);
      viewport.scrollTop = random() * (viewport.scrollHeight - viewport.clientHeight);
      viewport.scrollLeft = random() * (viewport.scrollWidth - viewport.clientWidth);
      const start = performance.now();
      view.draw();
      times.push(performance.now() - start);
      return requestAnimationFrame(() => step());
    };
    step();
  }), count);
}

async function main() {
  const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-viewer-bench-'));
  fs.writeFileSync(path.join(made, 'large.qb'), largeTable());
  const folder = convertTables(quorjet, [path.join(made, 'large.qb')]);
  const server = await serve({ '/viewer/': path.resolve(__dirname, '../viewer'), '/tables/': folder });
  const browser = await launch('chromium');
  try {
    console.log('| layout (rows × columns) | first screen | redraw, median | redraw, slowest |');
    console.log('|---|---|---|---|');
    const layouts = [[3, '250,000 × 1'], [2, '10 × 25,000'], [1, '2 × 125,000'], [0, '1 × 250,000']];
    for (const [stub, shape] of layouts) {
      const url = `http://127.0.0.1:${server.address().port}/viewer/index.html?table=../tables/large.qb.js&stub=${stub}`;
      const times = [];
      let page;
      for (let i = 0; i <= loads; i++) {
        await page?.close();
        page = await browser.newPage({ width: 1280, height: 800 });
        await page.goto(url);
        const time = await firstScreen(page);
        // The first load warms the browser's caches up.
        if (i > 0 || loads === 1) times.push(time);
      }
      const redraw = await redrawTimes(page, redraws);
      await page.close();
      console.log(`| stub=${stub}: ${shape} | ${median(times).toFixed(0)} ms | ${median(redraw).toFixed(1)} ms | `
        + `${Math.max(...redraw).toFixed(1)} ms |`);
    }
  } finally {
    await browser.close();
    server.close();
    for (const f of [made, folder]) fs.rmSync(f, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
