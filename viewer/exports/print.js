// The table on show as HTML for printing, in blocks of the columns that fit
// across a page.

import { headLinesOf, rowLinesOf } from '../drawing/cell-plan.js';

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

// A heading of the cell plan as HTML, in a line of `kind` (the plan's):
// a variable's name heads its line of values, or the column of its row
// headings.
function printHeadingOf(cell, kind) {
  const text = escapeHtml(cell.text);
  switch (cell.kind) {
    case 'variable':
      return kind === 'columns'
        ? `<th scope="row" colspan="${cell.colspan}" class="variable">${text}</th>`
        : `<th scope="col" class="variable">${text}</th>`;
    case 'value':
      return `<th scope="col" class="variable">${text}</th>`;
    case 'heading':
      return kind === 'columns' ? `<th scope="col" colspan="${cell.colspan}">${text}</th>` : `<th scope="row">${text}</th>`;
    default:
      return kind === 'names' ? `<td colspan="${cell.colspan}"></td>` : '<td></td>';
  }
}

// Columns [first, end) of the table as one HTML table, its headings in a
// <thead> that each printed page repeats. Every row names all its
// headings, as a page may start anywhere in a group of rows.
function printBlockOf(layout, first, end) {
  const part = { firstColumn: first, columnCount: end - first, maxColspan: MAX_COLSPAN, maxRowspan: 1 };
  const parts = ['<table><thead>'];
  for (const { kind, headings, cells } of headLinesOf(layout, part)) {
    parts.push('<tr>', ...[...headings, ...cells].map((cell) => printHeadingOf(cell, kind)), '</tr>');
  }
  parts.push('</thead><tbody>');
  for (const { kind, headings, cells } of rowLinesOf(layout, part)) {
    parts.push('<tr>', ...headings.map((cell) => printHeadingOf(cell, kind)));
    for (const cell of cells) parts.push(`<td class="number">${escapeHtml(cell.text)}</td>`);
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
