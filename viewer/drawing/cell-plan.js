// The cells of a table in its layout, as every drawing of it walks them:
// the screen's window, the element, print, CSV and XLSX. The plan is a
// grid of lines: a line of headings for each column variable (its name in
// the corner, its values over the columns they head), a line of the row
// variables' names, then a line for each row (its headings, its cells).
// Lines are made one at a time for any range of rows and columns, so that
// a window of a table of millions of cells costs what the window holds.

import { drawnText, labelOf } from '../model/layout.js';
import { isNumberText } from '../model/numbers.js';

// The heading of the value column where no variable heads the columns.
export const VALUE_HEADING = 'Value';

/**
 * A variable as a side of a layout holds it: its name, the number of its
 * note's mark (0 or none for no note) and the values shown.
 * @typedef {{ name: string, mark?: number, values: string[] }} PlanVariable
 */

/**
 * One side of a layout (layout.js's layoutOf, view.js's arrange): its
 * variables, how many rows (or columns) it has, and how many one value of
 * each variable heads.
 * @typedef {{ variables: PlanVariable[], count: number, spans: number[] }} PlanSide
 */

/**
 * A layout: its rows and columns, the columns of row headings (`corner`)
 * and each cell's text as shown, unrounded (`exact`) and as a number
 * (`value`, NaN for a symbol or a hole, where the layout gives it).
 * @typedef {{ rows: PlanSide, columns: PlanSide, corner: number,
 *   cell: (r: number, c: number) => string, exact: (r: number, c: number) => string,
 *   value?: (r: number, c: number) => number }} PlanLayout
 */

/**
 * A part of the plan: rows [firstRow, firstRow + rowCount) and columns
 * [firstColumn, firstColumn + columnCount) of the layout (all of them
 * where left out), and the most rows (`maxRowspan`) or columns
 * (`maxColspan`) that one heading covers: a heading over more is given
 * again after as many, and 1 heads every row or column on its own.
 * @typedef {{ firstRow?: number, rowCount?: number, firstColumn?: number, columnCount?: number,
 *   maxRowspan?: number, maxColspan?: number }} PlanPart
 */

/**
 * A heading of the plan. `kind` is 'variable' (a variable's name, `mark`
 * the number of its note's mark, 0 for none), 'heading' (a value of a
 * variable, over the rows or columns it heads), 'value' (the value
 * column's heading, where no variable heads the columns) or 'blank'. It
 * stands in grid column `column` (from 0, the row headings' columns first)
 * and covers `colspan` columns and `rowspan` lines.
 * @typedef {{ kind: 'variable' | 'heading' | 'value' | 'blank', text: string, variable: PlanVariable | null,
 *   mark: number, column: number, colspan: number, rowspan: number }} HeadCell
 */

/**
 * A line of headings: 'columns' for a column variable's (its name in the
 * corner, in `headings`, its values in `cells`), 'names' for the row
 * variables' names (in `headings`; `cells` holds the value column's
 * heading, or a blank over the data columns; a blank in `headings` where
 * no variable heads either side). `line` is its place in the grid, from 0.
 * @typedef {{ kind: 'columns' | 'names', line: number, headings: HeadCell[], cells: HeadCell[] }} HeadLine
 */

/**
 * A line of the table's row `row`: the row headings that start there (a
 * blank where no variable heads the rows) and its cells.
 * @typedef {{ kind: 'row', line: number, row: number, headings: HeadCell[], cells: DataCell[] }} RowLine
 */

// A cell of data: row `row`, column `dataColumn` of the layout, in grid
// column `column`. Its texts and number are read when asked for, so that
// a drawing pays only for what it shows.
export class DataCell {
  /**
   * @param {PlanLayout} layout
   * @param {number} row
   * @param {number} dataColumn
   */
  constructor(layout, row, dataColumn) {
    this.layout = layout;
    this.row = row;
    this.dataColumn = dataColumn;
    this.column = layout.corner + dataColumn;
  }

  // The text as shown: a number rounded as the table says, a symbol as it
  // stands, '' for a hole.
  get text() {
    return this.layout.cell(this.row, this.dataColumn);
  }

  // The text as a cell on screen or paper draws it: cut at CELL_DRAWN
  // characters (layout.js), where the exports carry it whole.
  get drawnText() {
    return drawnText(this.text);
  }

  // The text unrounded, as the table writes it.
  get exact() {
    return this.layout.exact(this.row, this.dataColumn);
  }

  // The number a page that loads the script has, NaN for a symbol or a
  // hole; the number its text is, for a layout that gives none.
  get value() {
    if (this.layout.value) return this.layout.value(this.row, this.dataColumn);
    const { text } = this;
    return isNumberText(text) ? Number(text) : NaN;
  }

  /** @returns {'number' | 'symbol' | 'hole'} */
  get kind() {
    if (!Number.isNaN(this.value)) return 'number';
    return this.text === '' ? 'hole' : 'symbol';
  }
}

/**
 * @param {HeadCell['kind']} kind
 * @param {string} text
 * @param {number} column
 * @param {{ variable?: PlanVariable | null, colspan?: number, rowspan?: number }} [more]
 * @returns {HeadCell}
 */
function headCell(kind, text, column, { variable = null, colspan = 1, rowspan = 1 } = {}) {
  return { kind, text, variable, mark: variable?.mark ?? 0, column, colspan, rowspan };
}

const variableCell = (variable, column, colspan = 1) => headCell('variable', variable.name, column, { variable, colspan });

/**
 * The part's ranges and spans, every gap filled from the whole layout.
 * @param {PlanLayout} layout
 * @param {PlanPart} part
 */
function rangesOf(layout, part) {
  const firstRow = part.firstRow ?? 0;
  const firstColumn = part.firstColumn ?? 0;
  return {
    firstRow,
    endRow: firstRow + (part.rowCount ?? layout.rows.count - firstRow),
    firstColumn,
    endColumn: firstColumn + (part.columnCount ?? layout.columns.count - firstColumn),
    maxRowspan: part.maxRowspan ?? Infinity,
    maxColspan: part.maxColspan ?? Infinity,
  };
}

// Where a heading that starts at index `at` of a range ending at `end`
// ends, for a value that heads `span` indexes: after its value's last, at
// the range's end, or `most` after its start, whichever comes first.
function headingEnd(at, span, end, most) {
  return Math.min((Math.floor(at / span) + 1) * span, end, at + most);
}

// Whether a heading starts at index `at` of a range starting at `first`:
// its value's first, the range's first, or one given again after `most`.
function headingStarts(at, span, first, most) {
  const start = Math.max(Math.floor(at / span) * span, first);
  return at === start || (at - start) % most === 0;
}

// Whether the plan has a line of the row variables' names, or, where no
// variable heads either side (each shows one value, in the caption), of
// the value column's heading alone.
const hasNamesLine = (layout) => layout.rows.variables.length > 0 || layout.columns.variables.length === 0;

// The number of heading lines above the rows.
export function headLineCount(layout) {
  return layout.columns.variables.length + (hasNamesLine(layout) ? 1 : 0);
}

/**
 * The lines of headings over the columns of `part`.
 * @param {PlanLayout} layout
 * @param {PlanPart} [part]
 * @returns {Generator<HeadLine>}
 */
export function* headLinesOf(layout, part = {}) {
  const { rows, columns, corner } = layout;
  const { firstColumn, endColumn, maxColspan } = rangesOf(layout, part);
  for (const [level, variable] of columns.variables.entries()) {
    const span = columns.spans[level];
    const cells = [];
    for (let c = firstColumn; c < endColumn;) {
      const end = headingEnd(c, span, endColumn, maxColspan);
      cells.push(headCell('heading', labelOf(columns, level, c), corner + c, { colspan: end - c }));
      c = end;
    }
    yield { kind: 'columns', line: level, headings: [variableCell(variable, 0, corner)], cells };
  }
  if (hasNamesLine(layout)) {
    const headings = rows.variables.length > 0
      ? rows.variables.map((variable, level) => variableCell(variable, level))
      : [headCell('blank', '', 0)];
    const colspan = Math.min(endColumn - firstColumn, maxColspan);
    const filler = columns.variables.length === 0
      ? headCell('value', VALUE_HEADING, corner + firstColumn, { colspan })
      : headCell('blank', '', corner + firstColumn, { colspan });
    yield { kind: 'names', line: columns.variables.length, headings, cells: [filler] };
  }
}

/**
 * The line of row `r` of a part (whose ranges rangesOf gives), grid line
 * `firstLine + r`: the row headings that start there, each over the rows
 * it heads in the part.
 * @param {PlanLayout} layout
 * @param {number} r
 * @param {ReturnType<typeof rangesOf>} ranges
 * @param {number} firstLine
 * @returns {RowLine}
 */
function rowLineOf(layout, r, ranges, firstLine) {
  const { rows } = layout;
  const { firstRow, endRow, firstColumn, endColumn, maxRowspan } = ranges;
  /** @type {HeadCell[]} */
  const headings = [];
  if (rows.variables.length === 0) headings.push(headCell('blank', '', 0));
  rows.spans.forEach((span, level) => {
    if (!headingStarts(r, span, firstRow, maxRowspan)) return;
    const rowspan = headingEnd(r, span, endRow, maxRowspan) - r;
    headings.push(headCell('heading', labelOf(rows, level, r), level, { rowspan }));
  });
  const cells = [];
  for (let c = firstColumn; c < endColumn; c++) cells.push(new DataCell(layout, r, c));
  return { kind: 'row', line: firstLine + r, row: r, headings, cells };
}

/**
 * The lines of the rows of `part`, one at a time.
 * @param {PlanLayout} layout
 * @param {PlanPart} [part]
 * @returns {Generator<RowLine>}
 */
export function* rowLinesOf(layout, part = {}) {
  const ranges = rangesOf(layout, part);
  const firstLine = headLineCount(layout);
  for (let r = ranges.firstRow; r < ranges.endRow; r++) yield rowLineOf(layout, r, ranges, firstLine);
}

// The grid column where a heading's text goes in a drawing that spans no
// cells (a text file; a sheet, whose merged range shows its first cell's):
// a variable's name beside the values it names, at the last column of its
// span; any other at its first.
export function textColumnOf(cell) {
  return cell.kind === 'variable' ? cell.column + cell.colspan - 1 : cell.column;
}

// The texts of the layout's first `most` cells, row by row, that widths
// are measured on.
export function firstTextsOf(layout, most) {
  const { rows, columns } = layout;
  const texts = [];
  for (let k = 0; k < Math.min(most, rows.count * columns.count); k++) {
    texts.push(layout.cell(Math.floor(k / columns.count), k % columns.count));
  }
  return texts;
}
