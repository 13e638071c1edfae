// The table on show as text (CSV, or tab-separated for the clipboard), in
// the layout on show or one row per cell, and as HTML for printing.
'use strict';

// In a browser these come from the scripts loaded before this one.
const exported = typeof module === 'object'
  ? { ...require('./layout.js'), ...require('./numbers.js') }
  : { labelOf, isNumberText };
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
// (those with one value ticked too), then the value; the shape every tool
// reads, whatever the number of cells.
function* cellLinesOf(layout) {
  const { rows, columns } = layout;
  const fixed = layout.fixed ?? [];
  yield [...rows.variables, ...columns.variables, ...fixed].map((v) => v.name).concat(VALUE_HEADING);
  const fixedValues = fixed.map((f) => f.value);
  for (let r = 0; r < rows.count; r++) {
    const rowLabels = rows.variables.map((_, level) => labelAt(rows, level, r));
    for (let c = 0; c < columns.count; c++) {
      yield [...rowLabels, ...columns.variables.map((_, level) => labelAt(columns, level, c)), ...fixedValues, layout.cell(r, c)];
    }
  }
}

// A text that a spreadsheet would take for a formula (=, +, -, @, a tab or
// a CR first) is made inert by a leading apostrophe; numbers stay numbers.
function inert(text) {
  return /^[=+\-@\t\r]/.test(text) && !exported.isNumberText(text) ? `'${text}` : text;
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
  module.exports = { linesOf, cellLinesOf, csvPartsOf, tabbedOf, printHtmlOf, columnsPerPage, inert };
}
