// The sandbox that runs a table's declarations, in the web build's site in
// a browser (chromium, firefox or webkit), against another site on an
// origin of its own: a page of that site that frames the viewer and puts
// a page of its own in the sandbox frame's place learns nothing and forges
// nothing.
// Usage: node sandbox_test.js <built quorjet> <web site folder> <engine>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { launch, newPage, waitFor } = require('./browser.js');
const { convertTables } = require('./convert.js');
const { serve } = require('./server.js');

const [quorjet, site, engine = 'chromium'] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, 'sandbox.html'))) {
  console.error(`${path.resolve(site || '', 'sandbox.html')} is missing: build it with cmake --workflow --preset web`);
  process.exit(1);
}

const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-sandbox-'));
const pages = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-sandbox-pages-'));
const SECRET_TITLE = 'Salaries of the board, not yet published';
// A table not yet published, whose script keeps the viewer's sandbox
// frame busy until another page has had time to take its place.
fs.writeFileSync(path.join(made, 'secret.qb'),
  `TITLE="${SECRET_TITLE}";\r\nSTUB="a";\r\nVALUES("a")="x","y";\r\nNOTE="";for(;;){}//";\r\nDATA=\r\n1 2;\r\n`);
let folder;

let browser;
let server;
let other;
let origin;
let otherOrigin;
// The paths that the other site was asked for.
const askedOfOther = [];
before(async () => {
  browser = await launch(engine);
  server = await serve({ '/site/': path.resolve(site), '/pages/': pages, '/tables/': made });
  other = await serve({ '/': path.join(__dirname, 'probe') }, askedOfOther);
  origin = `http://127.0.0.1:${server.address().port}`;
  otherOrigin = `http://localhost:${other.address().port}`;
  folder = convertTables(quorjet, [path.join(made, 'secret.qb')]);
  for (const name of fs.readdirSync(folder)) fs.copyFileSync(path.join(folder, name), path.join(made, name));
});
after(async () => {
  await browser?.close();
  server?.close();
  other?.close();
  for (const f of [folder, made, pages]) if (f) fs.rmSync(f, { recursive: true, force: true });
});

const viewerOf = (table) => `${origin}/site/index.html?table=../tables/${table}`;

// A page of the site's own, `name`, holding `body`.
function writePage(name, body) {
  fs.writeFileSync(path.join(pages, name), `<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>A page</title>
</head><body>${body}</body></html>\n`);
  return `${origin}/pages/${name}`;
}

// Waits until the site of `list` has been asked for `pathname`.
async function askedFor(list, pathname) {
  const end = Date.now() + 20000;
  while (!list.includes(pathname)) {
    if (Date.now() > end) throw new Error(`${pathname} was not asked for`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

test('a page of another site that frames the viewer and takes the sandbox frame\'s place learns nothing', async (t) => {
  const page = await newPage(browser, t);
  await page.goto(`${otherOrigin}/frame-viewer.html?target=${encodeURIComponent(viewerOf('secret.qb.js'))}`);
  await waitFor(page, () => window.taken);
  await askedFor(askedOfOther, '/impostor.html');
  // The viewer has done with its sandbox frame, whatever it shows.
  await waitFor(page, () => document.querySelector('iframe').contentWindow.length === 0);
  assert.deepEqual(askedOfOther.filter((p) => p === '/got'), []);
});

// The declarations `text` run by the page's own sandbox client, with the
// frame taken over by the other site's impostor `when`: never, as soon as
// the frame is in the page, or once it has said it is ready. Resolves with
// the title declared or the error's message.
function runTakenOver(page, text, when) {
  return page.evaluate(async ({ script, moment, impostor }) => {
    const take = (frame) => { frame.contentWindow.location.href = impostor; };
    const observer = new MutationObserver((changes) => {
      for (const frame of changes.flatMap((change) => [...change.addedNodes]).filter((node) => node.tagName === 'IFRAME')) {
        if (moment === 'made') take(frame);
        if (moment === 'ready') {
          addEventListener('message', (event) => {
            if (event.source === frame.contentWindow && event.data?.ready) take(frame);
          }, { capture: true });
        }
      }
    });
    observer.observe(document.body, { childList: true });
    try {
      const declared = await runInSandbox(script, new AbortController().signal, '/site/sandbox.html');
      return `declared ${declared.globals.TITLE}`;
    } catch (error) {
      return `failed: ${error.message}`;
    } finally {
      observer.disconnect();
    }
  }, { script: text, moment: when, impostor: `${otherOrigin}/impostor.html` });
}

test('the sandbox frame taken over at any moment gets no text and gives no declarations', async (t) => {
  const page = await newPage(browser, t);
  await page.goto(writePage('client.html', '<script src="/site/sandbox-client.js"></script>'));
  const text = `TITLE=${JSON.stringify(SECRET_TITLE)};`;
  const cases = [
    ['never', new RegExp(`^declared ${SECRET_TITLE}$`)],
    ['made', /^failed: The sandbox frame \(http:\S+\/site\/sandbox\.html\) did not answer/],
    // The frame, going, may still answer: with the declarations, or with
    // the Worker it lost (WebKit).
    ['ready', new RegExp(`^(failed: The sandbox frame was navigated away by another page|failed: The script stops with an error \\(the script failed\\)|declared ${SECRET_TITLE}$)`)],
  ];
  for (const [when, expected] of cases) {
    const result = await runTakenOver(page, text, when);
    assert.match(result, expected, when);
    assert.doesNotMatch(result, /FORGED/, when);
  }
  assert.ok(askedOfOther.includes('/impostor.html'));
  assert.deepEqual(askedOfOther.filter((p) => p === '/got'), []);
});
