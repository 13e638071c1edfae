// Headless Chromium for the browser tests, through playwright-core, which
// downloads no browser: the system's Chromium on PATH, or QUORJET_CHROMIUM.
// Without either the test exits as skipped.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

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

// Starts the browser; exits as skipped when there is none to start.
async function launchChromium() {
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch {
    skip('playwright-core is not installed: run npm ci in tests/js');
  }
  const executablePath = findChromium() || skip('chromium was not found on PATH (QUORJET_CHROMIUM may name one)');
  return chromium.launch({
    executablePath,
    // Without the network switches Chromium keeps calling home, which a
    // closed network refuses.
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
}

// A page of `browser` whose own script errors fail the test `t`.
async function newPage(browser, t, viewport = { width: 860, height: 440 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  t.after(async () => {
    await page.close();
    assert.deepEqual(errors, []);
  });
  return page;
}

// Waits until the viewer has shown a table or a message.
async function settled(page) {
  await page.locator('#output:not([aria-busy])').waitFor({ state: 'attached' });
}

module.exports = { launchChromium, newPage, settled };
