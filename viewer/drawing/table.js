// Draws a table in a scrolling window (the layout is layout.js's). Only
// the rows and columns in sight are in the page, so that a table of any
// size draws at once; the headings of that window are drawn with it, so
// they stay in sight while the table scrolls.

import { firstTextsOf, headLineCount, headLinesOf, rowLinesOf } from './cell-plan.js';
import { spanInSight, widthsOf } from '../model/layout.js';

// A cell to draw: its tag, its content (a text, or a variable whose name
// heads it) and its attributes (a span of one is the default, left out to
// keep the markup plain).
const cellPlan = (tag, content, attributes = {}) => ({ tag, content, attributes });

// A heading whose text may be cut to its column's width keeps it whole in
// its tooltip, and shows it whole when it has the focus.
const headingPlan = (text, attributes) => cellPlan('th', text, { ...attributes, title: text, tabindex: 0 });

// A variable's name, with the mark of its note where it has one.
const variablePlan = (variable, attributes) => cellPlan('th', variable, { ...attributes, class: 'variable' });

// A heading of the cell plan in a line of `kind` (the plan's) as a cell
// to draw: a variable's name heads its line of values, or the column of
// its row headings.
function headPlanOf(cell, kind) {
  switch (cell.kind) {
    case 'variable':
      return variablePlan(cell.variable, kind === 'columns' ? { scope: 'row', colspan: cell.colspan } : { scope: 'col' });
    case 'value':
      return cellPlan('th', cell.text, { scope: 'col', class: 'variable' });
    case 'heading':
      return kind === 'columns'
        ? headingPlan(cell.text, { scope: 'col', colspan: cell.colspan, 'aria-colindex': cell.column + 1 })
        : headingPlan(cell.text, { scope: 'row', rowspan: cell.rowspan });
    default:
      return cellPlan('td', '', kind === 'names' ? { colspan: cell.colspan } : {});
  }
}

function fillContent(cell, content) {
  if (typeof content === 'string') {
    // A cell's text changed in place, without a new node.
    if (cell.childNodes.length === 1 && cell.firstChild.nodeType === Node.TEXT_NODE) cell.firstChild.data = content;
    else cell.textContent = content;
    return;
  }
  cell.textContent = content.name;
  if (content.mark) {
    const link = document.createElement('a');
    link.href = `#variable-note-${content.mark}`;
    link.className = 'mark';
    link.textContent = `[${content.mark}]`;
    link.setAttribute('aria-label', `note ${content.mark}`);
    cell.append(' ', link);
  }
}

// Makes the cells of the row `row` the cells `plans`, changing only what
// differs from what is drawn there: scrolling a step changes the cells'
// texts, seldom the cells themselves, so that the browser lays out and
// paints no more than it must.
function fillRow(row, plans) {
  const cells = row.children;
  plans.forEach((plan, k) => {
    let cell = cells[k];
    if (!cell || cell.localName !== plan.tag) {
      const made = document.createElement(plan.tag);
      if (cell) cell.replaceWith(made);
      else row.append(made);
      cell = made;
      cell.drawn = { content: null, attributes: {} };
    }
    const { drawn } = cell;
    if (drawn.content !== plan.content) {
      fillContent(cell, plan.content);
      drawn.content = plan.content;
    }
    for (const key of Object.keys(drawn.attributes)) {
      if (!(key in plan.attributes) || plan.attributes[key] === 1) cell.removeAttribute(key);
    }
    for (const [key, value] of Object.entries(plan.attributes)) {
      if (value !== 1 && drawn.attributes[key] !== value) cell.setAttribute(key, value);
    }
    drawn.attributes = plan.attributes;
  });
  while (cells.length > plans.length) row.lastElementChild.remove();
}

// Makes the rows of `section` (a <thead> or <tbody>) the rows `rows`
// ({index, cells}), reusing the rows drawn there.
function fillSection(section, rows) {
  rows.forEach(({ index, cells }, k) => {
    let row = section.rows[k];
    if (!row) {
      row = document.createElement('tr');
      section.append(row);
    }
    if (row.drawnIndex !== index) {
      row.setAttribute('aria-rowindex', index);
      row.drawnIndex = index;
    }
    fillRow(row, cells);
  });
  while (section.rows.length > rows.length) section.lastElementChild.remove();
}

const MAX_ROWS_DRAWN = 200;
const MAX_COLUMNS_DRAWN = 100;
// The row headings together take at most this share of the box's width.
const LABELS_SHARE = 40;
// How much wider than digits a bold heading's letters are.
const BOLD_WIDTH = 1.2;
// The cells whose widths the data columns are measured on.
const WIDTH_SAMPLE = 2000;

// Browsers lay out nothing longer than some 17 million pixels, and Firefox
// misplaces sticky content far short of that: a table longer than this
// scrolls through its rows (or columns) faster than one row a row's
// height.
const MAX_CANVAS = 4000000;

// The table on show, drawn into a scrolling box. `element` is that box;
// `draw()` draws the window that the box's scroll position shows, and is
// called again on every scroll and resize.
export class TableView {
  // `layout` is layout.js's layoutOf, or view.js's arrange: the view on
  // show.
  constructor(layout) {
    this.layout = layout;
    const { table } = layout;
    this.widths = widthsOf(this.layout, firstTextsOf(layout, WIDTH_SAMPLE));
    // Measured on the first drawing; until then, guesses in pixels.
    this.metrics = { head: 0, row: 28, labels: 0, column: 80 };
    this.element = document.createElement('div');
    this.element.className = 'viewport';
    this.element.tabIndex = 0;
    this.element.setAttribute('role', 'region');
    this.element.setAttribute('aria-label', `${table.title}: scroll to see all rows and columns`);
    this.canvas = document.createElement('div');
    this.canvas.className = 'canvas';
    this.grid = document.createElement('table');
    this.grid.setAttribute('aria-labelledby', 'table-title');
    this.grid.setAttribute('aria-rowcount', this.headRowCount() + this.layout.rows.count);
    this.grid.setAttribute('aria-colcount', this.layout.corner + this.layout.columns.count);
    this.columns = document.createElement('colgroup');
    this.head = document.createElement('thead');
    this.body = document.createElement('tbody');
    this.grid.append(this.columns, this.head, this.body);
    this.canvas.append(this.grid);
    this.element.append(this.canvas);
    // What the next frame draws: nothing, the window (after a scroll), or
    // everything with new measures (after a resize).
    this.pending = null;
    this.element.addEventListener('scroll', () => this.schedule('window'));
    this.resizing = new ResizeObserver(() => this.schedule('all'));
    this.resizing.observe(this.element);
  }

  headRowCount() {
    return headLineCount(this.layout);
  }

  schedule(what) {
    if (this.pending) {
      if (what === 'all') this.pending = 'all';
      return;
    }
    this.pending = what;
    requestAnimationFrame(() => {
      const all = this.pending === 'all';
      this.pending = null;
      // A box that is not laid out (the page printed, say) has nothing to
      // measure: it is drawn again when it comes back.
      if (!this.element.isConnected || this.element.getClientRects().length === 0) return;
      if (all) this.draw();
      else this.drawWindow();
    });
  }

  // Draws the window at the scroll position, measures what it drew and,
  // when the guesses were off, draws it once more with the measures. A
  // scroll redraws the window only: the measures stay as they are.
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
    grid.dataset.firstRow = String(firstRow);
    grid.dataset.firstColumn = String(firstColumn);
    const focused = this.focusedHeading();
    this.fillColumns(columnCount);
    fillSection(this.head, this.headRows());
    fillSection(this.body, this.bodyRows());
    if (focused) this.refocus(focused);
  }

  // The heading that has the focus, by its row and text, so that a window
  // drawn anew gives the focus back to it: a reader who tabs through the
  // headings goes on from there, not from the page's top.
  focusedHeading() {
    const active = document.activeElement;
    if (!active || active.tagName !== 'TH' || !this.grid.contains(active)) return null;
    return { row: active.parentElement.getAttribute('aria-rowindex'), text: active.textContent };
  }

  refocus({ row, text }) {
    const tr = /** @type {HTMLTableRowElement | null} */ (this.grid.querySelector(`tr[aria-rowindex="${row}"]`));
    const heading = tr && [...tr.cells].find((cell) => cell.tagName === 'TH' && cell.textContent === text);
    const target = heading || this.element;
    if (document.activeElement !== target) target.focus({ preventScroll: true });
  }

  // The columns' widths: the row headings' as their texts, but together no
  // more than LABELS_SHARE percent of the box, the data columns' as their
  // numbers; the table as wide as its columns. Only a change in the count
  // of columns in sight changes them.
  fillColumns(columnCount) {
    const group = this.columns;
    if (group.children.length === this.widths.labels.length + columnCount) return;
    const share = LABELS_SHARE / this.widths.labels.length;
    // Headings are bold, and bold letters are wider than a digit (1ch).
    const room = (chars) => `calc(${Math.ceil(chars * BOLD_WIDTH)}ch + 1rem + 2px)`;
    const widths = [
      ...this.widths.labels.map((chars) => `min(${room(chars)}, ${share}cqw)`),
      ...new Array(columnCount).fill(room(this.widths.data)),
    ];
    group.replaceChildren(...widths.map((width) => {
      const element = document.createElement('col');
      element.style.width = width;
      return element;
    }));
    this.grid.style.width = `calc(${widths.join(' + ')})`;
  }

  // The cell plan's lines of headings over the columns in sight. A value
  // that heads several columns in sight spans them.
  headRows() {
    const { firstColumn, columnCount } = this.window;
    return [...headLinesOf(this.layout, { firstColumn, columnCount })].map(({ kind, line, headings, cells }) => ({
      index: line + 1,
      cells: [...headings, ...cells].map((cell) => headPlanOf(cell, kind)),
    }));
  }

  // The cell plan's rows in sight. A row value heads the rows under it
  // that are in sight, named again at the top of the window.
  bodyRows() {
    return [...rowLinesOf(this.layout, this.window)].map(({ kind, line, headings, cells }) => ({
      index: line + 1,
      cells: [
        ...headings.map((cell) => headPlanOf(cell, kind)),
        ...cells.map((cell) => cellPlan('td', cell.drawnText, { class: 'number', 'aria-colindex': cell.column + 1 })),
      ],
    }));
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
    // Never narrower than the window drawn, which would push it aside.
    const width = Math.max(Math.ceil(labels + steps.column * this.layout.columns.count) + 1, this.grid.offsetWidth);
    this.canvas.style.width = `${width}px`;
    // The box as wide as the canvas and its own scroll bar and borders
    // (CSS caps it at the page's width): some browsers leave the scroll
    // bar out of a box sized to its content, which then scrolls sideways.
    this.element.style.width = `${width + this.element.offsetWidth - this.element.clientWidth}px`;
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
