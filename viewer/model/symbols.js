// What a cell that holds a symbol in place of a number (such as "..")
// says in words, for readers who hear the table rather than see it.

import { isNumberText } from './numbers.js';

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// A symbol is a mark of a few characters; a longer text in a cell reads as
// it stands. Only the start of a long note is searched for what a symbol
// means, so that no table's note makes the search slow.
const MAX_SYMBOL = 8;
const MAX_NOTE_SEARCHED = 10000;

// The words of `note` that explain `symbol`: in "Symbol - means nil, ..
// not available." the symbol "-" is "nil" and ".." "not available". The
// symbol must stand alone (blanks or the note's ends around it), and its
// explanation runs to the next comma, semicolon or full stop. Null where
// the note does not explain it.
/**
 * @param {string} symbol
 * @param {string} note
 * @returns {string | null}
 */
export function meaningOf(symbol, note) {
  const pattern = new RegExp(`(?:^|[\\s(,;:])${escaped(symbol)}\\s+(?:(?:means|is|are|stands for)\\s+|[=:]\\s*)?`
    + '([^\\s.,;:=][^,;]*?)\\s*(?=[,;)]|\\.(?:\\s|$)|$)', 'i');
  const found = pattern.exec(note.slice(0, MAX_NOTE_SEARCHED));
  return found ? found[1] : null;
}

// The text alternative of a cell whose text is `text`: null for a number,
// an empty cell or a text longer than a symbol, which read as they stand;
// for a symbol, what the table's note says it means, or that it is a
// symbol.
/**
 * @param {string} text
 * @param {string} note
 * @returns {string | null}
 */
export function symbolText(text, note) {
  if (text === '' || text.length > MAX_SYMBOL || isNumberText(text)) return null;
  const meaning = meaningOf(text, note);
  return meaning ? `${meaning} (${text})` : `symbol ${text}`;
}
