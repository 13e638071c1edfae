// The caption, notes and details that the viewer shows around a table, as
// elements of the page.

import { footnoteText } from '../model/declarations.js';
import { fixedText } from '../model/view.js';

function textOf(value) {
  return Array.isArray(value) ? value.join(', ') : String(value);
}

// Terms and their texts, as a <dl>.
function listOf(entries) {
  const list = document.createElement('dl');
  for (const [term, value] of entries) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = textOf(value);
    list.append(dt, dd);
  }
  return list;
}

// A paragraph of `text`, with its id (none where null) and class.
export function paragraph(id, className, text) {
  const p = document.createElement('p');
  if (id) p.id = id;
  p.className = className;
  p.textContent = text;
  return p;
}

// The caption above the table: the title, the variables cut to one value,
// then units and last update, then the table's note.
export function captionOf(table, layout) {
  const caption = document.createElement('div');
  caption.className = 'caption';
  const title = document.createElement('h2');
  title.id = 'table-title';
  title.textContent = table.title;
  caption.append(title);
  if (layout.fixed.length) caption.append(paragraph('table-fixed', 'facts fixed', fixedText(layout)));
  if (table.facts.length) caption.append(paragraph('table-facts', 'facts', table.facts.join(' · ')));
  if (table.note) caption.append(paragraph('table-note', 'note', table.note));
  return caption;
}

// Each variable's note and other fields, under the mark its heading
// carries.
export function variableNotesOf(table) {
  const list = document.createElement('ol');
  list.id = 'variable-notes';
  list.className = 'notes';
  for (const variable of table.variables.filter((v) => v.mark)) {
    const item = document.createElement('li');
    item.id = `variable-note-${variable.mark}`;
    item.value = variable.mark;
    const name = document.createElement('strong');
    name.textContent = `${variable.name}: `;
    item.append(name, footnoteText(variable));
    list.append(item);
  }
  return list;
}

// Everything else that the script declares, as text.
export function detailsOf(table) {
  const details = document.createElement('details');
  details.id = 'details';
  const summary = document.createElement('summary');
  summary.textContent = 'Other declarations of the script';
  details.append(summary);
  if (table.others.length) details.append(listOf(table.others));
  else details.append(paragraph(null, '', 'The script declares nothing else.'));
  return details;
}
