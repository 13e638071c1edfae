// The browsers of the browser tests, behind one small interface, so that
// every test runs the same in each engine:
//   chromium  Debian's chromium (or QUORJET_CHROMIUM) through playwright-core
//   firefox   Debian's firefox-esr through puppeteer-core (WebDriver BiDi)
//   webkit    Debian's WebKitWebDriver and MiniBrowser through
//             selenium-webdriver, on the display that xvfb-run gives
// None of the libraries downloads a browser. Each browser gets a HOME of
// its own, removed afterwards. A test whose browser or library is missing
// exits as skipped; a library that is there but does not load fails it.
//
// A page: goto(url), evaluate(fn, arg) (fn runs in the page; its promise
// is awaited), press(key) (a key pressed on the focused element, as the
// keyboard would: Tab, Enter, Space, ArrowRight, ..., with Control or
// Shift held as in "Control+End"), screenshot(path),
// errors() (the page's uncaught errors so far) and close(). The test
// server (server.js) records the uncaught errors of every page it serves;
// newPage() makes them fail the test. readGrid(), downloadOf() and
// copiedOf() read the viewer's table, and what a button saves or copies.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const { library, skip } = require('./installed.js');

function onPath(names) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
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

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The errors the page recorded (server.js puts the recorder in).
const RECORDED = () => (window.quorjetPageErrors || []).slice();

async function launchChromium(env) {
  const { chromium } = library('playwright-core');
  const executablePath = process.env.QUORJET_CHROMIUM || onPath(['chromium', 'chromium-browser'])
    || skip('chromium was not found on PATH (QUORJET_CHROMIUM may name one)');
  const browser = await chromium.launch({
    executablePath,
    env,
    // Without the network switches Chromium keeps calling home, which a
    // closed network refuses.
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
  return {
    async newPage(viewport) {
      const page = await browser.newPage({ viewport });
      return {
        raw: page,
        goto: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        press: (key) => page.keyboard.press(key),
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        printMedia: (on) => page.emulateMedia({ media: on ? 'print' : 'screen' }),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function launchFirefox(env) {
  const puppeteer = library('puppeteer-core');
  const executablePath = process.env.QUORJET_FIREFOX || onPath(['firefox-esr', 'firefox'])
    || skip('firefox-esr was not found on PATH (QUORJET_FIREFOX may name one)');
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath, headless: true, env });
  return {
    async newPage(viewport) {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      return {
        raw: page,
        goto: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        // Puppeteer names the space bar by its character, and holds the
        // keys of a chord one by one.
        async press(chord) {
          const [key, ...held] = chord.split('+').reverse();
          for (const k of held) await page.keyboard.down(k);
          await page.keyboard.press(key === 'Space' ? ' ' : key, { delay: 30 });
          for (const k of held.reverse()) await page.keyboard.up(k);
        },
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        printMedia: null,
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function launchWebKit(env) {
  const { Builder, Key } = library('selenium-webdriver');
  const keys = { Tab: Key.TAB, Enter: Key.ENTER, Space: Key.SPACE, ArrowRight: Key.ARROW_RIGHT, ArrowLeft: Key.ARROW_LEFT,
    ArrowDown: Key.ARROW_DOWN, ArrowUp: Key.ARROW_UP, Home: Key.HOME, End: Key.END, Escape: Key.ESCAPE,
    PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN, Control: Key.CONTROL, Shift: Key.SHIFT };
  const driverPath = onPath(['WebKitWebDriver']) || skip('WebKitWebDriver was not found on PATH (Debian: webkit2gtk-driver)');
  if (!fs.existsSync(MINIBROWSER)) skip(`${MINIBROWSER} is missing (Debian: webkit2gtk-driver)`);
  if (!env.DISPLAY) skip('WebKit needs a display: run the test under xvfb-run (Debian: xvfb)');
  const port = await freePort();
  const driverProcess = childProcess.spawn(driverPath, [`--port=${port}`], { env, stdio: 'ignore' });
  const stopDriver = () => driverProcess.kill();
  process.on('exit', stopDriver);
  const connect = () => new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
  }).build();
  // The driver needs a moment to listen.
  let driver = null;
  for (let tries = 0; !driver; tries++) {
    try {
      driver = await connect();
    } catch (error) {
      if (tries > 50) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  // One window: a page of the tests at a time.
  return {
    async newPage({ width, height }) {
      await driver.manage().window().setRect({ width, height });
      const run = (fn, arg) => driver.executeScript(`return (${fn})(arguments[0]);`, arg === undefined ? null : arg);
      return {
        raw: driver,
        goto: (url) => driver.get(url),
        evaluate: run,
        press(chord) {
          const [key, ...held] = chord.split('+').reverse().map((k) => keys[k] ?? k);
          let actions = driver.actions();
          for (const k of held) actions = actions.keyDown(k);
          actions = actions.sendKeys(key);
          for (const k of held.reverse()) actions = actions.keyUp(k);
          return actions.perform();
        },
        screenshot: async (file) => fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64')),
        printMedia: null,
        close: async () => { await driver.get('about:blank'); },
      };
    },
    async close() {
      await driver.quit();
      stopDriver();
    },
  };
}

const LAUNCHERS = { chromium: launchChromium, firefox: launchFirefox, webkit: launchWebKit };

// Starts the browser of `engine`; exits as skipped when there is none.
async function launch(engine) {
  const launcher = LAUNCHERS[engine] || skip(`no such browser engine: ${engine} (chromium, firefox or webkit)`);
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `quorjet-${engine}-home-`));
  const browser = await launcher({ ...process.env, HOME: home, XDG_DOWNLOAD_DIR: path.join(home, 'downloads') });
  return {
    engine,
    newPage: browser.newPage,
    async close() {
      await browser.close();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// A page of `browser` whose uncaught errors fail the test `t`, checked at
// each new address and at the end.
async function newPage(browser, t, viewport = { width: 860, height: 440 }) {
  const page = await browser.newPage(viewport);
  const errors = [];
  const collect = async () => {
    try {
      errors.push(...await page.evaluate(RECORDED));
    } catch {
      // A page that is not the tests' own.
    }
  };
  const goto = page.goto;
  page.goto = async (url) => {
    await collect();
    await goto(url);
  };
  t.after(async () => {
    await collect();
    await page.close();
    assert.deepEqual(errors, []);
  });
  return page;
}

// Waits until `predicate` (run in the page with `arg`) is true, or fails
// after `ms`.
async function waitFor(page, predicate, arg, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${predicate} (${JSON.stringify(arg)})`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Waits until the viewer has shown a table or a message.
function settled(page) {
  return waitFor(page, () => {
    const output = document.getElementById('output');
    return output !== null && !output.hasAttribute('aria-busy')
      && (output.childElementCount > 0 || !document.getElementById('message').hidden);
  });
}

// The viewer's drawn table as {grid, heads}: every grid position's text
// (as "th/<scope>:text" or "td:text" when `tagged`; a variable's note mark
// left out), spans spread over the positions they cover; `heads` rows of
// it are the head's.
function readGrid(page, tagged) {
  return page.evaluate((withTags) => {
    const table = document.querySelector('#output table');
    const grid = [];
    [...table.rows].forEach((tr, y) => {
      let x = 0;
      for (const cell of tr.cells) {
        while (grid[y]?.[x] !== undefined) x++;
        const own = cell.firstChild?.nodeType === Node.TEXT_NODE ? cell.firstChild.textContent : cell.textContent;
        const text = !withTags ? own : cell.tagName === 'TH' ? `th/${cell.scope}:${own}` : `td:${own}`;
        for (let dy = 0; dy < cell.rowSpan; dy++) {
          for (let dx = 0; dx < cell.colSpan; dx++) (grid[y + dy] ??= [])[x + dx] = text;
        }
        x += cell.colSpan;
      }
    });
    return { grid, heads: table.tHead.rows.length };
  }, tagged);
}

// Clicks the button `id` and returns the download it makes, at once or
// once a Worker has written it: its name and its bytes, read from the
// link's address in the page.
function downloadOf(page, id) {
  return page.evaluate(async (button) => {
    const { click } = HTMLAnchorElement.prototype;
    let link;
    try {
      link = await new Promise((resolve) => {
        HTMLAnchorElement.prototype.click = function record() { resolve({ name: this.download, href: this.href }); };
        document.getElementById(button).click();
      });
    } finally {
      HTMLAnchorElement.prototype.click = click;
    }
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { name: link.name, bytes: [...bytes] };
  }, id);
}

// Clicks the button `id` and returns what it puts on the clipboard.
function copiedOf(page, id) {
  return page.evaluate(async (button) => {
    let text = null;
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (t) => { text = t; } }, configurable: true });
    document.getElementById(button).click();
    await new Promise((resolve) => setTimeout(resolve, 50));
    return text;
  }, id);
}

module.exports = { launch, newPage, waitFor, settled, readGrid, downloadOf, copiedOf };
