// The table on show as text (CSV, or tab-separated for the clipboard) and
// as one whole HTML table for printing, in the layout on show.
'use strict';

// Every line of the table as its cells' texts: a line of headings for each
// column variable, named in the last column of the row headings, then the
// row variables' names, then a line for each row with all its headings.
function linesOf(layout) {
  const { rows, columns, corner, table } = layout;
  const lines = [];
  columns.variables.forEach((variable, level) => {
    const line = new Array(corner + columns.count).fill('');
    line[corner - 1] = variable.name;
    for (let c = 0; c < columns.count; c++) line[corner + c] = labelOf(columns, level, c);
    lines.push(line);
  });
  if (rows.variables.length > 0) {
    lines.push([...rows.variables.map((v) => v.name), ...new Array(columns.count).fill('')]);
  }
  for (let r = 0; r < rows.count; r++) {
    const headings = rows.variables.length ? rows.variables.map((_, level) => labelOf(rows, level, r)) : [''];
    lines.push([...headings, ...table.cells.slice(r * columns.count, (r + 1) * columns.count)]);
  }
  return lines;
}

// Comma-separated values, lines ended by CR LF; a field with a comma, a
// quote or a line break goes in quotes, its quotes doubled.
function csvOf(layout) {
  const field = (text) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
  return linesOf(layout).map((line) => `${line.map(field).join(',')}\r\n`).join('');
}

// Tab-separated lines, as spreadsheets take them from the clipboard; tabs
// and line breaks inside a text become spaces.
function tabbedOf(layout) {
  const field = (text) => text.replace(/[\t\r\n]/g, ' ');
  return linesOf(layout).map((line) => line.map(field).join('\t')).join('\n');
}

function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// Browsers let a cell span at most 1000 columns; a value over more columns
// is named again in each part.
const MAX_COLSPAN = 1000;

// The whole table as one HTML table, its headings in a <thead> that each
// printed page repeats. Every row names all its headings, as a page may
// start anywhere in a group of rows.
function printHtmlOf(layout, captionText) {
  const { rows, columns, corner, table } = layout;
  const parts = [`<table><caption>${escapeHtml(captionText)}</caption><thead>`];
  columns.variables.forEach((variable, level) => {
    parts.push(`<tr><th scope="row" colspan="${corner}" class="variable">${escapeHtml(variable.name)}</th>`);
    for (let c = 0; c < columns.count;) {
      const end = Math.min((Math.floor(c / columns.spans[level]) + 1) * columns.spans[level], c + MAX_COLSPAN);
      parts.push(`<th scope="col" colspan="${end - c}">${escapeHtml(labelOf(columns, level, c))}</th>`);
      c = end;
    }
    parts.push('</tr>');
  });
  if (rows.variables.length > 0) {
    parts.push('<tr>', ...rows.variables.map((v) => `<th scope="col" class="variable">${escapeHtml(v.name)}</th>`));
    for (let c = 0; c < columns.count; c += MAX_COLSPAN) {
      parts.push(`<td colspan="${Math.min(MAX_COLSPAN, columns.count - c)}"></td>`);
    }
    parts.push('</tr>');
  }
  parts.push('</thead><tbody>');
  for (let r = 0; r < rows.count; r++) {
    parts.push('<tr>');
    if (rows.variables.length === 0) parts.push('<td></td>');
    rows.variables.forEach((_, level) => parts.push(`<th scope="row">${escapeHtml(labelOf(rows, level, r))}</th>`));
    for (let c = 0; c < columns.count; c++) {
      parts.push(`<td class="number">${escapeHtml(table.cells[r * columns.count + c])}</td>`);
    }
    parts.push('</tr>');
  }
  parts.push('</tbody></table>');
  return parts.join('');
}
