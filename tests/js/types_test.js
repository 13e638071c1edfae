// The page's JavaScript type-checked by TypeScript (tsc --checkJs, from
// tests/js's packages): the page's modules under the DOM's types
// (viewer/tsconfig.json), its Workers under a Worker's
// (viewer/tsconfig.workers.json). Fails with tsc's messages.
// Usage: node types_test.js
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const TSC = path.join(__dirname, 'node_modules/typescript/bin/tsc');
if (!fs.existsSync(TSC)) {
  console.log('SKIPPED: typescript is missing (npm ci in tests/js)');
  process.exit(77);
}
let failed = false;
for (const project of ['tsconfig.json', 'tsconfig.workers.json']) {
  const file = path.join(__dirname, '../../viewer', project);
  const checked = childProcess.spawnSync(process.execPath, [TSC, '--project', file], { stdio: 'inherit' });
  if (checked.status !== 0) {
    console.error(`tsc found errors in the project ${file}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
