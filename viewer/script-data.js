// A converted table's script read as text. Its layout ends with the NVAR
// statement and the DATA list:
//   NVAR=2;
//   DATA=[
//   10,20
//   ,30,40
//   ];
// so the declarations before it are all that needs running, and the DATA
// list is read here, item by item, keeping each item's own text. The items
// are kept as the script's bytes and the offset where each one starts, in
// typed arrays, however many millions of them there are.
'use strict';

// Table files, and so their scripts, are single-byte text (windows-1252).
const SCRIPT_ENCODING = 'windows-1252';
// windows-1252's characters for the bytes 0x80 to 0x9f; the other bytes
// are their own code points. Holes are the bytes it leaves undefined.
const CP1252_HIGH = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f'
  + '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

// The text of bytes[from, to) as windows-1252.
function decodeBytes(bytes, from, to) {
  let text = '';
  for (let k = from; k < to; k++) {
    const b = bytes[k];
    text += b >= 0x80 && b < 0xa0 ? CP1252_HIGH[b - 0x80] : String.fromCharCode(b);
  }
  return text;
}

// An item's place for a hole in the list (`1,,2`): the script's DATA has
// no value there, and the cell shows nothing.
const HOLE = 0xffffffff;

const CR = 0x0d;
const LF = 0x0a;
const COMMA = 0x2c;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;
const BACKSLASH = 0x5c;
const BRACKET = 0x5b;

// Blanks that JavaScript skips between the items of a list.
function isBlank(b) {
  return b === 0x20 || b === 0x09 || b === 0x0b || b === 0x0c || b === CR || b === LF || b === 0xa0;
}

function startsWith(bytes, at, text) {
  if (at < 0 || at + text.length > bytes.length) return false;
  for (let k = 0; k < text.length; k++) if (bytes[at + k] !== text.charCodeAt(k)) return false;
  return true;
}

// An Error that says what is wrong with the script and on which line;
// `syntax` when a page that loads the script stops there.
function scriptError(message, line, syntax) {
  return Object.assign(new Error(message), { line, syntax });
}

function lineCount(bytes, from, to) {
  let lines = 0;
  for (let k = bytes.indexOf(LF, from); k >= 0 && k < to; k = bytes.indexOf(LF, k + 1)) lines++;
  return lines;
}

// Where the script's closing part starts: the last "NVAR=n;" line followed
// by "DATA=[" (a table's header may hold such lines, its data never: every
// data line but the first goes after a comma). Returns {headerEnd, nvar,
// dataStart, dataEnd} as byte offsets, or null for a script that does not
// end like a converted table's.
function splitScript(bytes) {
  const end = bytes.length;
  if (!startsWith(bytes, end - 4, '];\r\n')) return null;
  // The list's own "[" is followed by CR LF; the data's "[" bytes rarely.
  for (let at = bytes.lastIndexOf(BRACKET, end - 5); at >= 0; at = bytes.lastIndexOf(BRACKET, at - 1)) {
    if (!startsWith(bytes, at - 7, '\r\nDATA=[\r\n')) continue;
    // The line before: "NVAR=" digits ";", at the start of a line.
    let k = at - 8;
    if (bytes[k] !== 0x3b) continue;
    let digits = '';
    while (k - 1 >= 0 && bytes[k - 1] >= 0x30 && bytes[k - 1] <= 0x39) digits = String.fromCharCode(bytes[--k]) + digits;
    if (!digits || !startsWith(bytes, k - 5, 'NVAR=') || (k - 5 > 0 && bytes[k - 6] !== LF)) continue;
    return { headerEnd: k - 5, nvar: Number(digits), dataStart: at + 3, dataEnd: end - 4 };
  }
  return null;
}

// Where the item at `at` ends: after its closing quote, or at the first
// blank or comma.
function itemEnd(bytes, at, to) {
  const first = bytes[at];
  let k = at + 1;
  if (first === QUOTE || first === APOSTROPHE) {
    while (k < to && bytes[k] !== first && bytes[k] !== CR && bytes[k] !== LF) k += bytes[k] === BACKSLASH ? 2 : 1;
    return bytes[k] === first ? k + 1 : -1;
  }
  while (k < to && bytes[k] !== COMMA && !isBlank(bytes[k])) k++;
  return k;
}

// A quoted item's text: the escapes that a table may write resolved.
function unquoted(text) {
  const inner = text.slice(1, -1);
  if (!inner.includes('\\')) return inner;
  const simple = { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v', 0: '\0' };
  return inner.replace(/\\(x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4}|.)/g, (_, e) => (e.length > 1
    ? String.fromCharCode(parseInt(e.slice(1), 16))
    : simple[e] ?? e));
}

const NUMBER_LITERAL = /^[+-]?(?:(?:\d[\d_]*)?\.?\d[\d_]*(?:[eE][+-]?\d+)?|\d+\.|0[xX][\da-fA-F]+|0[oO][0-7]+|0[bB][01]+)$/;

// The DATA list of the script `bytes`, split as splitScript says: the
// offset of each item (HOLE for a hole), in a Uint32Array, and the count.
// `firstLine` is the script's line number of the list's first line. Throws
// a scriptError for an item that is no number and no quoted text, or for
// items that a page would not read as a list.
function readDataList(bytes, { dataStart, dataEnd }, firstLine) {
  let starts = new Uint32Array(Math.max(16, Math.ceil((dataEnd - dataStart) / 4)));
  let count = 0;
  let line = firstLine;
  let wantItem = true;
  const add = (start) => {
    if (count === starts.length) {
      const grown = new Uint32Array(starts.length * 2);
      grown.set(starts);
      starts = grown;
    }
    starts[count++] = start;
  };
  for (let k = dataStart; k < dataEnd;) {
    const b = bytes[k];
    if (isBlank(b)) {
      if (b === LF) line++;
      k++;
    } else if (b === COMMA) {
      if (wantItem) add(HOLE);
      wantItem = true;
      k++;
    } else {
      const end = itemEnd(bytes, k, dataEnd);
      // The item's text for a message: to its end, or its line's.
      const shown = () => {
        let to = k;
        while (to < Math.min(end < 0 ? dataEnd : end, k + 40) && bytes[to] !== CR && bytes[to] !== LF) to++;
        return decodeBytes(bytes, k, to);
      };
      if (end < 0) throw scriptError(`the text ${shown()} on line ${line} of the script has no closing quote`, line, true);
      if (!wantItem) throw scriptError(`line ${line} of the script holds two items without a comma between them`, line, true);
      const quoted = b === QUOTE || b === APOSTROPHE;
      if (!quoted && !NUMBER_LITERAL.test(decodeBytes(bytes, k, end))) {
        throw scriptError(`the item ${shown()} on line ${line} of the script's DATA is neither a number nor a quoted text`, line, false);
      }
      add(k);
      wantItem = false;
      k = end;
    }
  }
  return { starts: starts.subarray(0, count), count };
}

// The text of the item that starts at `at` (HOLE: none), quotes removed.
function itemText(bytes, at) {
  if (at === HOLE) return '';
  const text = decodeBytes(bytes, at, itemEnd(bytes, at, bytes.length));
  const first = text.charCodeAt(0);
  return first === QUOTE || first === APOSTROPHE ? unquoted(text) : text;
}

// The number that the item at `at` writes, NaN for a hole or a quoted
// text (a symbol such as ".."): read straight from the bytes, for sorting
// and charting many cells.
function itemNumber(bytes, at) {
  if (at === HOLE || bytes[at] === QUOTE || bytes[at] === APOSTROPHE) return NaN;
  let text = '';
  for (let k = at; k < bytes.length && bytes[k] !== COMMA && !isBlank(bytes[k]); k++) text += String.fromCharCode(bytes[k]);
  return Number(text);
}

// Everything the page needs of the script `bytes` before its declarations
// run: the declarations' text (the part before NVAR) and its line count,
// NVAR, and the DATA list's items, or what is wrong with them (dataError:
// {message, line, syntax}). Throws a scriptError when the script does not
// end like a converted table's.
function prepareScript(bytes) {
  const split = splitScript(bytes);
  if (!split) {
    throw scriptError('it does not end with the NVAR statement and the DATA list that close a converted table\'s script', 0, false);
  }
  const headerLines = lineCount(bytes, 0, split.headerEnd);
  const header = new TextDecoder(SCRIPT_ENCODING).decode(bytes.subarray(0, split.headerEnd));
  const prepared = { header, headerLines, nvar: split.nvar, starts: new Uint32Array(0), count: 0, dataError: null };
  try {
    // NVAR's line, then DATA=[, then the list.
    Object.assign(prepared, readDataList(bytes, split, headerLines + 3));
  } catch (error) {
    prepared.dataError = { message: error.message, line: error.line, syntax: error.syntax };
  }
  return prepared;
}

if (typeof module === 'object') {
  module.exports = { SCRIPT_ENCODING, HOLE, decodeBytes, splitScript, readDataList, itemText, itemNumber, prepareScript };
}
