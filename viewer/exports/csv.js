// The table on show as text (CSV, or tab-separated for the clipboard), in
// the layout on show or one row per cell.

import { captionAndNotesOf, textLinesOf } from '../drawing/caption.js';
import { VALUE_HEADING, headLinesOf, rowLinesOf, textColumnOf } from '../drawing/cell-plan.js';
import { isNumberText } from '../model/numbers.js';

// A file has no merged cells: every row and every column names all its
// headings.
const EVERY_HEADING = { maxColspan: 1, maxRowspan: 1 };

/**
 * A line of the cell plan as texts, `width` of them, each heading's at its
 * place.
 * @param {import('../drawing/cell-plan.js').HeadLine | import('../drawing/cell-plan.js').RowLine} line
 * @param {number} width
 */
function textLineOf(line, width) {
  const texts = new Array(width).fill('');
  for (const cell of line.headings) texts[textColumnOf(cell)] = cell.text;
  if (line.kind === 'row') for (const cell of line.cells) texts[cell.column] = cell.text;
  else for (const cell of line.cells) texts[textColumnOf(cell)] = cell.text;
  return texts;
}

// Every line of the table in `layout` as its cells' texts: a line of
// headings for each column variable, named in the last column of the row
// headings, then the row variables' names, then a line for each row with
// all its headings. Every column is headed.
export function* linesOf(layout) {
  const width = layout.corner + layout.columns.count;
  for (const line of headLinesOf(layout, EVERY_HEADING)) yield textLineOf(line, width);
  for (const line of rowLinesOf(layout, EVERY_HEADING)) yield textLineOf(line, width);
}

// The names over the lines of cellRecordsOf: a column for each variable
// (those that show one value, in the caption, too), then the value.
export function cellHeadingsOf(layout) {
  const { rows, columns } = layout;
  return [...rows.variables, ...columns.variables, ...(layout.fixed ?? [])].map((v) => v.name).concat(VALUE_HEADING);
}

/**
 * Each cell of the layout on show (the cell plan's), with the labels that
 * place it: its row's headings, its column's, the values of the variables
 * that show one value.
 * @returns {Generator<{ labels: string[], cell: import('../drawing/cell-plan.js').DataCell }>}
 */
export function* cellRecordsOf(layout) {
  const fixedValues = (layout.fixed ?? []).map((f) => f.value);
  const columnLabels = [...headLinesOf(layout, EVERY_HEADING)]
    .filter((line) => line.kind === 'columns').map((line) => line.cells.map((cell) => cell.text));
  for (const line of rowLinesOf(layout, EVERY_HEADING)) {
    const rowLabels = line.headings.filter((cell) => cell.kind === 'heading').map((cell) => cell.text);
    for (const cell of line.cells) {
      yield { labels: [...rowLabels, ...columnLabels.map((labels) => labels[cell.dataColumn]), ...fixedValues], cell };
    }
  }
}

// One line per cell of the layout on show: a column for each variable
// (those that show one value too), then the value, unrounded; the shape
// every tool reads, whatever the number of cells.
export function* cellLinesOf(layout) {
  yield cellHeadingsOf(layout);
  for (const { labels, cell } of cellRecordsOf(layout)) yield [...labels, cell.exact];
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

// The lines of the CSV file of the layout on show: its caption, an empty
// line, the table as linesOf gives it, an empty line and the notes.
export function* layoutCsvLinesOf(layout) {
  const { caption, notes } = textLinesOf(captionAndNotesOf(layout));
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
