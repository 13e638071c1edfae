// A plain reading of a table file, done apart from the converter, so that
// the tests can say what a script ought to declare.
'use strict';

const fs = require('node:fs');

// Quoted strings, or bare words such as YES.
const ITEM = /"([^"]*)"|([^",\s]+)/g;

function itemsOf(value) {
  return [...value.matchAll(ITEM)].map((m) => (m[1] !== undefined ? m[1] : m[2]));
}

// Reads the table file at `path` (single-byte text, CR LF lines). Returns
// {statements, stub, heading, data, dataText}: every header statement in
// order as {keyword, argument, items, raw}, where `raw` is the value's text
// and `items` its strings and words; the STUB and HEADING names; and the
// data items as the script should hold them (numbers, or symbols such as
// "..") and as their text stands in the file, quotes removed.
function readTable(path) {
  const text = fs.readFileSync(path, 'latin1');
  const dataStart = text.search(/^DATA=/m);
  if (dataStart < 0) throw new Error(`${path} has no DATA line`);

  const statements = [];
  // A statement runs to the first line that ends with ";".
  for (const statement of text.slice(0, dataStart).split(/;\r\n/)) {
    const match = /^([^=(]+)(?:\("([^"]*)"\))?=([\s\S]*)$/.exec(statement);
    if (!match) continue;
    const [, keyword, argument = '', raw] = match;
    statements.push({ keyword, argument, raw, items: itemsOf(raw) });
  }
  const namesOf = (keyword) => statements.filter((s) => s.keyword === keyword).flatMap((s) => s.items);

  const dataText = text
    .slice(dataStart + 'DATA='.length, text.indexOf(';', dataStart))
    .split(/\s+/)
    .filter((item) => item !== '');
  const data = dataText.map((item) => (item.startsWith('"') ? item.slice(1, -1) : Number(item)));
  return {
    statements,
    stub: namesOf('STUB'),
    heading: namesOf('HEADING'),
    data,
    dataText: dataText.map((item) => item.replace(/^"(.*)"$/, '$1')),
  };
}

module.exports = { readTable };
