// The caption above a table and the notes below it, as every drawing of
// the table gives them: the viewer page and the element as elements of
// the page, print, CSV and XLSX as lines of text.

import { footnoteText } from '../model/declarations.js';
import { fixedText } from '../model/view.js';

/**
 * A variable's note, under the mark its heading carries.
 * @typedef {{ mark: number, name: string, text: string }} VariableNote
 */

/**
 * What goes around a layout: its title, the variables cut to one value
 * ('' for none), units and last update, the table's note ('' for none) and
 * each variable's note.
 * @typedef {{ title: string, fixed: string, facts: string[], note: string, variables: VariableNote[] }} CaptionAndNotes
 */

/**
 * The caption and notes of `layout` (view.js's arrange).
 * @param {{ table: { title: string, facts: string[], note: string,
 *   variables: import('../model/declarations.js').Variable[] }, fixed: { name: string, value: string }[] }} layout
 * @returns {CaptionAndNotes}
 */
export function captionAndNotesOf(layout) {
  const { table } = layout;
  return {
    title: table.title,
    fixed: fixedText(layout),
    facts: table.facts,
    note: table.note,
    variables: table.variables.filter((v) => v.mark).map((v) => ({ mark: v.mark, name: v.name, text: footnoteText(v) })),
  };
}

/**
 * The caption and the notes as lines of text, for what goes above a
 * table and below it in a file: the title, the cut variables, units and
 * last update; the table's note, then each variable's under its mark.
 * @param {CaptionAndNotes} parts
 * @returns {{ caption: string[], notes: string[] }}
 */
export function textLinesOf(parts) {
  return {
    caption: [parts.title, parts.fixed, ...parts.facts].filter(Boolean),
    notes: [parts.note, ...parts.variables.map((v) => `[${v.mark}] ${v.name}: ${v.text}`)].filter(Boolean),
  };
}

// A paragraph of `text`, with its id (none where null) and class.
export function paragraph(id, className, text) {
  const p = document.createElement('p');
  if (id) p.id = id;
  p.className = className;
  p.textContent = text;
  return p;
}

/**
 * The caption as an element: the title in a `title.tag` element (the
 * page's heading, or the element's own line) with `title.id` and
 * `title.className` where given, then the cut variables, units and last
 * update, and the table's note.
 * @param {CaptionAndNotes} parts
 * @param {{ tag: string, id?: string, className?: string }} title
 */
export function captionOf(parts, title) {
  const caption = document.createElement('div');
  caption.className = 'caption';
  const heading = document.createElement(title.tag);
  if (title.id) heading.id = title.id;
  if (title.className) heading.className = title.className;
  heading.textContent = parts.title;
  caption.append(heading);
  if (parts.fixed) caption.append(paragraph('table-fixed', 'facts fixed', parts.fixed));
  if (parts.facts.length) caption.append(paragraph('table-facts', 'facts', parts.facts.join(' · ')));
  if (parts.note) caption.append(paragraph('table-note', 'note', parts.note));
  return caption;
}

/**
 * Each variable's note and other fields, under the mark its heading
 * carries, as a list.
 * @param {CaptionAndNotes} parts
 */
export function variableNotesOf(parts) {
  const list = document.createElement('ol');
  list.id = 'variable-notes';
  list.className = 'notes';
  for (const { mark, name, text } of parts.variables) {
    const item = document.createElement('li');
    item.id = `variable-note-${mark}`;
    item.value = mark;
    const strong = document.createElement('strong');
    strong.textContent = `${name}: `;
    item.append(strong, text);
    list.append(item);
  }
  return list;
}
