// The viewer's reading of a script's DATA list held against JavaScript
// itself: random items and lists, each script run in Node's vm as a page
// runs it (a classic, non-strict script), and what the viewer reads must
// be what the page gets, or a refusal that is right to say so.
// Usage: node numbers_test.js
'use strict';

const assert = require('node:assert/strict');
const vm = require('node:vm');
const { test } = require('node:test');

let fc;
try {
  fc = require('fast-check');
} catch {
  console.log('SKIPPED: fast-check is missing (npm ci in tests/js)');
  process.exit(77);
}

const { prepareScript, itemText, itemNumber, HOLE, SCRIPT_ENCODING } = require('../../viewer/script-data.js');

// windows-1252's byte for each character past ASCII that it has.
const HIGH_BYTES = Object.fromEntries(Array.from({ length: 128 }, (_, k) => [new TextDecoder(SCRIPT_ENCODING).decode(Uint8Array.of(k + 128)), k + 128]));
const bytesOf = (text) => Uint8Array.from(text, (c) => HIGH_BYTES[c] ?? c.charCodeAt(0));

// A converted script's closing part with `items` as its DATA list.
const scriptOf = (items) => bytesOf(`TITLE="numbers";\r\nNVAR=1;\r\nDATA=[\r\n${items.join(',')}\r\n];\r\n`);

// What a page gets from the script `bytes`: {data} or {error}.
function pageOf(bytes) {
  const context = vm.createContext({});
  try {
    vm.runInContext(new TextDecoder(SCRIPT_ENCODING).decode(bytes), context);
    return { data: context.DATA };
  } catch (error) {
    return { error };
  }
}

const isSyntaxError = (error) => error?.constructor?.name === 'SyntaxError';

// Numbers in every form a table might write, right or wrong: signs, digit
// runs with separators, points, exponents, prefixes, a BigInt suffix.
const digits = (alphabet) => fc.array(fc.constantFrom(...alphabet, '_'), { minLength: 1, maxLength: 6 }).map((a) => a.join(''));
const decimalDigits = digits('0123456789'.split(''));
const literal = fc.oneof(
  fc.tuple(decimalDigits, fc.option(decimalDigits.map((d) => `.${d}`)), fc.option(fc.tuple(fc.constantFrom('e', 'E'),
    fc.constantFrom('', '+', '-'), decimalDigits).map((p) => p.join('')))).map(([w, f, e]) => `${w}${f ?? ''}${e ?? ''}`),
  fc.tuple(fc.constantFrom('.', '0.', '00', '0'), decimalDigits).map((p) => p.join('')),
  fc.tuple(fc.constantFrom('0x', '0X', '0o', '0b', '0B'), digits('0123456789abcdefABCDEF'.split(''))).map((p) => p.join('')),
  fc.constantFrom('0.25', '017', '08', '019.5', '0x1F', '1_000', '1e400', '-1e400', '1.e5', '5.', '.5', '-0', '1e-400'),
);
const signs = fc.array(fc.constantFrom('+', '-'), { maxLength: 3 }).map((a) => a.join(''));
const numberItem = fc.oneof(
  fc.tuple(signs, literal, fc.constantFrom('', '', '', 'n', '.', '.5', '_', 'e', 'x', '+1', '-', '.e')).map((p) => p.join('')),
  fc.array(fc.constantFrom(...'0123456789._eExXoObBn+-aF'), { minLength: 1, maxLength: 8 }).map((a) => a.join('')),
);

// Texts with every kind of escape, right or wrong.
const hex = (n) => fc.array(fc.constantFrom(...'0123456789abcdefABCDEF'), { maxLength: n }).map((a) => a.join(''));
const escape = fc.oneof(
  fc.constantFrom(...'nrtbfv0\'"\\89aé€'),
  hex(3).map((h) => `x${h}`),
  hex(5).map((h) => `u${h}`),
  fc.tuple(hex(8), fc.constantFrom('}', '')).map(([h, close]) => `u{${h}${close}`),
  fc.array(fc.constantFrom(...'01234567'), { minLength: 1, maxLength: 4 }).map((a) => a.join('')),
  fc.constant('\r\n'),
);
// A text in double quotes, where a double quote stands only escaped, or
// the same in single quotes, the two quotes swapped.
const textItem = fc.tuple(fc.boolean(), fc.array(fc.oneof(
  fc.constantFrom(...'ab -=+@., ø€‚\xa0\t\''), escape.map((e) => `\\${e}`),
), { maxLength: 8 })).map(([single, parts]) => {
  const item = `"${parts.join('')}"`;
  return single ? item.replace(/["']/g, (q) => (q === '"' ? '\'' : '"')) : item;
});

// What the viewer reads of a one-item list: {item} or {error}.
function viewerOf(bytes) {
  const prepared = prepareScript(bytes);
  if (prepared.dataError) return { error: prepared.dataError };
  assert.equal(prepared.count, 1);
  const at = prepared.starts[0];
  return { text: itemText(bytes, at), number: itemNumber(bytes, at) };
}

const RUNS = { numRuns: 3000 };

test('a number item: the value a page gets, its decimal text reading back the same; refused where it stops a page', () => {
  fc.assert(fc.property(numberItem, (item) => {
    const bytes = scriptOf([item]);
    const page = pageOf(bytes);
    const read = viewerOf(bytes);
    if (read.error) {
      if (read.error.syntax) assert.ok(isSyntaxError(page.error), `${item}: a page loads it (${page.error?.message})`);
      // A single literal (signs, then digits, points and letters) that a
      // page reads as a finite number is never refused.
      if (/^[+-]*[\d.][\w.]*$/.test(item) && !page.error) {
        assert.ok(!(typeof page.data[0] === 'number' && Number.isFinite(page.data[0])), `${item} refused: ${read.error.message}`);
      }
      return;
    }
    assert.equal(page.error, undefined, item);
    assert.equal(typeof page.data[0], 'number', item);
    assert.ok(Object.is(read.number, page.data[0]), `${item}: ${read.number} for ${page.data[0]}`);
    assert.ok(Object.is(Number(read.text), page.data[0]), `${item}: the text ${read.text}`);
  }), RUNS);
});

test('a quoted item: the text a page gets, every escape as JavaScript reads it; refused only where it stops a page', () => {
  fc.assert(fc.property(textItem, (item) => {
    const bytes = scriptOf([item]);
    const page = pageOf(bytes);
    const read = viewerOf(bytes);
    if (read.error) {
      assert.ok(read.error.syntax, item);
      assert.ok(isSyntaxError(page.error), `${item}: a page reads ${JSON.stringify(page.data?.[0])}`);
      return;
    }
    assert.equal(page.error, undefined, `${item}: ${page.error?.message}`);
    assert.equal(read.text, page.data[0], item);
    assert.ok(Number.isNaN(read.number));
  }), RUNS);
});

test('a whole list: every item, hole and line as a page has them, or a refusal on the line where a page stops', () => {
  const entry = fc.oneof(numberItem, textItem, fc.constant(''));
  const lines = fc.array(fc.array(entry, { minLength: 1, maxLength: 4 }), { minLength: 1, maxLength: 4 });
  fc.assert(fc.property(lines, (list) => {
    // Lines as the converter writes them: every line but the first after a comma.
    const items = list.map((line, k) => `${k ? '\r\n' : ''}${line.join(',')}`);
    const bytes = scriptOf(items);
    const page = pageOf(bytes);
    const prepared = prepareScript(bytes);
    if (prepared.dataError) {
      if (prepared.dataError.syntax) assert.ok(isSyntaxError(page.error), `${items}: ${prepared.dataError.message}`);
      return;
    }
    assert.equal(page.error, undefined, `${items}: ${page.error?.message}`);
    assert.equal(prepared.count, page.data.length);
    prepared.starts.forEach((at, k) => {
      if (at === HOLE) return assert.ok(!(k in page.data), `${items}: a hole at ${k}`);
      const value = page.data[k];
      if (typeof value === 'string') return assert.equal(itemText(bytes, at), value);
      return assert.ok(Object.is(itemNumber(bytes, at), value), `${items}: item ${k}`);
    });
  }), { numRuns: 1000 });
});
