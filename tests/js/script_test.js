// Loads the script of every example table in Node's vm, in sloppy mode as a
// page's classic script runs, and compares what it declares with what the
// table file says.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, test } = require('node:test');
const vm = require('node:vm');

const { convertTables, exampleTables } = require('./convert.js');
const { readTable } = require('./qb.js');

const BLANK_VAR = { NAME: '', VALUES: '', CODES: '', DOMAIN: '', ELIMINATION: '' };
// The script's preamble creates VAR[0] to VAR[9] whatever the table holds.
const PREAMBLE_VARS = 10;

// What the script of `table` should declare, read off the table file.
function expectedDeclarations(table) {
  const names = [...table.stub, ...table.heading];
  const vars = Array.from({ length: Math.max(names.length, PREAMBLE_VARS) }, (_, i) => ({
    ...BLANK_VAR,
    NAME: i < names.length ? names[i] : '',
  }));
  const globals = {};
  for (const { keyword, argument, items, raw } of table.statements) {
    if (keyword === 'STUB' || keyword === 'HEADING') continue;
    const target = vars[names.indexOf(argument)];
    if (keyword === 'TIMEVAL') {
      globals.TIMEVAL = raw;
    } else if (keyword === 'VALUES' || keyword === 'CODES') {
      target[keyword] = items;
    } else if (target) {
      target[keyword] = items.join('');
    } else {
      globals[keyword.replace('-', '_')] = items.join('');
    }
  }
  return { ...globals, NVAR: names.length, VAR: vars, DATA: table.data };
}

const tables = exampleTables();
const folder = convertTables(process.argv[2], tables);
after(() => fs.rmSync(folder, { recursive: true, force: true }));

for (const table of tables) {
  const script = `${path.basename(table)}.js`;
  test(`${script} declares what ${path.basename(table)} says`, () => {
    const context = vm.createContext({});
    vm.runInContext(fs.readFileSync(path.join(folder, script), 'latin1'), context, { filename: script });

    const expected = expectedDeclarations(readTable(table));
    // QBVAR is the preamble's constructor; `i` is its loop counter, which
    // the preamble assigns without declaring it.
    assert.deepEqual(Object.keys(context).sort(), [...Object.keys(expected), 'QBVAR', 'i'].sort());
    // A copy turns the objects of the script's realm into plain ones here.
    const declared = structuredClone(Object.fromEntries(Object.keys(expected).map((k) => [k, context[k]])));
    assert.deepEqual(declared, expected);
  });
}
