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
// longer: enough for a word or a number to be read.
export const LEAST_HEADING = 8;

// Widths in characters (fractions of one too) that share `room` among
// columns that need `needs`,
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

// Widths in characters: of each row variable's column, and of every data
// column (measured on the cells that `sample` gives, a few thousand at
// most). Long headings are cut with an ellipsis, and the row headings
// share `room` characters by need (sharedByNeed).
export function widthsOf(layout, sample, room = Infinity) {
  // A variable's name carries the mark of its note, where it has one.
  const named = (v) => (v.mark ? `${v.name} [${v.mark}]` : v.name);
  const labels = layout.rows.variables.map((v) => widest([named(v), ...v.values], 3, 40));
  const columns = layout.columns.variables;
  const innermost = columns.length ? columns[columns.length - 1].values : [];
  const data = widest([...innermost, ...sample], 4, 16);
  const needs = labels.length ? labels : [widest(columns.map(named), 3, 40)];
  return { labels: sharedByNeed(needs, room), data };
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
