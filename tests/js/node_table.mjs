// A converted script made into the viewer's table model in Node.js, as the
// viewer makes it: the text read apart by its own code, the declarations
// run in a context of their own (Node's vm here, a sandboxed frame there).
// Also the script run whole, for what a page that loads it would see.

import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

import { prepareScript } from '../../viewer/model/script-data.js';
import { tableOf } from '../../viewer/model/declarations.js';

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

export { tableOfScript, runScript };
