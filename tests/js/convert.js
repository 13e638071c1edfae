// Runs the built converter on copies of table files in a fresh temporary
// folder, never in the folders the tables come from.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const EXAMPLES = path.resolve(__dirname, '../../examples');

function exampleTables() {
  return fs
    .readdirSync(EXAMPLES)
    .filter((name) => name.endsWith('.qb'))
    .sort()
    .map((name) => path.join(EXAMPLES, name));
}

// Copies `tables` into a new temporary folder and converts them there with
// the program at `quorjet`. Returns the folder; throws when the run fails.
function convertTables(quorjet, tables) {
  if (!quorjet) throw new Error('usage: node <test>.js <path of the built quorjet>');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-js-'));
  for (const table of tables) fs.copyFileSync(table, path.join(folder, path.basename(table)));
  // stdin is /dev/null, so that the closing "Press Enter" returns at once.
  const run = childProcess.spawnSync(path.resolve(quorjet), [], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`quorjet exited with ${run.status}: ${run.stdout}${run.stderr}`);
  return folder;
}

module.exports = { exampleTables, convertTables };
