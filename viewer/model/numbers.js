// Numbers as the table writes them and as a page reads them. A DATA item
// is the number that the script's JavaScript makes of it, the one every
// export carries; a cell shows the item's own decimal text, which DECIMALS
// rounds digit by digit, never through a binary float, so that 0.15 with
// one decimal is 0.2 and 2.25 is 2.3.

// A decimal number as a table writes one: a sign, digits with at most one
// point, an exponent.
const DECIMAL_NUMBER = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/;

export function isNumberText(text) {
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
export function roundDecimalText(text, decimals) {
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
export function cellText(text, decimals) {
  return decimals >= 0 ? roundDecimalText(text, decimals) : text;
}

// A decimal without a plus sign, leading zeros, an empty fraction, digit
// separators or an exponent: one whose decimal text is itself.
const PLAIN_DECIMAL = /^-?(?:0|[1-9]\d*)(?:\.\d+)?$/;

// A DATA item that is no quoted text, read as the script's JavaScript
// reads it, for a page loads the script as a classic, non-strict script:
// signs, then a numeric literal in any of its forms (decimal with digit
// separators, hexadecimal, octal, binary, and the legacy octal 017 that is
// 15), then nothing. Returns {value, decimal}: the number a page gets, and
// its decimal text, the table's own digits where it writes a decimal (for
// the screen and the CSV). Or {error, syntax}: why the item is no number
// for us, and `syntax` where a page that loads the script stops at it; an
// item we cannot be sure of (an expression such as 1-2) is refused without
// `syntax`. `error` reads after "the item ... is".
export function readNumberItem(text) {
  // Most items are plain decimals, their own decimal text: read at once.
  if (PLAIN_DECIMAL.test(text)) {
    const value = Number(text);
    if (Number.isFinite(value)) return { value, decimal: text };
  }
  // `literal`: a single literal still, which a page reads as no number.
  const refused = (error, syntax, literal = false) => ({ error, syntax, literal });
  let at = 0;
  let negative = false;
  while (text[at] === '+' || text[at] === '-') {
    // ++ and -- are increments, which no literal can take.
    if (text[at + 1] === text[at]) {
      // Sure to stop a page only where what it increments is a literal.
      const rest = at + 2 === text.length ? null : readNumberItem(text.slice(at + 2));
      return refused('no number: ++ and -- are increments', rest === null || !rest.error || rest.syntax || rest.literal);
    }
    if (text[at] === '-') negative = !negative;
    at++;
  }
  if (at === text.length) return refused('a sign without a number', true);
  if (!isLiteralStart(text, at)) return refused('neither a number nor a quoted text', false);
  const literal = lexNumericLiteral(text, at);
  if (literal.error) return refused(literal.error, true);
  const next = text[literal.end];
  if (next !== undefined) {
    // What follows a literal at once must not be a letter or a digit, nor
    // another literal; an operator makes an expression we do not run.
    const sure = /[\w$'"]/.test(next) || (next === '.' && /\d/.test(text[literal.end + 1] ?? ''));
    return refused(sure ? 'a number run together with more characters' : 'an expression, not a number', sure);
  }
  if (literal.bigint) return refused('a BigInt, not a number', false, true);
  const value = negative ? -literal.value : literal.value;
  if (!Number.isFinite(value)) return refused('beyond the range of numbers (a page that loads the script gets Infinity)', false, true);
  const decimal = literal.decimal ?? String(Math.abs(value));
  return { value, decimal: negative ? `-${decimal}` : decimal };
}

function isLiteralStart(text, at) {
  return /\d/.test(text[at] ?? '') || (text[at] === '.' && /\d/.test(text[at + 1] ?? ''));
}

// The digits of a run from `at` as far as they go ({digits, end}), the
// run a sticky regular expression of DIGIT_RUNS, matched whole rather than
// character by character, as an item may be megabytes long. With
// `separators`, single "_" may stand between digits, and one anywhere
// else is an error ({error}).
function lexDigits(text, at, run, separators) {
  run.lastIndex = at;
  const found = run.exec(text);
  const end = found ? run.lastIndex : at;
  if (separators && text[end] === '_') return { error: 'a number with a digit separator out of place' };
  const digits = found ? found[0] : '';
  return { digits: separators ? digits.replace(/_/g, '') : digits, end };
}

// Runs of digits with separators between them, and the decimal digits of
// a number with a leading zero, which takes none.
const DIGIT_RUNS = {
  decimal: /\d(?:_?\d)*/y, x: /[\da-fA-F](?:_?[\da-fA-F])*/y, o: /[0-7](?:_?[0-7])*/y, b: /[01](?:_?[01])*/y, plain: /\d+/y,
};
const DECIMAL_DIGIT = /\d/;

// The numeric literal at `at` (a digit, or a point and a digit):
// {value, decimal, end, bigint}, or {error}. `decimal` is null for the
// forms that are no decimal text (hexadecimal, octal, binary).
function lexNumericLiteral(text, at) {
  const radix = text[at] === '0' ? (text[at + 1] ?? '').toLowerCase() : '';
  if (radix === 'x' || radix === 'o' || radix === 'b') {
    const run = lexDigits(text, at + 2, DIGIT_RUNS[radix], true);
    if (run.error || !run.digits) return { error: run.error ?? 'a number with a prefix and no digits' };
    const bigint = text[run.end] === 'n';
    return { value: Number(`0${radix}${run.digits}`), decimal: null, end: run.end + (bigint ? 1 : 0), bigint };
  }
  if (text[at] === '0' && DECIMAL_DIGIT.test(text[at + 1] ?? '')) {
    // A leading zero: the legacy octal 017 (no fraction, no exponent), or,
    // with an 8 or a 9 among its digits, a decimal integer such as 08.
    const run = lexDigits(text, at, DIGIT_RUNS.plain, false);
    if (!/[89]/.test(run.digits)) return { value: Number(`0o${run.digits}`), decimal: null, end: run.end, bigint: false };
    return lexDecimalRest(text, run.digits, run.end, false);
  }
  if (text[at] === '0' && text[at + 1] === '_') return { error: 'a number with a digit separator after a leading 0' };
  const whole = lexDigits(text, at, DIGIT_RUNS.decimal, true);
  if (whole.error) return whole;
  return lexDecimalRest(text, whole.digits, whole.end, true);
}

// A decimal literal's fraction, exponent or BigInt suffix after its whole
// digits `whole`, which end at `at`.
function lexDecimalRest(text, whole, at, bigintAllowed) {
  let k = at;
  let fraction = null;
  if (text[k] === '.') {
    const run = lexDigits(text, k + 1, DIGIT_RUNS.decimal, true);
    if (run.error) return run;
    fraction = run.digits;
    k = run.end;
  }
  let exponent = '';
  if (text[k] === 'e' || text[k] === 'E') {
    let e = k + 1;
    const sign = text[e] === '+' || text[e] === '-' ? text[e++] : '';
    const run = lexDigits(text, e, DIGIT_RUNS.decimal, true);
    if (run.error || !run.digits) return { error: run.error ?? 'a number whose exponent has no digits' };
    exponent = `${text[k]}${sign}${run.digits}`;
    k = run.end;
  }
  if (text[k] === 'n') {
    if (!bigintAllowed || fraction !== null || exponent) return { error: 'a number with a BigInt suffix where JavaScript takes none' };
    return { value: NaN, end: k + 1, bigint: true };
  }
  // The table's digits, leading zeros and an empty fraction left out.
  const decimal = `${whole.replace(/^0+(?=\d)/, '') || '0'}${fraction ? `.${fraction}` : ''}${exponent}`;
  return { value: Number(decimal), decimal, end: k, bigint: false };
}
