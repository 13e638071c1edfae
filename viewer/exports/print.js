// The table on show as HTML for printing, in blocks of the columns that fit
// across a page.

import { VALUE_HEADING } from './csv.js';
import { drawnText, labelOf } from '../model/layout.js';
import { grouped } from '../model/view.js';

function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// Browsers let a cell span at most 1000 columns; a value over more columns
// is named again in each part.
const MAX_COLSPAN = 1000;
// The characters that fit across a printed page at the print's font size.
const PAGE_CHARACTERS = 120;

// The data columns that fit across a page beside the row headings.
export function columnsPerPage(widths) {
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
      parts.push(`<th scope="col" colspan="${next - c}">${escapeHtml(labelOf(columns, level, c))}</th>`);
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
    rows.variables.forEach((_, level) => parts.push(`<th scope="row">${escapeHtml(labelOf(rows, level, r))}</th>`));
    for (let c = first; c < end; c++) {
      parts.push(`<td class="number">${escapeHtml(drawnText(layout.cell(r, c)))}</td>`);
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
export function printHtmlOf(layout, widths, caption, notes) {
  const perPage = columnsPerPage(widths);
  const [title, ...facts] = caption;
  const parts = [`<h2>${escapeHtml(title)}</h2>`, ...facts.map((fact) => `<p>${escapeHtml(fact)}</p>`)];
  for (let c = 0; c < layout.columns.count; c += perPage) {
    parts.push(printBlockOf(layout, c, Math.min(c + perPage, layout.columns.count)));
  }
  parts.push(...notes.map((note) => `<p class="note">${escapeHtml(note)}</p>`));
  return parts.join('');
}

// The most cells a print takes. A browser makes the print's HTML and lays
// it out on the page's own thread at about 6 µs a cell (Chromium, on the
// machine of docs/performance.md), so that 20,000 cells keep that under
// 200 ms, and 20,000 cells are some 40 printed pages already; 5.4 million
// never finished.
export const MAX_PRINTED_CELLS = 20000;

// What the print says in place of a view too big to print (`layout`,
// view.js's arrange), or null for a view that prints.
export function printRefusalOf(layout) {
  const cells = layout.rows.count * layout.columns.count;
  if (cells <= MAX_PRINTED_CELLS) return null;
  return `This view is too big to print: ${grouped(cells)} cells, where a print takes at most ${grouped(MAX_PRINTED_CELLS)}. `
    + 'Tick fewer values to print it, or save it as CSV or XLSX.';
}
