// Numbers as the table writes them. A cell shows its DATA item's own text;
// DECIMALS rounds that text, digit by digit, never through a binary float,
// so that 0.15 with one decimal is 0.2 and 2.25 is 2.3.
'use strict';

// A decimal number as a table writes one: a sign, digits with at most one
// point, an exponent.
const DECIMAL_NUMBER = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/;

function isNumberText(text) {
  const match = DECIMAL_NUMBER.exec(text);
  return match !== null && `${match[2]}${match[3] ?? ''}`.length > 0;
}

// Beyond this exponent a number is shown as written: no table writes one.
const MAX_EXPONENT = 400;

// Adds one to the decimal digits `digits` (a string), carrying.
function incremented(digits) {
  const out = digits.split('');
  let k = out.length - 1;
  while (k >= 0 && out[k] === '9') out[k--] = '0';
  if (k < 0) return `1${out.join('')}`;
  out[k] = String(Number(out[k]) + 1);
  return out.join('');
}

// The number `text` with exactly `decimals` decimals, rounded half away
// from zero; any other text as it stands. A number that rounds to zero
// has no minus sign.
function roundDecimalText(text, decimals) {
  const match = DECIMAL_NUMBER.exec(text);
  if (!match || !isNumberText(text)) return text;
  const [, sign, whole = '', fraction = '', exponentText = '0'] = match;
  const exponent = Number(exponentText);
  if (Math.abs(exponent) > MAX_EXPONENT) return text;
  // The digits and where the point stands among them.
  const digits = whole + fraction;
  const point = whole.length + exponent;
  const padded = point < 0 ? '0'.repeat(-point) + digits : digits.padEnd(point, '0');
  const at = Math.max(point, 0);
  const kept = padded.slice(0, at + decimals).padEnd(at + decimals, '0');
  const roundUp = (padded[at + decimals] ?? '0') >= '5';
  let result = roundUp ? incremented(kept || '0') : kept;
  // Whole digits, at least one, without leading zeros.
  const wholeLength = result.length - decimals;
  const wholeDigits = result.slice(0, wholeLength).replace(/^0+/, '') || '0';
  const fractionDigits = result.slice(wholeLength);
  result = decimals > 0 ? `${wholeDigits}.${fractionDigits}` : wholeDigits;
  const zero = !/[1-9]/.test(result);
  return sign === '-' && !zero ? `-${result}` : result;
}

// The text a cell shows for the DATA item `text`: rounded to `decimals`
// where the table asks for that (decimals >= 0), else as written.
function cellText(text, decimals) {
  return decimals >= 0 ? roundDecimalText(text, decimals) : text;
}

if (typeof module === 'object') module.exports = { isNumberText, roundDecimalText, cellText };
