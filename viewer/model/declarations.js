// What a table script declares, made into the table the viewer shows:
// its variables, the cells' texts, the caption and the notes.

import { cellText } from './numbers.js';
import { HOLE, readItem } from './script-data.js';

// The decimals to show: DECIMALS, when the script declares a whole number
// there; -1 for numbers as they are written.
export function decimalsOf(globals) {
  const value = globals.DECIMALS;
  return /^\d{1,2}$/.test(String(value)) ? Number(value) : -1;
}

function textOf(value) {
  return Array.isArray(value) ? value.join(', ') : String(value);
}

// Globals that the caption and the notes show, or that the table is.
const SHOWN_GLOBALS = new Set(['TITLE', 'NOTE', 'UNITS', 'LAST_UPDATE', 'NVAR', 'DATA']);
// A variable's fields that its headings are; the others go in its note.
const SHOWN_FIELDS = new Set(['NAME', 'VALUES']);

// A variable's fields besides its name and values, NOTE first, leaving out
// the empty texts that the preamble gives every field.
function footnoteFields(fields) {
  const entries = Object.entries(fields).filter(([key, value]) => !SHOWN_FIELDS.has(key) && value !== '' && value !== null);
  return entries.sort(([a], [b]) => Number(b === 'NOTE') - Number(a === 'NOTE'));
}

/**
 * A variable of the table: its name, its values' texts, the fields its
 * note shows and the number of its note's mark (0 for none).
 * @typedef {{ name: string, values: string[], fields: [string, unknown][], mark: number }} Variable
 */

// The table that `declarations` ({globals, vars}, the sandbox's reply) and
// `data` (the script's DATA list, as prepareScript reads it from `bytes`)
// describe, named `name`. Throws an Error that says what is wrong when they
// describe none.
export function tableOf({ globals, vars }, data, bytes, name) {
  const count = data.nvar;
  if (count < 1) throw new Error('The script declares no variables: NVAR is 0.');
  /** @type {Variable[]} */
  const variables = [];
  for (let i = 0; i < count; i++) {
    const v = vars?.[i];
    if (!v || !Array.isArray(v.VALUES) || v.VALUES.length === 0) {
      throw new Error(`Variable ${i + 1} of ${count}${v?.NAME ? ` (${v.NAME})` : ''} has no list of values (VAR[${i}].VALUES).`);
    }
    variables.push({ name: String(v.NAME), values: v.VALUES.map(String), fields: footnoteFields(v), mark: 0 });
  }
  // Each variable with a note or other fields has a numbered mark.
  let marks = 0;
  for (const v of variables) v.mark = v.fields.length ? ++marks : 0;
  const cells = variables.reduce((n, v) => n * v.values.length, 1);
  if (cells !== data.count) {
    const sizes = variables.map((v) => `${v.values.length} (${v.name})`).join(' × ');
    throw new Error(`The sizes disagree: ${sizes} make ${cells} cells, but DATA holds ${data.count} items.`);
  }
  const decimals = decimalsOf(globals);
  const { starts, long } = data;
  const text = (key) => (globals[key] === undefined || globals[key] === null ? '' : textOf(globals[key]));
  // The DATA item of cell k as the script writes it: its text, quotes
  // removed, its number, and whether it is quoted (a symbol such as "..");
  // null for a hole. The last one read is kept: a cell's text and number
  // are asked for one after the other, and are read from the bytes once.
  let lastIndex = -1;
  let lastItem = null;
  const item = (k) => {
    if (k === lastIndex) return lastItem;
    const at = starts[k];
    if (at === HOLE) lastItem = null;
    else if (long.has(k)) lastItem = { ...long.get(k), quoted: bytes[at] === 0x22 || bytes[at] === 0x27 };
    else lastItem = readItem(bytes, at);
    lastIndex = k;
    return lastItem;
  };
  return {
    name,
    title: text('TITLE') || name,
    // The caption's facts after the title, and the table's notes.
    facts: [['Units', text('UNITS')], ['Last update', text('LAST_UPDATE')]]
      .filter(([, value]) => value !== '').map(([label, value]) => `${label}: ${value}`),
    note: text('NOTE'),
    // The unit of the numbers, for a chart's axis and the exports.
    units: text('UNITS'),
    lastUpdate: text('LAST_UPDATE'),
    // DECIMALS, or -1 for numbers as they are written.
    decimals,
    // Everything else the script declares, for the details.
    others: Object.entries(globals).filter(([key]) => !SHOWN_GLOBALS.has(key)),
    variables,
    count: cells,
    // The text of cell k: the DATA item as written, a number rounded to
    // DECIMALS; quoted symbols such as ".." as they stand.
    item,
    cell(k) {
      const found = item(k);
      if (found === null) return '';
      return found.quoted ? found.text : cellText(found.text, decimals);
    },
    // The text of cell k unrounded: a number's decimal text as the table
    // writes it, for the exports that carry the number as text (CSV).
    exact(k) {
      const found = item(k);
      return found === null ? '' : found.text;
    },
    // The number of cell k as a page that loads the script has it, NaN
    // for a symbol or an empty cell.
    value: (k) => item(k)?.value ?? NaN,
  };
}

// A variable's note as one line of text: "NOTE text; CODES: a, b".
export function footnoteText(variable) {
  return variable.fields.map(([key, value]) => (key === 'NOTE' ? textOf(value) : `${key}: ${textOf(value)}`)).join('; ');
}

// The number of the table file's first variables that its STUB lines name,
// which the table file means as rows: the names of each STUB line up to
// the first HEADING line, counted as the converter splits them (at each
// «","», at most 21 in all). null where a HEADING line comes first.
export function stubCountOfTableFile(bytes) {
  const text = new TextDecoder('windows-1252').decode(bytes.subarray(0, Math.min(bytes.length, 1 << 20)));
  let names = 0;
  for (const line of text.split(/\r\n?/)) {
    const equals = line.indexOf('=');
    if (equals < 0) continue;
    const key = line.slice(0, equals).trim();
    if (key === 'DATA') break;
    if (key === 'HEADING') return names || null;
    if (key !== 'STUB') continue;
    let rest = line.slice(equals + 1);
    for (;;) {
      names++;
      const separator = rest.indexOf('","');
      if (separator < 0 || separator >= rest.length - 2 || names > 20) break;
      rest = rest.slice(separator + 2);
    }
  }
  return names || null;
}
