// The caption above a table and the notes below it, as every drawing of
// the table gives them: the viewer page and the element as elements of
// the page (caption-elements.js), print, CSV and XLSX as lines of text.
// Nothing here needs a page: the XLSX Worker has none.

import { footnoteText } from '../model/declarations.js';
import { fixedText } from '../model/view.js';

/**
 * A variable's note, under the mark its heading carries.
 * @typedef {{ mark: number, name: string, text: string }} VariableNote
 */

/**
 * What goes around a layout: its title, the variables that show one value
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
 * table and below it in a file: the title, the one-value variables, units and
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
