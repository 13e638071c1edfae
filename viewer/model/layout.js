// How a table is laid out: the first variables' values head the rows, the
// others' values head the columns, nested when there are several. The
// cells run row by row: the last variable changes fastest, the first
// slowest.

export function countOf(variables) {
  return variables.reduce((n, v) => n * v.values.length, 1);
}

// The rows and columns of `table` ({variables: [{name, values}], ...}) with
// its first `stubCount` variables as rows. spans[level] is the number of
// rows (or columns) under one value of that variable.
export function layoutOf(table, stubCount) {
  const side = (variables) => ({
    variables,
    count: countOf(variables),
    spans: variables.map((_, level) => countOf(variables.slice(level + 1))),
  });
  const rows = side(table.variables.slice(0, stubCount));
  const columns = side(table.variables.slice(stubCount));
  // Without row variables a column still holds the heading variables' names.
  return {
    table, rows, columns, corner: Math.max(rows.variables.length, 1),
    // The text of row r's cell in column c.
    cell: (r, c) => table.cell(r * columns.count + c),
    // Unrounded, where the table rounds (a table without exact(k) rounds
    // nothing).
    exact: (r, c) => (table.exact ?? table.cell)(r * columns.count + c),
  };
}

// The most characters that a cell draws: a longer text (an item of
// megabytes) is cut there, with an ellipsis. Its cell would not show more
// of it, and a browser takes seconds to lay megabytes out in one cell; the
// exports carry the text whole.
export const CELL_DRAWN = 1000;

export function drawnText(text) {
  return text.length > CELL_DRAWN ? `${text.slice(0, CELL_DRAWN - 1)}\u2026` : text;
}

// The value of the variable at `level` that heads row or column `index`:
// of the row `side.order` puts there, where the rows are sorted (view.js).
export function labelOf(side, level, index) {
  const { values } = side.variables[level];
  const at = side.order ? side.order[index] : index;
  return values[Math.floor(at / (side.strides ?? side.spans)[level]) % values.length];
}

// The widest of `texts` in characters, at least `least`, at most `most`.
function widest(texts, least, most) {
  let n = least;
  for (const t of texts) if (t.length > n) n = t.length;
  return Math.min(n, most);
}

// The least room a row heading gets, in characters, where its text is
// longer: enough for a word or a number to be read. A drawing counts them
// a digit wide, which is about what a bold letter averages.
export const LEAST_HEADING = 8;

// How much wider than a digit a bold heading's letter may be: a text is
// given that much room where it is to show whole.
export const BOLD_WIDTH = 1.3;

// Widths (in characters, or in digits as the drawing counts them;
// fractions of one too) that share `room` among columns that need `needs`,
// by need: a column that needs less than an even share gets what it needs,
// and what it leaves goes to the others. None gets less than `least`, or
// its need where that is less, while the room holds that much for each;
// in less room they start from an even share.
export function sharedByNeed(needs, room, least = LEAST_HEADING) {
  const floor = Math.min(least, room / needs.length);
  const widths = needs.map((need) => Math.min(need, floor));
  let left = room - widths.reduce((sum, w) => sum + w, 0);
  let wanting = needs.map((_, k) => k).filter((k) => needs[k] > widths[k]);
  while (left > 0 && wanting.length > 0) {
    const share = left / wanting.length;
    const filled = wanting.filter((k) => needs[k] - widths[k] <= share);
    if (filled.length === 0) {
      for (const k of wanting) widths[k] += share;
      break;
    }
    for (const k of filled) {
      left -= needs[k] - widths[k];
      widths[k] = needs[k];
    }
    wanting = wanting.filter((k) => !filled.includes(k));
  }
  return widths;
}

// The row headings together take this share of the box's container at
// most, unless they need more to keep LEAST_HEADING each.
export const LABELS_SHARE = 40;
// The cells' padding at either side, in rem, and in a table drawn smaller
// to make room for its row headings; its type is then at least this share
// of the page's.
const FULL_PADDING = 0.5;
const COMPACT_PADDING = 0.25;
export const LEAST_TYPE = 0.75;

/**
 * The row headings' room on screen, in digits, and the size to draw the
 * table at (its type, a share of the page's, and its cells' `padding` in
 * rem), for headings that need `needs` digits each to show whole, beside
 * data columns of `column` digits, in a container `width` pixels wide of
 * which the table's box takes `frame` for its border and scroll bar, at a
 * digit `ch` pixels wide at the full size and `rem` pixels a rem. The
 * headings get LABELS_SHARE percent of the width; more where that is too
 * little for LEAST_HEADING digits each (about as many bold letters) where
 * their texts are longer, as long as a column of numbers stays in sight;
 * where even that does not hold them (four long row variables on a
 * phone), the padding narrows and the type shrinks until it does, down to
 * LEAST_TYPE, and the headings take what the column of numbers leaves.
 * @param {number[]} needs
 * @param {number} column
 * @param {{ width: number, frame: number, ch: number, rem: number }} box
 * @returns {{ type: number, padding: number, room: number }}
 */
export function headingRoomOf(needs, column, { width, frame, ch, rem }) {
  // Each heading column's padding and border, and what a column of
  // numbers leaves but for its digits (less a few pixels' slack).
  const at = (padding) => {
    const edge = 2 * padding * rem + 2;
    return { padding, edges: needs.length * edge, spare: width - frame - edge - 4 };
  };
  const floor = needs.reduce((sum, need) => sum + Math.min(need, LEAST_HEADING), 0);
  let fit = at(FULL_PADDING);
  let type = 1;
  if ((floor + column) * ch + fit.edges > fit.spare) {
    fit = at(COMPACT_PADDING);
    type = Math.floor((100 * (fit.spare - fit.edges)) / ((floor + column) * ch)) / 100;
    type = Math.min(1, Math.max(LEAST_TYPE, type));
  }
  const digit = ch * type;
  const pixels = Math.max((width * LABELS_SHARE) / 100, Math.min(floor * digit + fit.edges, fit.spare - column * digit));
  return { type, padding: fit.padding, room: Math.max(0, pixels - fit.edges) / digit };
}

// Widths in characters: of each row variable's column, and of every data
// column (measured on the cells that `sample` gives, a few thousand at
// most); and the data columns' in digits (`dataDigits`), their numbers'
// digits or their bold headings' letters, whichever are wider. Long
// headings are cut with an ellipsis, and the row headings share `room`
// characters by need (sharedByNeed).
export function widthsOf(layout, sample, room = Infinity) {
  // A variable's name carries the mark of its note, where it has one.
  const named = (v) => (v.mark ? `${v.name} [${v.mark}]` : v.name);
  const labels = layout.rows.variables.map((v) => widest([named(v), ...v.values], 3, 40));
  const columns = layout.columns.variables;
  const innermost = columns.length ? columns[columns.length - 1].values : [];
  const headings = widest(innermost, 4, 16);
  const numbers = widest(sample, 0, 16);
  const needs = labels.length ? labels : [widest(columns.map(named), 3, 40)];
  return { labels: sharedByNeed(needs, room), data: Math.max(headings, numbers), dataDigits: Math.max(headings * BOLD_WIDTH, numbers) };
}

// The first row (or column) in sight and how many to draw, for `count` of
// them `step` pixels apart, one each `scrollStep` pixels of scrolling,
// scrolled by `scroll`, in `room` pixels, in a canvas of `extent` pixels,
// at most `most`. One more is drawn than fits whole, to fill the room,
// except at the end: the window must never be longer than the canvas left
// below it, or it would be pushed up and its headings with it.
export function spanInSight(count, scroll, room, step, scrollStep, extent, most) {
  const whole = Math.max(1, Math.floor(room / step));
  let first = Math.min(Math.round(scroll / scrollStep), Math.max(0, count - whole));
  let drawn = Math.min(whole + 1, count - first, most);
  if (scroll + drawn * step > extent) {
    first = Math.max(0, count - whole);
    drawn = Math.min(count - first, most);
  }
  return [first, drawn];
}
