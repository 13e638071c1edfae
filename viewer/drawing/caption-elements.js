// The caption and notes of a table (caption.js) as elements of the page,
// for the viewer page and the element.

/** @typedef {import('./caption.js').CaptionAndNotes} CaptionAndNotes */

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
