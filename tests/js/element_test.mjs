// The <quorjet-table> element of the web build in a browser (chromium,
// firefox or webkit): several on one page, each drawn in its shadow root
// as the table file says, the page's styles and the element's apart, the
// script's declarations run sandboxed, the view following its attributes
// (those of the viewer's address: layout, values ticked, sort, chart), the
// width the page's, long row headings capped and in sight as the viewer
// draws them; and the site's example page.
// Usage: node element_test.mjs <built quorjet> <web site folder> <engine> [<screenshot to save>]

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, newPage, waitFor } from './browser.js';
import { convertTables, exampleTables } from './convert.js';
import { readTable } from './qb.js';
import { serve } from './server.js';
import { cellText as rounded } from '../../viewer/model/numbers.js';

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
// 300,000 cells, and a DATA item of 50 MB.
const list = (count, name) => Array.from({ length: count }, (_, k) => `"${name}${k + 1}"`).join(',');
fs.writeFileSync(path.join(made, 'many.qb'), Buffer.from(['STUB="x","y";', 'HEADING="z";', `VALUES("x")=${list(60, 'x')};`,
  `VALUES("y")=${list(50, 'y')};`, `VALUES("z")=${list(100, 'z')};`, 'DATA=',
  ...Array.from({ length: 3000 }, (_, r) => Array.from({ length: 100 }, (_, c) => 100 * r + c).join(' ')), ';', ''].join('\r\n'), 'latin1'));
fs.writeFileSync(path.join(made, 'huge.qb'), Buffer.from(['STUB="item";', 'HEADING="kind";', 'VALUES("item")="only";',
  'VALUES("kind")="text","number";', 'DATA=', `"${'abcdefghij'.repeat(5e6)}" 1;`, ''].join('\r\n'), 'latin1'));
// Four row variables of long labels by 30 years.
const LABOUR = fileURLToPath(new URL('fixtures/labour.qb', import.meta.url));
const folder = convertTables(quorjet, [
  ...tables,
  ...['reach.qb', 'many.qb', 'huge.qb'].map((name) => path.join(made, name)),
  LABOUR,
]);
const pages = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-element-pages-'));

let browser;
let server;
let origin;
before(async () => {
  browser = await launch(engine);
  // The element's script without its sandbox beside it.
  fs.mkdirSync(path.join(pages, 'alone'));
  fs.copyFileSync(path.join(site, 'quorjet-table.js'), path.join(pages, 'alone', 'quorjet-table.js'));
  // The element's script and its sandbox without the charting library.
  fs.mkdirSync(path.join(pages, 'no-chart'));
  for (const file of ['quorjet-table.js', 'sandbox.html']) fs.copyFileSync(path.join(site, file), path.join(pages, 'no-chart', file));
  server = await serve({ '/site/': path.resolve(site), '/tables/': folder, '/pages/': pages });
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  await browser?.close();
  server?.close();
  for (const f of [folder, made, pages]) fs.rmSync(f, { recursive: true, force: true });
});

// Opens a page of the page's own `style` and `body`, with the element's
// script (an ES module where its name says so) after the page's own
// scripts `before`, and waits until every element has drawn its table or a
// message.
let pageCount = 0;
async function openPage(page, body, style = '', script = '/site/quorjet-table.js', before = '') {
  const name = `page-${++pageCount}.html`;
  const type = script.endsWith('.module.js') ? ' type="module"' : '';
  fs.writeFileSync(path.join(pages, name), `<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>A page</title>
${before}<script src="${script}"${type}></script><style>${style}</style></head><body>${body}</body></html>\n`);
  await page.goto(`${origin}/pages/${name}`);
  await drawn(page);
}

function drawn(page) {
  return waitFor(page, () => [...document.querySelectorAll('quorjet-table')]
    .every((e) => e.shadowRoot && e.shadowRoot.querySelector('.caption, [role="alert"]') !== null));
}

// What each element shows: its title, its headings' rows and its cells.
function shown(page) {
  return page.evaluate(() => [...document.querySelectorAll('quorjet-table')].map((e) => {
    const root = e.shadowRoot;
    return {
      title: root.querySelector('.title')?.textContent ?? null,
      alert: root.querySelector('[role="alert"]')?.textContent ?? null,
      fixed: root.querySelector('.fixed')?.textContent ?? '',
      status: [...root.querySelectorAll('.status')].map((p) => p.textContent),
      head: [...root.querySelectorAll('thead tr')].map((tr) => [...tr.querySelectorAll('th')].map((th) => th.firstChild.textContent.trim())),
      rowHeadings: [...root.querySelectorAll('tbody th')].map((th) => th.textContent),
      cells: [...root.querySelectorAll('tbody td.number')].map((td) => td.textContent),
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
    // A variable of one value heads nothing: the caption names it.
    const names = [...table.stub, ...table.heading];
    const stubCount = stub === null ? names.length - 1 : Number(stub);
    const valuesOf = (v) => table.statements.find((s) => s.keyword === 'VALUES' && s.argument === v).items;
    const heads = (v) => valuesOf(v).length > 1;
    assert.equal(got.fixed, names.filter((v) => !heads(v)).map((v) => `${v}: ${valuesOf(v)[0]}`).join(' · '), name);
    const columns = names.slice(stubCount).filter(heads);
    if (columns.length > 0) {
      const last = columns.at(-1);
      const lastRow = got.head[columns.length - 1];
      assert.deepEqual(lastRow.slice(1, 1 + valuesOf(last).length), valuesOf(last), name);
      assert.equal(lastRow[0], last);
    } else {
      assert.deepEqual(got.head.at(-1), names.slice(0, stubCount).filter(heads), name);
    }
  });
});

test('the page\'s styles and the element\'s do not meet; the page decides the width', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<table><tr><td id="own">page</td></tr></table>'
    + '<div style="width: 300px"><quorjet-table src="/tables/population.qb.js" stub="0"></quorjet-table></div>',
  'td { color: rgb(255, 0, 0); font-family: monospace; } .title, .viewport { display: none; }');
  const styles = await page.evaluate(() => {
    const element = document.querySelector('quorjet-table');
    const td = element.shadowRoot.querySelector('td.number');
    const box = element.shadowRoot.querySelector('.viewport');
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

// A page's own script that defines what module loaders define, each
// counting its uses: the element's scripts must neither take them for
// their own nor touch them.
const LOADER_GLOBALS = `var module = { exports: {} };
var exports = module.exports;
var loaderUses = [];
function require(name) { loaderUses.push('require ' + name); throw new Error('no ' + name); }
function define() { loaderUses.push('define'); }
define.amd = {};
`;

test('the element, as a plain script and as a module, draws its table and chart beside a page\'s globals module, exports, require and define', async (t) => {
  fs.writeFileSync(path.join(pages, 'loader-globals.js'), LOADER_GLOBALS);
  for (const script of ['/site/quorjet-table.js', '/site/quorjet-table.module.js']) {
    const page = await newPage(browser, t);
    await openPage(page, '<quorjet-table src="/tables/road.qb.js" chart="1"></quorjet-table><quorjet-table src="/tables/ferry.qb.js"></quorjet-table>',
      '', script, '<script src="/pages/loader-globals.js"></script>');
    // The chart too: its library is a module, which no loader takes over.
    await waitFor(page, () => document.querySelector('quorjet-table').shadowRoot.querySelector('.chart-box canvas') !== null);
    const [road, ferry] = await shown(page);
    assert.equal(road.alert, null, script);
    assert.deepEqual(road.cells, cellsOf(byName('road.qb')), script);
    assert.deepEqual(ferry.cells, cellsOf(byName('ferry.qb')), script);
    assert.deepEqual(await page.evaluate(() => [loaderUses, Object.keys(module.exports), exports === module.exports]), [[], [], true], script);
  }
});

// Messages sent back and forth from the page's start until the element
// makes its sandbox's frame, which it does once it has read its script's
// bytes apart, counted; and how many had been answered when it had the
// bytes and when it made the frame.
const READING_PROBE = `<script>
window.probe = { answered: 0, read: null, framed: null };
const channel = new MessageChannel();
channel.port1.onmessage = () => {
  probe.answered++;
  if (probe.framed === null) channel.port2.postMessage(null);
};
channel.port2.postMessage(null);
const { read } = ReadableStreamDefaultReader.prototype;
ReadableStreamDefaultReader.prototype.read = async function piece() {
  const got = await read.call(this);
  // The body's end.
  if (got.done) probe.read = probe.answered;
  return got;
};
const { createElement } = Document.prototype;
Document.prototype.createElement = function made(tag, ...rest) {
  if (tag === 'iframe' && probe.framed === null) probe.framed = probe.answered;
  return createElement.call(this, tag, ...rest);
};
</script>`;

test('the element reads a long DATA list in steps, its page answering between them; an item of 50 MB is drawn cut', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<quorjet-table src="/tables/many.qb.js" pick="x:1;y:2"></quorjet-table>', '', '/site/quorjet-table.js', READING_PROBE);
  const [many] = await shown(page);
  assert.equal(many.alert, null);
  // The first of its 100 columns, as many as the box has drawn.
  assert.ok(many.cells.length > 0);
  assert.deepEqual(many.cells, Array.from({ length: many.cells.length }, (_, c) => String(100 + c)));
  const { read, framed } = await page.evaluate(() => window.probe);
  // 300,000 items: the closing part, then five steps of 65,536 items, each
  // letting the messages through (WebKit may take two between them).
  assert.ok(read !== null && framed - read >= 3, `${framed - read} messages answered while the element read its script`);
  await openPage(page, '<quorjet-table src="/tables/huge.qb.js"></quorjet-table>');
  const [huge] = await shown(page);
  assert.deepEqual([huge.alert, huge.cells], [null, [`${'abcdefghij'.repeat(100).slice(0, 999)}…`, '1']]);
});

test('an element whose sandbox is missing says so', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<quorjet-table src="/tables/road.qb.js"></quorjet-table>', '', '/pages/alone/quorjet-table.js');
  const [alone] = await shown(page);
  assert.match(alone.alert, /^road\.qb\.js: The sandbox frame \(http:.*\/pages\/alone\/sandbox\.html\) did not answer/);
});

// population.qb: age group (CODES A1-A3) by sex (CODES 1, 2) by year,
// its cells as written (DECIMALS=1).
const POPULATION = {
  '0-14': { men: ['412.5', '410.1'], women: ['398.0', '..'] },
  '15-64': { men: ['1530.2', '1527.7'], women: ['1498.6', '1501.3'] },
  '65+': { men: ['301.4', '309.9'], women: ['377.0', '384.2'] },
};

// Each case: the view attributes, then what the element shows: the
// caption's cut variables, the heading rows, the row headings, the cells,
// messages.
const VIEW_CASES = [
  ['rows="year" columns="age group,sex"', {
    fixed: '',
    head: [['age group', '0-14', '15-64', '65+'], ['sex', 'men', 'women', 'men', 'women', 'men', 'women'], ['year']],
    rowHeadings: ['2024', '2025'],
    cells: [0, 1].flatMap((y) => Object.values(POPULATION).flatMap((bySex) => [bySex.men[y], bySex.women[y]])),
    status: [],
  }],
  // Sorted by 2025, descending: the symbol last.
  ['rows="age group,sex" columns="year" pick="age group:A1,A3; sex:2" sort="2:desc"', {
    fixed: 'sex: women',
    head: [['year', '2024', '2025'], ['age group']],
    rowHeadings: ['65+', '0-14'],
    cells: [...POPULATION['65+'].women, ...POPULATION['0-14'].women],
    status: [],
  }],
  // What the table has not is named and left out.
  ['stub="0" pick="year:2,2026&a+b"', {
    fixed: 'year: 2025',
    head: [['age group', '0-14', '15-64', '65+'], ['sex', 'men', 'women', 'men', 'women', 'men', 'women']],
    rowHeadings: [],
    cells: Object.values(POPULATION).flatMap((bySex) => [bySex.men[1], bySex.women[1]]),
    status: ['The element names what this table does not have, left out: year: 2026&a+b (no such value).'],
  }],
  ['rows="sex" columns="region,year" pick="sex:"', {
    fixed: '',
    head: [],
    rowHeadings: [],
    cells: [],
    status: ['The element names what this table does not have, left out: region (no such variable).', 'Nothing to show: no value of sex is ticked.'],
  }],
];

test('the view attributes, as in the viewer\'s address: layout, values ticked, sort, cut variables in the caption', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, VIEW_CASES.map(([attributes]) => `<quorjet-table src="/tables/population.qb.js" ${attributes}></quorjet-table>`).join('\n'));
  const drawnTables = await shown(page);
  VIEW_CASES.forEach(([attributes, expected], k) => {
    const { fixed, head, rowHeadings, cells, status } = drawnTables[k];
    assert.deepEqual({ fixed, head, rowHeadings, cells, status }, expected, attributes);
  });
});

test('the chart of the view, drawn by the library beside the element\'s script, as wide as the element', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<div style="width: 500px"><quorjet-table src="/tables/population.qb.js" rows="sex" columns="year" pick="age group:A2" chart="1">'
    + '</quorjet-table></div><quorjet-table src="/tables/road.qb.js" chart="1"></quorjet-table>');
  await waitFor(page, () => [...document.querySelectorAll('quorjet-table')].every((e) => e.shadowRoot.querySelector('.chart-box canvas')));
  const charts = await page.evaluate(async () => {
    const echarts = await import('/site/vendor/echarts/echarts.esm.min.js');
    return [...document.querySelectorAll('quorjet-table')].map((e) => {
      const box = e.shadowRoot.querySelector('.chart-box');
      const option = echarts.getInstanceByDom(box).getOption();
      return {
        kind: option.series[0].type,
        series: option.series.map((s) => `${s.name}:${s.data.join(',')}`),
        x: option.xAxis[0].data.join(','),
        width: Math.round(box.getBoundingClientRect().width),
        role: box.getAttribute('role'),
      };
    });
  });
  assert.deepEqual(charts[0], { kind: 'line', series: ['men:1530.2,1527.7', 'women:1498.6,1501.3'], x: '2024,2025', width: 500, role: 'application' });
  assert.equal(charts[1].kind, 'bar');
  // Without the library beside it, the element says so and keeps its table.
  const alone = await newPage(browser, t);
  await openPage(alone, '<quorjet-table src="/tables/road.qb.js" chart="1"></quorjet-table>', '', '/pages/no-chart/quorjet-table.js');
  await waitFor(alone, () => /library is not beside/.test(document.querySelector('quorjet-table').shadowRoot.querySelector('figcaption')?.textContent ?? ''));
  assert.deepEqual((await shown(alone))[0].cells, cellsOf(byName('road.qb')));
});

test('the view follows its attributes as they change, and a new src opens another table', async (t) => {
  const page = await newPage(browser, t);
  await openPage(page, '<quorjet-table src="/tables/road.qb.js" stub="1"></quorjet-table>');
  const set = (name, value) => page.evaluate(([n, v]) => document.querySelector('quorjet-table').setAttribute(n, v), [name, value]);
  const rows = async () => (await shown(page))[0].rowHeadings.join(',');
  assert.equal(await rows(), 'North,South');
  await set('stub', '2');
  assert.equal(await rows(), 'North,men,women,South,men,women');
  await set('sort', '1:desc');
  assert.equal(await rows(), 'South,women,South,men,North,women,North,men');
  await set('pick', 'region:01');
  assert.deepEqual([await rows(), (await shown(page))[0].fixed], ['women,men', 'region: North']);
  await page.evaluate(() => ['stub', 'sort', 'pick'].forEach((name) => document.querySelector('quorjet-table').removeAttribute(name)));
  assert.equal(await rows(), 'North,South');
  await set('src', '/tables/ferry.qb.js');
  await waitFor(page, () => document.querySelector('quorjet-table').shadowRoot.querySelector('.title')?.textContent.includes('ferry')
    || document.querySelector('quorjet-table').shadowRoot.querySelector('td.number')?.textContent === '1200');
  assert.deepEqual((await shown(page))[0].cells, cellsOf(byName('ferry.qb')));
});

test('960 pixels wide with long row labels: the headings capped and in sight, the first number beside them, one Tab stop', async (t) => {
  const page = await newPage(browser, t, { width: 1280, height: 800 });
  await openPage(page, '<button id="before">before</button><div style="width: 960px"><quorjet-table src="/tables/labour.qb.js"></quorjet-table></div>'
    + '<button id="after">after</button>');
  const places = () => page.evaluate(() => {
    const root = document.querySelector('quorjet-table').shadowRoot;
    const corners = (e) => {
      const { left, top, right, bottom } = e.getBoundingClientRect();
      return [left, top, right, bottom].map(Math.round);
    };
    return {
      box: corners(root.querySelector('.viewport')),
      number: corners(root.querySelector('td.number')),
      headings: [...root.querySelectorAll('tbody tr:first-child th')].map(corners),
      tabStops: [...root.querySelectorAll('[tabindex]')].filter((e) => e.tabIndex >= 0).length,
    };
  });
  const start = await places();
  const [left, top, right, bottom] = start.box;
  assert.ok(start.number[0] >= left && start.number[2] <= right && start.number[3] <= Math.min(bottom, 800), JSON.stringify(start));
  // Four headings of some 60 letters each, in about 40 % of the element.
  const headingsWidth = start.headings.at(-1)[2] - start.headings[0][0];
  assert.ok(headingsWidth <= 0.5 * 960, JSON.stringify(start));
  assert.equal(start.tabStops, 1);
  // Narrowed, the headings give up room; widened again, they take it back.
  const headingsAt = async (width) => {
    await page.evaluate((w) => { document.querySelector('div').style.width = `${w}px`; }, width);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const { headings, number, box } = await places();
    assert.ok(number[2] <= box[2], `${width}: ${JSON.stringify({ number, box })}`);
    return headings.at(-1)[2] - headings[0][0];
  };
  const narrow = await headingsAt(400);
  assert.ok(narrow < headingsWidth, `${narrow} at 400 px, ${headingsWidth} at 960 px`);
  assert.equal(await headingsAt(960), headingsWidth);
  // Scrolled to the far right and down, the row headings stay at the left.
  await page.evaluate(() => {
    const box = document.querySelector('quorjet-table').shadowRoot.querySelector('.viewport');
    box.scrollLeft = box.scrollWidth;
    box.scrollTop = box.scrollHeight / 2;
  });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const far = await places();
  assert.ok(Math.abs(far.headings[0][0] - far.box[0]) < 3, JSON.stringify(far));
  // By keyboard: Tab from the page's button into the table, arrows within
  // it, Tab out to the next button.
  await page.evaluate(() => document.getElementById('before').focus());
  await page.press('Tab');
  const focused = () => page.evaluate(() => {
    const inner = document.activeElement?.shadowRoot?.activeElement ?? document.activeElement;
    return `${inner.tagName}:${inner.parentElement?.getAttribute('aria-rowindex') ?? ''}/${inner.getAttribute('aria-colindex') ?? inner.id}`;
  });
  const first = await focused();
  assert.match(first, /^TD:\d+\/\d+$/);
  await page.press('Control+End');
  assert.equal(await focused(), 'TD:56/34');
  await page.press('Tab');
  assert.equal(await focused(), 'BUTTON:/after');
});

test('the site\'s example page shows its tables in their views, a chart among them', async (t) => {
  const page = await newPage(browser, t, { width: 1000, height: 900 });
  await page.goto(`${origin}/site/element-example.html`);
  await drawn(page);
  const drawnTables = await shown(page);
  assert.equal(drawnTables.length, 3);
  for (const table of drawnTables) {
    assert.equal(table.alert, null);
    assert.ok(table.cells.length > 0);
  }
  assert.equal(drawnTables[1].fixed, 'direction: arriving');
  // A heading's note mark, followed by Enter, leads to its note in the
  // element and leaves the page's address alone.
  assert.deepEqual(await page.evaluate(() => {
    const root = document.querySelector('quorjet-table').shadowRoot;
    const heading = root.querySelector('thead th.variable');
    heading.focus();
    heading.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    return [location.hash, root.getElementById(heading.querySelector('a.mark').hash.slice(1))?.textContent];
  }), ['', 'year: 2025: first estimate']);
  await waitFor(page, () => document.querySelector('quorjet-table[chart]').shadowRoot.querySelector('.chart-box canvas') !== null);
  if (screenshot) await page.screenshot(screenshot);
});
