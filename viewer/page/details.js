// The details that the viewer shows below a table: what else the script
// declares. The caption and the notes are drawing/caption.js's.

import { paragraph } from '../drawing/caption.js';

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
