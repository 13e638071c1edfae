// The tests' packages from npm (npm ci in tests/js), and the skip of a test
// whose package or program is missing.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// CTest reports this exit code as a skipped test.
const SKIP = 77;

// Ends the run as skipped, saying why.
function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

// The package `name`, loaded; the run is skipped only when npm has not
// installed it at all. One that is there but throws while loading (a
// broken install, or a version this Node.js cannot load) fails the run
// with its own error: were that a skip, a test command that tests nothing
// would still pass.
function library(name) {
  if (!require.resolve.paths(name).some((folder) => fs.existsSync(path.join(folder, name)))) {
    skip(`${name} is not installed: run npm ci in tests/js`);
  }
  return require(name);
}

module.exports = { skip, library };
