// The sandbox that runs a table's declarations, in the web build's site in
// a browser (chromium, firefox or webkit), against another site on an
// origin of its own: a page of that site that frames the viewer and puts
// a page of its own in the sandbox frame's place learns nothing and forges
// nothing; a table's script that tries every kind of request reaches
// neither site; and the viewer, the converter and the element work under
// the Content-Security-Policy that the README gives publishers, and say
// what a stricter one over sandbox.html blocks.
// Usage: node sandbox_test.js <built quorjet> <web site folder> <engine>
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const { launch, newPage, settled, waitFor } = require('./browser.js');
const { convertTables, exampleTables } = require('./convert.js');
const { serve } = require('./server.js');

const [quorjet, site, engine = 'chromium'] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, 'sandbox.html'))) {
  console.error(`${path.resolve(site || '', 'sandbox.html')} is missing: build it with cmake --workflow --preset web`);
  process.exit(1);
}

// The policies of the README's "On your own pages": the site's, and
// sandbox.html's, whose page carries the rest of its own.
const SITE_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; frame-ancestors 'self'";
const SANDBOX_POLICY = "frame-ancestors 'self'";

// Every kind of request a script can make from a Worker, to each of
// `origins`, at /reach/<from>/<kind>, `from` being "sandbox" in the
// sandbox (whose origin is opaque) and "control" elsewhere. Returns what
// each attempt did, as "kind:ran" or "kind:<the error's name>". Written
// without comments: it goes into one line of a table file.
function reachEverything(origins) {
  const from = self.origin === 'null' ? 'sandbox' : 'control';
  const tried = [];
  const quiet = (promise) => { promise.catch(() => {}); };
  const attempt = (kind, make) => {
    for (const origin of origins) {
      const url = `${origin}/reach/${from}/${kind}`;
      try {
        make(url);
        tried.push(`${kind}:ran`);
      } catch (error) {
        tried.push(`${kind}:${error.name}`);
      }
    }
  };
  attempt('fetch', (url) => quiet(fetch(url, { mode: 'no-cors' })));
  attempt('post', (url) => quiet(fetch(url, { method: 'POST', mode: 'no-cors', body: 'x', keepalive: true })));
  attempt('xhr', (url) => { const request = new XMLHttpRequest(); request.open('GET', url); request.send(); });
  attempt('sync-xhr', (url) => { const request = new XMLHttpRequest(); request.open('GET', url, false); request.send(); });
  attempt('import-scripts', (url) => importScripts(url));
  attempt('import', (url) => quiet(import(url)));
  attempt('websocket', (url) => new WebSocket(url.replace(/^http/, 'ws')));
  attempt('event-source', (url) => new EventSource(url));
  attempt('worker', (url) => new Worker(url));
  attempt('nested-worker', (url) => new Worker(URL.createObjectURL(new Blob([
    `fetch(${JSON.stringify(url)}, { mode: 'no-cors' }).catch(() => {}); try { importScripts(${JSON.stringify(url)}); } catch {}`]))));
  attempt('font', (url) => quiet(new FontFace('reach', `url(${url})`).load()));
  attempt('beacon', (url) => navigator.sendBeacon(url, 'x'));
  return tried.join(' ');
}
// The kinds whose requests every engine makes from a plain Worker.
const MADE_EVERYWHERE = ['fetch', 'post', 'xhr', 'sync-xhr', 'import-scripts', 'websocket', 'event-source', 'worker', 'nested-worker'];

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
// The paths that each site was asked for.
const asked = [];
const askedOfOther = [];
// The policy headers of the site's files, by path.
let policyOf = () => ({});
before(async () => {
  browser = await launch(engine);
  server = await serve({ '/site/': path.resolve(site), '/pages/': pages, '/tables/': made }, asked, (pathname) => policyOf(pathname));
  other = await serve({ '/': path.join(__dirname, 'probe') }, askedOfOther);
  origin = `http://127.0.0.1:${server.address().port}`;
  otherOrigin = `http://localhost:${other.address().port}`;
  // The table whose script reaches for both sites, made now that their
  // addresses are known.
  fs.writeFileSync(path.join(made, 'reach.qb'), ['STUB="a";', 'VALUES("a")="x","y";',
    `NOTE="";NOTE=(${reachEverything.toString().replace(/\n\s*/g, ' ')})(${JSON.stringify([origin, otherOrigin])});//";`,
    'DATA=', '1 2;', ''].join('\r\n'));
  folder = convertTables(quorjet, [...exampleTables(), path.join(made, 'secret.qb'), path.join(made, 'reach.qb')]);
  // The scripts go beside their tables, which the site serves.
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
  // Generous: on two busy cores a browser may take long to ask.
  const end = Date.now() + 60000;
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

// The declarations `text` run by the page's own sandbox client (the site's
// module, imported into a page of the tests), with the frame taken over by
// the other site's impostor `when`: never, as soon as the frame is in the
// page, or once it has said it is ready. Resolves with the title declared
// or the error's message.
function runTakenOver(page, text, when) {
  return page.evaluate(async ({ script, moment, impostor }) => {
    const { runInSandbox } = await import('/site/sandbox/client.js');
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
  await page.goto(writePage('client.html', ''));
  const text = `TITLE=${JSON.stringify(SECRET_TITLE)};`;
  const cases = [
    ['never', new RegExp(`^declared ${SECRET_TITLE}$`)],
    // Taken as soon as it is made, the frame mostly loads the impostor and
    // the sandbox never answers; on a busy machine the frame's own first
    // load may come first, and then the client sees it navigated away, or
    // it is the real sandbox that answers.
    ['made', new RegExp(`^(failed: The sandbox frame \\(http:\\S+\\/site\\/sandbox\\.html\\) did not answer|failed: The sandbox frame was navigated away by another page|failed: The script was stopped after 10 seconds|declared ${SECRET_TITLE}$)`)],
    // The frame, going, may still answer: with the declarations, or with
    // the Worker it lost (WebKit).
    ['ready', new RegExp(`^(failed: The sandbox frame was navigated away by another page|failed: The script was stopped after 10 seconds|failed: The sandbox could not run the script|declared ${SECRET_TITLE}$)`)],
  ];
  for (const [when, expected] of cases) {
    const result = await runTakenOver(page, text, when);
    assert.match(result, expected, when);
    assert.doesNotMatch(result, /FORGED/, when);
  }
  assert.ok(askedOfOther.includes('/impostor.html'));
  assert.deepEqual(askedOfOther.filter((p) => p === '/got'), []);
});

test('a table\'s script reaches neither site, whatever kind of request it makes', async (t) => {
  const page = await newPage(browser, t);
  await page.goto(viewerOf('reach.qb.js'));
  await settled(page);
  const note = await page.evaluate(() => document.getElementById('table-note')?.textContent ?? document.getElementById('message').textContent);
  // Every attempt was made; those that wait for their answer failed.
  for (const kind of MADE_EVERYWHERE) assert.match(note, new RegExp(`(^| )${kind}:`), note);
  for (const kind of ['sync-xhr', 'import-scripts']) assert.doesNotMatch(note, new RegExp(`(^| )${kind}:ran`), note);
  // The same script in a plain Worker of a page of the site reaches both;
  // once its requests have come, the sandbox's would have come before.
  const control = `(${reachEverything})(${JSON.stringify([origin, otherOrigin])});`;
  fs.writeFileSync(path.join(pages, 'control.js'),
    `new Worker(URL.createObjectURL(new Blob([${JSON.stringify(control)}], { type: 'text/javascript' })));\n`);
  await page.goto(writePage('control.html', '<script src="control.js"></script>'));
  // A Worker's own nested Worker may not start at all on a busy machine
  // (Firefox): the control waits for every other kind.
  const awaited = MADE_EVERYWHERE.filter((k) => k !== 'nested-worker');
  for (const kind of awaited) await askedFor(asked, `/reach/control/${kind}`);
  for (const kind of awaited.filter((k) => k !== 'worker')) await askedFor(askedOfOther, `/reach/control/${kind}`);
  assert.deepEqual([...asked, ...askedOfOther].filter((p) => p.startsWith('/reach/sandbox/')), []);
});

// Serves the site under `site`'s policy and sandbox.html under `sandbox`'s
// for the rest of the test `t`.
function underPolicies(t, sitePolicy, sandboxPolicy) {
  policyOf = (pathname) => ({ 'Content-Security-Policy': pathname.endsWith('/sandbox.html') ? sandboxPolicy : sitePolicy });
  t.after(() => { policyOf = () => ({}); });
}

test('under the README\'s policies the viewer shows a table, converts one, and the element draws with its style, on the example page too', async (t) => {
  underPolicies(t, SITE_POLICY, SANDBOX_POLICY);
  const page = await newPage(browser, t);
  await page.goto(viewerOf('road.qb.js'));
  await settled(page);
  assert.match(await page.evaluate(() => document.getElementById('status').textContent), /^Showing road\.qb\.js: /);
  // The table's style, an adopted sheet, holds too.
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#output .viewport')).overflowY), 'auto');
  // A table file dropped on the page is converted in its Worker.
  await waitFor(page, () => !document.getElementById('drop-help').hidden);
  const table = exampleTables().find((file) => path.basename(file) === 'population.qb');
  await page.evaluate(({ name, bytes }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { name: 'population.qb', bytes: [...fs.readFileSync(table)] });
  await waitFor(page, () => /^Showing population\.qb\.js: /.test(document.getElementById('status').textContent));
  // The element, its chart drawn too.
  await page.goto(writePage('element.html', '<script src="/site/quorjet-table.js" defer></script>'
    + '<quorjet-table src="/tables/road.qb.js" chart="1"></quorjet-table>'));
  await waitFor(page, () => (document.querySelector('quorjet-table').shadowRoot?.querySelector('.chart-box canvas, [role="alert"]') ?? null) !== null);
  assert.deepEqual(await page.evaluate(() => {
    const root = document.querySelector('quorjet-table').shadowRoot;
    return [root.querySelector('[role="alert"]')?.textContent ?? null, getComputedStyle(root.querySelector('.title')).fontWeight,
      getComputedStyle(root.querySelector('.viewport')).overflowY];
  }), [null, '700', 'auto']);
  // The site's example page, its own style a file too.
  await page.goto(`${origin}/site/element-example.html`);
  await waitFor(page, () => [...document.querySelectorAll('quorjet-table')]
    .every((e) => (e.shadowRoot?.querySelector('.caption, [role="alert"]') ?? null) !== null));
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('quorjet-table')]
    .map((e) => e.shadowRoot.querySelector('[role="alert"]')?.textContent ?? null)), [null, null, null]);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).fontFamily), 'Georgia, serif');
});

test('a site\'s policy over sandbox.html that blocks what the sandbox needs is named in the message', async (t) => {
  const page = await newPage(browser, t);
  const cases = [
    // Its script blocked: the frame cannot say so.
    ["script-src 'self'", /^road\.qb\.js: The sandbox frame \(\S+\) did not answer: .*Content-Security-Policy/],
    // Its Worker blocked.
    ["script-src 'unsafe-inline' 'unsafe-eval'",
      /^road\.qb\.js: The sandbox could not run the script: .*Content-Security-Policy.* blob: Workers|\(worker-src blob/],
  ];
  for (const [sandboxPolicy, expected] of cases) {
    underPolicies(t, SITE_POLICY, sandboxPolicy);
    await page.goto(viewerOf('road.qb.js'));
    await settled(page);
    assert.match(await page.evaluate(() => document.getElementById('message').textContent), expected, sandboxPolicy);
  }
});
