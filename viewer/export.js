// The table on show as text (CSV, or tab-separated for the clipboard), in
// the layout on show or one row per cell, and as HTML for printing.
'use strict';

// In a browser these come from the scripts loaded before this one.
const exported = typeof module === 'object'
  ? { ...require('./layout.js'), ...require('./numbers.js'), ...require('./declarations.js'), ...require('./view.js') }
  : { labelOf, isNumberText, footnoteText, fixedText };
const labelAt = exported.labelOf;

// The heading of the value column where no variable heads the columns.
const VALUE_HEADING = 'Value';

// Every line of the table in `layout` as its cells' texts: a line of
// headings for each column variable, named in the last column of the row
// headings, then the row variables' names, then a line for each row with
// all its headings. Every column is headed.
function* linesOf(layout) {
  const { rows, columns, corner } = layout;
  for (const [level, variable] of columns.variables.entries()) {
    const line = new Array(corner + columns.count).fill('');
    line[corner - 1] = variable.name;
    for (let c = 0; c < columns.count; c++) line[corner + c] = labelAt(columns, level, c);
    yield line;
  }
  if (rows.variables.length > 0) {
    const rest = new Array(columns.count).fill('');
    if (columns.variables.length === 0) rest[0] = VALUE_HEADING;
    yield [...rows.variables.map((v) => v.name), ...rest];
  }
  for (let r = 0; r < rows.count; r++) {
    const line = rows.variables.length ? rows.variables.map((_, level) => labelAt(rows, level, r)) : [''];
    for (let c = 0; c < columns.count; c++) line.push(layout.cell(r, c));
    yield line;
  }
}

// One line per cell of the layout on show: a column for each variable
// (those with one value ticked too), then the value, unrounded; the shape
// every tool reads, whatever the number of cells.
function* cellLinesOf(layout) {
  const { rows, columns } = layout;
  const fixed = layout.fixed ?? [];
  yield [...rows.variables, ...columns.variables, ...fixed].map((v) => v.name).concat(VALUE_HEADING);
  const fixedValues = fixed.map((f) => f.value);
  for (let r = 0; r < rows.count; r++) {
    const rowLabels = rows.variables.map((_, level) => labelAt(rows, level, r));
    for (let c = 0; c < columns.count; c++) {
      yield [...rowLabels, ...columns.variables.map((_, level) => labelAt(columns, level, c)), ...fixedValues, layout.exact(r, c)];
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
  if (!/^[+-]/.test(text) || exported.isNumberText(text) || text.length === 1) return false;
  const words = /^[+-] +\p{L}/u.test(text);
  return !words || /[(|!=@]|\b\$?[A-Za-z]{1,3}\$?\d/.test(text);
}

function inert(text) {
  return isFormula(text) ? `'${text}` : text;
}

// What goes above the layout on show and below it, as lists of texts:
// the caption (title, the variables cut to one value, units, last update)
// and the notes (the table's, then each variable's under its mark).
function captionAndNotesOf(layout) {
  const { table } = layout;
  const caption = [table.title, exported.fixedText(layout), ...table.facts];
  const notes = [table.note, ...table.variables.filter((v) => v.mark).map((v) => `[${v.mark}] ${v.name}: ${exported.footnoteText(v)}`)];
  return { caption: caption.filter(Boolean), notes: notes.filter(Boolean) };
}

// The lines of the CSV file of the layout on show: its caption, an empty
// line, the table as linesOf gives it, an empty line and the notes.
function* layoutCsvLinesOf(layout) {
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
function csvPartsOf(lines) {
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
function tabbedOf(lines) {
  const out = [];
  for (const line of lines) out.push(line.map((text) => inert(text).replace(/[\t\r\n]/g, ' ')).join('\t'));
  return out.join('\n');
}

function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// Browsers let a cell span at most 1000 columns; a value over more columns
// is named again in each part.
const MAX_COLSPAN = 1000;
// The characters that fit across a printed page at the print's font size.
const PAGE_CHARACTERS = 120;

// The data columns that fit across a page beside the row headings.
function columnsPerPage(widths) {
  const labels = widths.labels.reduce((n, w) => n + w + 2, 0);
  return Math.max(1, Math.floor((PAGE_CHARACTERS - Math.min(labels, PAGE_CHARACTERS / 2)) / (widths.data + 2)));
}

// Columns [first, end) of the table as one HTML table, its headings in a
// <thead> that each printed page repeats. Every row names all its
// headings, as a page may start anywhere in a group of rows.
function printBlockOf(layout, first, end) {
  const { rows, columns, corner } = layout;
  const parts = ['<table><thead>'];
  columns.variables.forEach((variable, level) => {
    parts.push(`<tr><th scope="row" colspan="${corner}" class="variable">${escapeHtml(variable.name)}</th>`);
    for (let c = first; c < end;) {
      const next = Math.min((Math.floor(c / columns.spans[level]) + 1) * columns.spans[level], c + MAX_COLSPAN, end);
      parts.push(`<th scope="col" colspan="${next - c}">${escapeHtml(labelAt(columns, level, c))}</th>`);
      c = next;
    }
    parts.push('</tr>');
  });
  if (rows.variables.length > 0) {
    parts.push('<tr>', ...rows.variables.map((v) => `<th scope="col" class="variable">${escapeHtml(v.name)}</th>`));
    if (columns.variables.length === 0) parts.push(`<th scope="col" class="variable">${VALUE_HEADING}</th>`);
    else parts.push(`<td colspan="${Math.min(MAX_COLSPAN, end - first)}"></td>`);
    parts.push('</tr>');
  }
  parts.push('</thead><tbody>');
  for (let r = 0; r < rows.count; r++) {
    parts.push('<tr>');
    if (rows.variables.length === 0) parts.push('<td></td>');
    rows.variables.forEach((_, level) => parts.push(`<th scope="row">${escapeHtml(labelAt(rows, level, r))}</th>`));
    for (let c = first; c < end; c++) {
      parts.push(`<td class="number">${escapeHtml(layout.cell(r, c))}</td>`);
    }
    parts.push('</tr>');
  }
  parts.push('</tbody></table>');
  return parts.join('');
}

// The whole table for printing: its caption (title, then units and last
// update), the table in blocks of as many columns as fit across a page,
// each block with its row headings, then the notes. `caption` and `notes`
// are lists of texts.
function printHtmlOf(layout, widths, caption, notes) {
  const perPage = columnsPerPage(widths);
  const [title, ...facts] = caption;
  const parts = [`<h2>${escapeHtml(title)}</h2>`, ...facts.map((fact) => `<p>${escapeHtml(fact)}</p>`)];
  for (let c = 0; c < layout.columns.count; c += perPage) {
    parts.push(printBlockOf(layout, c, Math.min(c + perPage, layout.columns.count)));
  }
  parts.push(...notes.map((note) => `<p class="note">${escapeHtml(note)}</p>`));
  return parts.join('');
}

if (typeof module === 'object') {
  module.exports = { linesOf, cellLinesOf, captionAndNotesOf, layoutCsvLinesOf, csvPartsOf, tabbedOf, printHtmlOf, columnsPerPage, inert };
}
