// Where a key moves the cursor of a table read as a grid: the arrows a
// cell, Home and End to the row's ends, Ctrl+Home and Ctrl+End to the
// table's corners, PageUp and PageDown a page of rows. Positions count the
// whole table's rows and columns from 0, headings included, so that a
// reader reaches every cell whatever part of the table is drawn.

/** @typedef {{row: number, column: number}} Position */

// Where the key `press` moves the cursor from `position`. `cell` is the
// cell that covers `position` (a heading over several columns, say: its
// first row and column and how many it covers): a step
// leaves it, while the other coordinate stays the cursor's, so that a
// reader who steps up into a heading and down again is back in the same
// column. `extents` are the table's rows and columns and the rows of a
// page. Returns the new position, or null for a key that moves nothing.
/**
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean}} press
 * @param {Position} position
 * @param {{rows: number, columns: number, page: number}} extents
 * @param {{row: number, column: number, rows: number, columns: number}} [cell]
 * @returns {Position | null}
 */
export function movedBy(press, position, extents, cell = { ...position, rows: 1, columns: 1 }) {
  const { row, column } = position;
  const lastRow = extents.rows - 1;
  const lastColumn = extents.columns - 1;
  const clamp = (value, last) => Math.max(0, Math.min(value, last));
  // At an edge a step stays in the cell, at the cursor's place.
  const across = (to) => (to < 0 || to > lastColumn ? column : to);
  const down = (to) => (to < 0 || to > lastRow ? row : to);
  const corner = press.ctrlKey || press.metaKey;
  switch (press.key) {
    case 'ArrowRight': return { row, column: across(cell.column + cell.columns) };
    case 'ArrowLeft': return { row, column: across(cell.column - 1) };
    case 'ArrowDown': return { row: down(cell.row + cell.rows), column };
    case 'ArrowUp': return { row: down(cell.row - 1), column };
    case 'Home': return corner ? { row: 0, column: 0 } : { row, column: 0 };
    case 'End': return corner ? { row: lastRow, column: lastColumn } : { row, column: lastColumn };
    case 'PageDown': return { row: clamp(row + Math.max(1, extents.page), lastRow), column };
    case 'PageUp': return { row: clamp(row - Math.max(1, extents.page), lastRow), column };
    default: return null;
  }
}

// The cell of the whole table that covers `position`, as its first row and
// column and its rows and columns, for `layout` (layout.js's layoutOf, or
// view.js's arrange): the column variables' rows of headings, the row of
// the row variables' names, then a row for each row of data, its headings
// first.
/**
 * @param {any} layout
 * @param {Position} position
 * @returns {{row: number, column: number, rows: number, columns: number}}
 */
export function cellAround(layout, { row, column }) {
  const { rows, columns, corner } = layout;
  const levels = columns.variables.length;
  const headRows = levels + (rows.variables.length ? 1 : 0);
  const one = { row, column, rows: 1, columns: 1 };
  // A run of `span` rows or columns of `count`, around `index`.
  const run = (index, span, count) => {
    const first = Math.floor(index / span) * span;
    return [first, Math.min(span, count - first)];
  };
  if (row < levels) {
    if (column < corner) return { row, column: 0, rows: 1, columns: corner };
    const [first, span] = run(column - corner, columns.spans[row], columns.count);
    return { row, column: corner + first, rows: 1, columns: span };
  }
  if (row < headRows) {
    if (column < corner) return one;
    return { row, column: corner, rows: 1, columns: columns.count };
  }
  if (column < corner && rows.variables.length) {
    const [first, span] = run(row - headRows, rows.spans[column], rows.count);
    return { row: headRows + first, column, rows: span, columns: 1 };
  }
  return one;
}
