// Lays a table out and draws it in a scrolling window: the first variables'
// values head the rows, the others' values head the columns, nested when
// there are several. Only the rows and columns in sight are in the page, so
// that a table of any size draws at once; the headings of that window are
// drawn with it, so they stay in sight while the table scrolls.
'use strict';

function countOf(variables) {
  return variables.reduce((n, v) => n * v.values.length, 1);
}

// The rows and columns of `table` ({variables: [{name, values}], cells})
// with its first `stubCount` variables as rows. The cells run row by row:
// the last variable changes fastest, the first slowest. spans[level] is
// the number of rows (or columns) under one value of that variable.
function layoutOf(table, stubCount) {
  const side = (variables) => ({
    variables,
    count: countOf(variables),
    spans: variables.map((_, level) => countOf(variables.slice(level + 1))),
  });
  const rows = side(table.variables.slice(0, stubCount));
  const columns = side(table.variables.slice(stubCount));
  // Without row variables a column still holds the heading variables' names.
  return { table, rows, columns, corner: Math.max(rows.variables.length, 1) };
}

// The value of the variable at `level` that heads row or column `index`.
function labelOf(side, level, index) {
  const { values } = side.variables[level];
  return values[Math.floor(index / side.spans[level]) % values.length];
}

function cellOf(tag, text, attributes = {}) {
  const cell = document.createElement(tag);
  cell.textContent = text;
  for (const [key, value] of Object.entries(attributes)) {
    // A span of one is the default; leaving it out keeps the markup plain.
    if (value !== 1) cell.setAttribute(key, value);
  }
  return cell;
}

// A heading whose text may be cut to the column's width keeps it whole in
// its tooltip.
function headingOf(text, attributes) {
  return cellOf('th', text, { ...attributes, title: text });
}

// Widths in characters: of each row variable's column, and of every data
// column. Long texts are cut rather than widen the table without end.
function widthsOf(layout) {
  const fit = (texts, least) => Math.min(24, texts.reduce((n, t) => Math.max(n, t.length), least));
  const labels = layout.rows.variables.map((v) => fit([v.name, ...v.values], 3));
  const columns = layout.columns.variables;
  const innermost = columns.length ? columns[columns.length - 1].values : [];
  let data = fit(innermost, 4);
  for (const cell of layout.table.cells) if (cell.length > data) data = Math.min(16, cell.length);
  return { labels: labels.length ? labels : [fit(columns.map((v) => v.name), 3)], data };
}

const MAX_ROWS_DRAWN = 200;
const MAX_COLUMNS_DRAWN = 100;

// Browsers lay out nothing longer than some 17 million pixels: a longer
// table scrolls through its rows (or columns) faster than one row a row's
// height.
const MAX_CANVAS = 10000000;

// The first row (or column) in sight and how many to draw, for `count` of
// them `step` pixels apart, one each `scrollStep` pixels of scrolling,
// scrolled by `scroll`, in `room` pixels, in a canvas of `extent` pixels. One more is drawn than fits whole, to fill
// the room, except at the end: the window must never be longer than the
// canvas left below it, or it would be pushed up and its headings with it.
function spanInSight(count, scroll, room, step, scrollStep, extent, most) {
  const whole = Math.max(1, Math.floor(room / step));
  let first = Math.min(Math.round(scroll / scrollStep), Math.max(0, count - whole));
  let drawn = Math.min(whole + 1, count - first, most);
  if (scroll + drawn * step > extent) {
    first = Math.max(0, count - whole);
    drawn = Math.min(count - first, most);
  }
  return [first, drawn];
}

// The table on show, drawn into a scrolling box. `element` is that box;
// `draw()` draws the window that the box's scroll position shows, and is
// called again on every scroll and resize.
class TableView {
  constructor(table, stubCount, captionText) {
    this.layout = layoutOf(table, stubCount);
    this.captionText = captionText;
    this.widths = widthsOf(this.layout);
    // Measured on the first drawing; until then, guesses in pixels.
    this.metrics = { head: 0, row: 28, labels: 0, column: 80 };
    this.element = document.createElement('div');
    this.element.className = 'viewport';
    this.element.tabIndex = 0;
    this.element.setAttribute('role', 'region');
    this.element.setAttribute('aria-label', `${captionText}: scroll to see all rows and columns`);
    this.canvas = document.createElement('div');
    this.canvas.className = 'canvas';
    this.grid = document.createElement('table');
    this.grid.setAttribute('aria-rowcount', this.headRowCount() + this.layout.rows.count);
    this.grid.setAttribute('aria-colcount', this.layout.corner + this.layout.columns.count);
    this.canvas.append(this.grid);
    this.element.append(this.canvas);
    this.pending = false;
    this.element.addEventListener('scroll', () => this.schedule());
    this.resizing = new ResizeObserver(() => this.schedule());
    this.resizing.observe(this.element);
  }

  headRowCount() {
    return this.layout.columns.variables.length + (this.layout.rows.variables.length ? 1 : 0);
  }

  schedule() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      if (this.element.isConnected) this.draw();
    });
  }

  // Draws the window at the scroll position, measures what it drew and,
  // when the guesses were off, draws it once more with the measures.
  draw() {
    this.size();
    this.drawWindow();
    const before = JSON.stringify(this.metrics);
    this.measure();
    this.size();
    if (JSON.stringify(this.metrics) !== before) this.drawWindow();
  }

  drawWindow() {
    const { rows, columns } = this.layout;
    const { head, row, labels, column } = this.metrics;
    const viewport = this.element;
    const steps = this.scrollSteps();
    const [firstRow, rowCount] = spanInSight(rows.count, viewport.scrollTop, viewport.clientHeight - head, row,
      steps.row, this.canvas.offsetHeight - head, MAX_ROWS_DRAWN);
    const [firstColumn, columnCount] = spanInSight(columns.count, viewport.scrollLeft, viewport.clientWidth - labels,
      column, steps.column, this.canvas.offsetWidth - labels, MAX_COLUMNS_DRAWN);
    this.window = { firstRow, rowCount, firstColumn, columnCount };
    const grid = this.grid;
    grid.dataset.firstRow = firstRow;
    grid.dataset.firstColumn = firstColumn;
    const caption = document.createElement('caption');
    caption.id = 'table-title';
    caption.textContent = this.captionText;
    grid.replaceChildren(caption, this.columnsOf(columnCount), this.headOf(), this.bodyOf());
  }

  columnsOf(columnCount) {
    const group = document.createElement('colgroup');
    const col = (chars) => {
      const element = document.createElement('col');
      element.style.width = `calc(${chars}ch + 1rem)`;
      return element;
    };
    for (const chars of this.widths.labels) group.append(col(chars));
    for (let c = 0; c < columnCount; c++) group.append(col(this.widths.data));
    return group;
  }

  // A row of headings for each column variable, the variable named in the
  // corner, then the row variables' names. A value that heads several
  // columns in sight spans them.
  headOf() {
    const { rows, columns, corner } = this.layout;
    const { firstColumn, columnCount } = this.window;
    const head = document.createElement('thead');
    let rowIndex = 1;
    columns.variables.forEach((variable, level) => {
      const tr = document.createElement('tr');
      tr.setAttribute('aria-rowindex', rowIndex++);
      tr.append(cellOf('th', variable.name, { scope: 'row', colspan: corner, class: 'variable' }));
      const span = columns.spans[level];
      for (let c = firstColumn; c < firstColumn + columnCount;) {
        const end = Math.min((Math.floor(c / span) + 1) * span, firstColumn + columnCount);
        tr.append(headingOf(labelOf(columns, level, c), { scope: 'col', colspan: end - c, 'aria-colindex': corner + c + 1 }));
        c = end;
      }
      head.append(tr);
    });
    if (rows.variables.length > 0) {
      const tr = document.createElement('tr');
      tr.setAttribute('aria-rowindex', rowIndex);
      for (const variable of rows.variables) tr.append(headingOf(variable.name, { scope: 'col', class: 'variable' }));
      tr.append(cellOf('td', '', { colspan: columnCount }));
      head.append(tr);
    }
    return head;
  }

  // The rows in sight. A row value heads the rows under it that are in
  // sight, named again at the top of the window.
  bodyOf() {
    const { rows, columns, corner, table } = this.layout;
    const { firstRow, rowCount, firstColumn, columnCount } = this.window;
    const body = document.createElement('tbody');
    const headRows = this.headRowCount();
    for (let r = firstRow; r < firstRow + rowCount; r++) {
      const tr = document.createElement('tr');
      tr.setAttribute('aria-rowindex', headRows + r + 1);
      if (rows.variables.length === 0) tr.append(cellOf('td', ''));
      rows.spans.forEach((span, level) => {
        if (r !== firstRow && r % span !== 0) return;
        const end = Math.min((Math.floor(r / span) + 1) * span, firstRow + rowCount);
        tr.append(headingOf(labelOf(rows, level, r), { scope: 'row', rowspan: end - r }));
      });
      for (let c = firstColumn; c < firstColumn + columnCount; c++) {
        tr.append(cellOf('td', table.cells[r * columns.count + c], { class: 'number', 'aria-colindex': corner + c + 1 }));
      }
      body.append(tr);
    }
    return body;
  }

  // The drawn sizes in pixels: the head above the first row, the row
  // headings left of the first column, one row, one column.
  measure() {
    const body = this.grid.tBodies[0];
    const top = this.grid.getBoundingClientRect();
    const first = body.rows[0];
    const last = body.rows[body.rows.length - 1];
    const cells = first.querySelectorAll('td.number');
    const left = cells[0].getBoundingClientRect();
    const right = cells[cells.length - 1].getBoundingClientRect();
    const bottom = last.getBoundingClientRect().bottom;
    const firstTop = first.getBoundingClientRect().top;
    this.metrics = {
      head: Math.round(firstTop - top.top),
      row: (bottom - firstTop) / body.rows.length,
      labels: Math.round(left.left - top.left),
      column: (right.right - left.left) / cells.length,
    };
  }

  // The canvas as large as the whole table would be, so that the scroll
  // bars stand for all of it.
  size() {
    const { head, labels } = this.metrics;
    const steps = this.scrollSteps();
    this.canvas.style.height = `${Math.ceil(head + steps.row * this.layout.rows.count) + 1}px`;
    this.canvas.style.width = `${Math.ceil(labels + steps.column * this.layout.columns.count) + 1}px`;
  }

  // The pixels of scrolling from one row, and one column, to the next.
  scrollSteps() {
    const { row, column } = this.metrics;
    return {
      row: Math.min(row, MAX_CANVAS / this.layout.rows.count),
      column: Math.min(column, MAX_CANVAS / this.layout.columns.count),
    };
  }

  // Scrolls so that data row `row` and column `column` come first in sight.
  scrollTo(row, column) {
    const steps = this.scrollSteps();
    this.element.scrollTop = row * steps.row;
    this.element.scrollLeft = column * steps.column;
    this.draw();
  }

  close() {
    this.resizing.disconnect();
  }
}
