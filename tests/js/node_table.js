// A converted script made into the viewer's table model in Node.js, as the
// viewer makes it: the text read apart by its own code, the declarations
// run in a context of their own (Node's vm here, a sandboxed frame there).
// Also the script run whole, for what a page that loads it would see.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const { prepareScript } = require('../../viewer/script-data.js');
const { tableOf } = require('../../viewer/declarations.js');

// Texts and numbers as they are, lists item by item, the rest as text, as
// the sandbox hands them to the viewer.
function plain(value, depth) {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string' || typeof value === 'number') return value;
  if (depth === 0 && Array.isArray(value)) return Array.from(value, (item) => plain(item, 1));
  return String(value);
}

// What the script declares in `context`, as the sandbox reports it.
function declarationsOf(context) {
  const globals = {};
  for (const [name, value] of Object.entries(context)) {
    if (name === 'VAR' || typeof value === 'function' || (name === 'i' && typeof value === 'number')) continue;
    globals[name] = plain(value, 0);
  }
  const vars = Array.isArray(context.VAR)
    ? Array.from(context.VAR, (fields) => Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, plain(v, 0)])))
    : null;
  return { globals, vars };
}

// The table model of the script at `file`.
function tableOfScript(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const prepared = prepareScript(bytes);
  if (prepared.dataError) throw new Error(prepared.dataError.message);
  const context = vm.createContext({});
  vm.runInContext(prepared.header, context);
  return tableOf(declarationsOf(context), prepared, bytes, path.basename(file));
}

// The globals of the script at `file` run whole, as a page has them.
function runScript(file) {
  const context = vm.createContext({});
  const text = new TextDecoder('windows-1252').decode(fs.readFileSync(file));
  vm.runInContext(text, context, { filename: path.basename(file) });
  return context;
}

module.exports = { tableOfScript, runScript };
