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

import { readNumberItem } from './numbers.js';

// Table files, and so their scripts, are single-byte text (windows-1252).
export const SCRIPT_ENCODING = 'windows-1252';
// windows-1252's characters for the bytes 0x80 to 0x9f; the other bytes
// are their own code points. Holes are the bytes it leaves undefined.
const CP1252_HIGH = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f'
  + '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

// Up to this many bytes decode faster one by one than through a call of
// the decoder, which is what the many short items of a DATA list are; a
// longer run, to megabytes, is decoded whole.
const SHORT_RUN = 32;
const CP1252_DECODER = new TextDecoder(SCRIPT_ENCODING);
// Node's decoder gives bytes 0x80 to 0x9f their latin1 code points, which
// are then replaced; a browser's gives windows-1252's, and a text of
// megabytes is not searched for them again.
const DECODER_IS_LATIN1 = CP1252_DECODER.decode(new Uint8Array([0x80])) !== CP1252_HIGH[0];

// The text of bytes[from, to) as windows-1252.
export function decodeBytes(bytes, from, to) {
  if (to - from > SHORT_RUN) {
    const text = CP1252_DECODER.decode(bytes.subarray(from, to));
    return DECODER_IS_LATIN1 ? text.replace(/[\x80-\x9f]/g, (c) => CP1252_HIGH[c.charCodeAt(0) - 0x80]) : text;
  }
  let text = '';
  for (let k = from; k < to; k++) {
    const b = bytes[k];
    text += b >= 0x80 && b < 0xa0 ? CP1252_HIGH[b - 0x80] : String.fromCharCode(b);
  }
  return text;
}

// The first size of the array that a body of no given length is read
// into; it doubles as the body needs.
const FIRST_BODY = 1 << 16;

// The body of `response` in one array of bytes, taken piece by piece as it
// arrives into an array of the length the response gives (grown when it
// gives none, or less than comes, as a compressed body's does): the
// browser's own arrayBuffer() gathers a body of megabytes in one task of
// the page's, which held WebKit's page 0.1 to 0.3 s for 50 MB.
/** @param {Response} response */
export async function bodyBytes(response) {
  if (!response.body) return new Uint8Array(0);
  const reader = response.body.getReader();
  const length = Number(response.headers.get('Content-Length'));
  let bytes = new Uint8Array(Number.isSafeInteger(length) && length > 0 ? length : FIRST_BODY);
  let size = 0;
  for (let piece = await reader.read(); !piece.done; piece = await reader.read()) {
    const { value } = piece;
    if (size + value.length > bytes.length) {
      const grown = new Uint8Array(Math.max(2 * bytes.length, size + value.length));
      grown.set(bytes.subarray(0, size));
      bytes = grown;
    }
    bytes.set(value, size);
    size += value.length;
  }
  return bytes.subarray(0, size);
}

// An item's place for a hole in the list (`1,,2`): the script's DATA has
// no value there, and the cell shows nothing.
export const HOLE = 0xffffffff;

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
export function splitScript(bytes) {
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
    // Most texts hold no backslash and no line break before their closing
    // quote, which the bytes' own searches find at once in an item of
    // megabytes.
    const close = bytes.indexOf(first, k);
    if (close >= 0 && close < to) {
      const inner = bytes.subarray(k, close);
      if (inner.indexOf(BACKSLASH) < 0 && inner.indexOf(CR) < 0 && inner.indexOf(LF) < 0) return close + 1;
    }
    // A backslash takes the next character, a line break (CR LF) whole.
    while (k < to && bytes[k] !== first && bytes[k] !== CR && bytes[k] !== LF) {
      k += bytes[k] !== BACKSLASH ? 1 : bytes[k + 1] === CR && bytes[k + 2] === LF ? 3 : 2;
    }
    return bytes[k] === first ? k + 1 : -1;
  }
  while (k < to && bytes[k] !== COMMA && !isBlank(bytes[k])) k++;
  return k;
}

const SIMPLE_ESCAPES = { b: '\b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v' };
// An escape as a non-strict script reads it: \u{...}, \uHHHH, \xHH, the
// legacy octal \101 (at most 377), a line continuation, any other
// character.
const STRING_ESCAPE = /\\(?:u\{([\da-fA-F]+)\}|u([\da-fA-F]{4})|x([\da-fA-F]{2})|([0-3][0-7]{0,2}|[4-7][0-7]?)|(\r\n|[\r\n\u2028\u2029])|([^]))/g;

// The text between a quoted item's quotes as JavaScript reads the
// string: {text}, or {error} for an escape that a page cannot load.
export function readQuoted(inner) {
  if (!inner.includes('\\')) return { text: inner };
  let error = null;
  const text = inner.replace(STRING_ESCAPE, (_, braced, four, two, octal, continuation, other) => {
    if (braced !== undefined) {
      const code = parseInt(braced, 16);
      if (code <= 0x10ffff) return String.fromCodePoint(code);
      error = `an escape \\u{${braced}} beyond the last character`;
      return '';
    }
    if (four !== undefined || two !== undefined) return String.fromCharCode(parseInt(four ?? two, 16));
    if (octal !== undefined) return String.fromCharCode(parseInt(octal, 8));
    if (continuation !== undefined) return '';
    if (other === 'u' || other === 'x') error ??= `an escape \\${other} without its hexadecimal digits`;
    return SIMPLE_ESCAPES[other] ?? other;
  });
  return error ? { error } : { text };
}

// Items longer than this many bytes are kept decoded as they are read,
// so that a cell of megabytes is not decoded again each time it is drawn.
const LONG_ITEM = 1 << 16;

// How many items the reading of a DATA list takes between two steps.
const STEP_ITEMS = 1 << 16;

// How many bytes of a long item are decoded in one step: Firefox's
// decoder takes some 0.15 s for 50 MB.
export const DECODED_PIECE = 1 << 22;

// The text of bytes[from, to) (decodeBytes's) decoded a piece of
// DECODED_PIECE bytes at a time, a step before each piece; the pieces are
// joined whole (the script's single-byte text splits anywhere).
function* decodeInSteps(bytes, from, to) {
  let text = '';
  for (let at = from; at < to; at += DECODED_PIECE) {
    yield;
    text += decodeBytes(bytes, at, Math.min(to, at + DECODED_PIECE));
  }
  return text;
}

// The DATA list of the script `bytes`, split as splitScript says: the
// offset of each item (HOLE for a hole), in a Uint32Array, the count, and
// `long`, the items longer than LONG_ITEM by their index, each with its
// text and number as itemText and itemNumber give them. `firstLine` is the
// script's line number of the list's first line. A generator that stops
// after each STEP_ITEMS items, before each piece of a long item that it
// decodes and after them, and returns the list. Throws a scriptError for
// an item that is no number and no quoted text, or for items that a page
// would not read as a list.
function* readDataList(bytes, { dataStart, dataEnd }, firstLine) {
  let starts = new Uint32Array(Math.max(16, Math.ceil((dataEnd - dataStart) / 4)));
  let count = 0;
  let line = firstLine;
  let wantItem = true;
  const long = new Map();
  let nextStep = STEP_ITEMS;
  const add = (start) => {
    if (count === starts.length) {
      const grown = new Uint32Array(starts.length * 2);
      grown.set(starts);
      starts = grown;
    }
    starts[count++] = start;
  };
  for (let k = dataStart; k < dataEnd;) {
    if (count >= nextStep) {
      yield;
      nextStep = count + STEP_ITEMS;
    }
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
      // An item of megabytes takes a step for each piece decoded and for
      // each pass over it.
      const isLong = end - k > LONG_ITEM;
      const quoted = b === QUOTE || b === APOSTROPHE;
      // A text decoded within its quotes is a string of its own, where a
      // slice of the quoted one would be a part of it: Firefox copies such
      // a part of 50 MB from the Worker to the page some 0.1 s longer.
      const [from, to] = quoted ? [k + 1, end - 1] : [k, end];
      const text = isLong ? yield* decodeInSteps(bytes, from, to) : decodeBytes(bytes, from, to);
      if (isLong) yield;
      const read = quoted ? readQuoted(text) : readNumberItem(text);
      if (read.error) {
        throw scriptError(`the item ${shown()} on line ${line} of the script's DATA is ${read.error}`, line, quoted || read.syntax);
      }
      // A line continuation in a text.
      if (quoted) line += lineCount(bytes, k, end);
      if (isLong) {
        long.set(count, { text: quoted ? read.text : read.decimal, value: quoted ? NaN : read.value });
        nextStep = count;
      }
      add(k);
      wantItem = false;
      k = end;
    }
  }
  return { starts: starts.subarray(0, count), count, long };
}

// The item that starts at `at` (not a hole), read from the bytes once:
// {text, value, quoted}, its text and number as itemText and itemNumber
// give them and whether it is a quoted text. Only for items that
// readDataList took.
export function readItem(bytes, at) {
  const end = itemEnd(bytes, at, bytes.length);
  if (bytes[at] === QUOTE || bytes[at] === APOSTROPHE) {
    return { text: readQuoted(decodeBytes(bytes, at + 1, end - 1)).text, value: NaN, quoted: true };
  }
  const { decimal, value } = readNumberItem(decodeBytes(bytes, at, end));
  return { text: decimal, value, quoted: false };
}

// The text of the item that starts at `at` (HOLE: none): a quoted text
// as JavaScript reads it, a number as its decimal text (readNumberItem's),
// the table's own digits where it writes a decimal.
export function itemText(bytes, at) {
  return at === HOLE ? '' : readItem(bytes, at).text;
}

// The number that a page gets for the item at `at`, NaN for a hole or a
// quoted text (a symbol such as ".."): for sorting, charting and the
// exports.
export function itemNumber(bytes, at) {
  if (at === HOLE || bytes[at] === QUOTE || bytes[at] === APOSTROPHE) return NaN;
  return readItem(bytes, at).value;
}

// Everything the page needs of the script `bytes` before its declarations
// run: the declarations' text (the part before NVAR) and its line count,
// NVAR, and the DATA list's items, or what is wrong with them (dataError:
// {message, line, syntax}). Throws a scriptError when the script does not
// end like a converted table's.
export function prepareScript(bytes) {
  const steps = prepareSteps(bytes);
  for (;;) {
    const { done, value } = steps.next();
    if (done) return value;
  }
}

// prepareScript's work on the page itself, where it has no Worker for it:
// in steps (of STEP_ITEMS items, a piece of a long item decoded, or one
// pass over it), each its own task, so that the page answers its reader
// between them. Resolves with what prepareScript returns, rejects with
// what it throws.
export async function prepareScriptInSteps(bytes) {
  const steps = prepareSteps(bytes);
  const channel = new MessageChannel();
  try {
    for (;;) {
      const { done, value } = steps.next();
      if (done) return value;
      // A message's task, not a timer's, which the browser would delay.
      await new Promise((resolve) => {
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      });
    }
  } finally {
    channel.port1.close();
  }
}

// prepareScript as a generator that stops between the steps of the
// reading (the closing part found, then each step of the list) and
// returns its result.
function* prepareSteps(bytes) {
  const split = splitScript(bytes);
  if (!split) {
    throw scriptError('it does not end with the NVAR statement and the DATA list that close a converted table\'s script', 0, false);
  }
  const headerLines = lineCount(bytes, 0, split.headerEnd);
  const header = decodeBytes(bytes, 0, split.headerEnd);
  const prepared = { header, headerLines, nvar: split.nvar, starts: new Uint32Array(0), count: 0, long: new Map(), dataError: null };
  yield;
  try {
    // NVAR's line, then DATA=[, then the list.
    Object.assign(prepared, yield* readDataList(bytes, split, headerLines + 3));
  } catch (error) {
    prepared.dataError = { message: error.message, line: error.line, syntax: error.syntax };
  }
  return prepared;
}
