// The table on show as text (CSV, or tab-separated for the clipboard), in
// the layout on show or one row per cell.

import { footnoteText } from '../model/declarations.js';
import { labelOf } from '../model/layout.js';
import { isNumberText } from '../model/numbers.js';
import { fixedText } from '../model/view.js';

// The heading of the value column where no variable heads the columns.
export const VALUE_HEADING = 'Value';

// Every line of the table in `layout` as its cells' texts: a line of
// headings for each column variable, named in the last column of the row
// headings, then the row variables' names, then a line for each row with
// all its headings. Every column is headed.
export function* linesOf(layout) {
  const { rows, columns, corner } = layout;
  for (const [level, variable] of columns.variables.entries()) {
    const line = new Array(corner + columns.count).fill('');
    line[corner - 1] = variable.name;
    for (let c = 0; c < columns.count; c++) line[corner + c] = labelOf(columns, level, c);
    yield line;
  }
  if (rows.variables.length > 0) {
    const rest = new Array(columns.count).fill('');
    if (columns.variables.length === 0) rest[0] = VALUE_HEADING;
    yield [...rows.variables.map((v) => v.name), ...rest];
  }
  for (let r = 0; r < rows.count; r++) {
    const line = rows.variables.length ? rows.variables.map((_, level) => labelOf(rows, level, r)) : [''];
    for (let c = 0; c < columns.count; c++) line.push(layout.cell(r, c));
    yield line;
  }
}

// One line per cell of the layout on show: a column for each variable
// (those with one value ticked too), then the value, unrounded; the shape
// every tool reads, whatever the number of cells.
export function* cellLinesOf(layout) {
  const { rows, columns } = layout;
  const fixed = layout.fixed ?? [];
  yield [...rows.variables, ...columns.variables, ...fixed].map((v) => v.name).concat(VALUE_HEADING);
  const fixedValues = fixed.map((f) => f.value);
  for (let r = 0; r < rows.count; r++) {
    const rowLabels = rows.variables.map((_, level) => labelOf(rows, level, r));
    for (let c = 0; c < columns.count; c++) {
      yield [...rowLabels, ...columns.variables.map((_, level) => labelOf(columns, level, c)), ...fixedValues, layout.exact(r, c)];
    }
  }
}

// A text that a spreadsheet reading it would take for a formula, made
// inert by a leading apostrophe. A formula starts with "=", "@" (an old
// form of it), or a tab or a CR before one; a "+" or a "-" starts one
// where what follows reads as an expression: numbers stay numbers, and a
// sign alone (a symbol), or a sign, a blank and words ("- of which")
// stay as they are, so long as they hold nothing that calls a function,
// links to another program or sheet, compares or names a cell: no "(",
// "|", "!", "=", "@" and no cell reference such as A1.
function isFormula(text) {
  if (/^[=@\t\r]/.test(text)) return true;
  if (!/^[+-]/.test(text) || isNumberText(text) || text.length === 1) return false;
  const words = /^[+-] +\p{L}/u.test(text);
  return !words || /[(|!=@]|\b\$?[A-Za-z]{1,3}\$?\d/.test(text);
}

export function inert(text) {
  return isFormula(text) ? `'${text}` : text;
}

// What goes above the layout on show and below it, as lists of texts:
// the caption (title, the variables cut to one value, units, last update)
// and the notes (the table's, then each variable's under its mark).
export function captionAndNotesOf(layout) {
  const { table } = layout;
  const caption = [table.title, fixedText(layout), ...table.facts];
  const notes = [table.note, ...table.variables.filter((v) => v.mark).map((v) => `[${v.mark}] ${v.name}: ${footnoteText(v)}`)];
  return { caption: caption.filter(Boolean), notes: notes.filter(Boolean) };
}

// The lines of the CSV file of the layout on show: its caption, an empty
// line, the table as linesOf gives it, an empty line and the notes.
export function* layoutCsvLinesOf(layout) {
  const { caption, notes } = captionAndNotesOf(layout);
  for (const text of caption) yield [text];
  yield [];
  yield* linesOf(layout);
  if (notes.length) yield [];
  for (const text of notes) yield [text];
}

function csvField(text) {
  const safe = inert(text);
  return /[",\r\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

// The texts of a CSV file (UTF-8 with a byte-order mark, so that
// spreadsheets read it as UTF-8; CR LF lines), in pieces of about a
// megabyte, for a Blob.
export function csvPartsOf(lines) {
  const parts = ['\ufeff'];
  let piece = '';
  for (const line of lines) {
    piece += `${line.map(csvField).join(',')}\r\n`;
    if (piece.length > 1 << 20) {
      parts.push(piece);
      piece = '';
    }
  }
  parts.push(piece);
  return parts;
}

// Tab-separated lines, as spreadsheets take them from the clipboard; tabs
// and line breaks inside a text become spaces.
export function tabbedOf(lines) {
  const out = [];
  for (const line of lines) out.push(line.map((text) => inert(text).replace(/[\t\r\n]/g, ' ')).join('\t'));
  return out.join('\n');
}
