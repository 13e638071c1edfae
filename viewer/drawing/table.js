// Draws a table in a scrolling window (the layout is layout.js's). Only
// the rows and columns in sight are in the page, so that a table of any
// size draws at once; the headings of that window are drawn with it, so
// they stay in sight while the table scrolls. The table is one grid for
// the keyboard: one Tab stop, the arrow keys through all of it, the
// window following.

import { firstTextsOf, headLineCount, headLinesOf, rowLinesOf } from './cell-plan.js';
import { BOLD_WIDTH, headingRoomOf, sharedByNeed, spanInSight, widthsOf } from '../model/layout.js';
import { symbolText } from '../model/symbols.js';
import { cellAround, movedBy } from './grid-keys.js';

// A cell to draw: its tag, its content (a text, or a variable whose name
// heads it) and its attributes (a span of one is the default, left out to
// keep the markup plain).
const cellPlan = (tag, content, attributes = {}) => ({ tag, content, attributes });
// Whether the attribute `key` of `value` is such a default.
const isDefault = (key, value) => value === 1 && (key === 'rowspan' || key === 'colspan');

// A heading whose text may be cut to its column's width keeps it whole in
// its tooltip, and shows it whole when it has the focus.
const headingPlan = (text, attributes) => cellPlan('th', text, { ...attributes, title: text });

// A variable's name, with the mark of its note where it has one.
const variablePlan = (variable, attributes) => cellPlan('th', variable, { ...attributes, class: 'variable' });

// A heading of the cell plan in a line of `kind` (the plan's) as a cell
// to draw: a variable's name heads its line of values, or the column of
// its row headings.
function headPlanOf(cell, kind) {
  const at = { 'aria-colindex': cell.column + 1 };
  switch (cell.kind) {
    case 'variable':
      return variablePlan(cell.variable, kind === 'columns' ? { ...at, scope: 'row', colspan: cell.colspan } : { ...at, scope: 'col' });
    case 'value':
      return cellPlan('th', cell.text, { ...at, scope: 'col', class: 'variable' });
    case 'heading':
      return kind === 'columns'
        ? headingPlan(cell.text, { ...at, scope: 'col', colspan: cell.colspan })
        : headingPlan(cell.text, { ...at, scope: 'row', rowspan: cell.rowspan });
    default:
      return cellPlan('td', '', kind === 'names' ? { ...at, colspan: cell.colspan } : at);
  }
}

// A cell of data as a cell to draw, its text cut where too long to lay
// out: a symbol reads in words, as the
// table's `note` explains it.
function numberPlan(cell, note) {
  const { text, drawnText } = cell;
  const alternative = symbolText(text, note);
  const attributes = { class: 'number', 'aria-colindex': cell.column + 1 };
  return cellPlan('td', drawnText, alternative ? { ...attributes, 'aria-label': alternative, title: alternative } : attributes);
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
    // No Tab stop of its own: the table is one; Enter on its heading
    // follows it.
    link.tabIndex = -1;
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
      if (!(key in plan.attributes) || isDefault(key, plan.attributes[key])) cell.removeAttribute(key);
    }
    for (const [key, value] of Object.entries(plan.attributes)) {
      if (!isDefault(key, value) && drawn.attributes[key] !== value) cell.setAttribute(key, value);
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
  // show; `titleId` the id of the element that names the table.
  constructor(layout, titleId = 'table-title') {
    this.layout = layout;
    const { table } = layout;
    // The widths the texts need; the row headings' are shared out as they
    // are drawn, in the room there is then.
    this.widths = widthsOf(this.layout, firstTextsOf(layout, WIDTH_SAMPLE));
    // The row headings' widths in digits that show their texts whole.
    this.needs = this.widths.labels.map((chars) => Math.ceil(chars * BOLD_WIDTH));
    // The table's type, a share of the page's, and its cells' padding in
    // rem, as labelRoom last chose them.
    this.tableSize = { type: 1, padding: 0.5 };
    // Measured on the first drawing; until then, guesses in pixels.
    this.metrics = { head: 0, row: 28, labels: 0, column: 80 };
    // The keyboard's place in the whole table (grid-keys.js's positions):
    // the first number until the reader moves. Its cell is the table's one
    // Tab stop while it is drawn, else the window's first number is.
    this.cursor = { row: this.headRowCount(), column: this.layout.corner };
    this.stop = null;
    this.element = document.createElement('div');
    this.element.className = 'viewport';
    // Firefox makes a scrolling box a Tab stop of its own: the table's one
    // is its cell.
    this.element.tabIndex = -1;
    this.element.setAttribute('role', 'region');
    this.element.setAttribute('aria-label', `${table.title}: the arrow keys move through all rows and columns`);
    this.canvas = document.createElement('div');
    this.canvas.className = 'canvas';
    this.probe = document.createElement('div');
    this.probe.className = 'probe';
    this.probe.setAttribute('aria-hidden', 'true');
    this.drawnColumns = '';
    // The row headings' room in characters, measured as the whole table is
    // drawn (labelRoom), not as it scrolls.
    this.room = Infinity;
    this.grid = document.createElement('table');
    this.grid.setAttribute('role', 'grid');
    this.grid.setAttribute('aria-readonly', 'true');
    this.grid.setAttribute('aria-labelledby', titleId);
    this.grid.setAttribute('aria-rowcount', this.headRowCount() + this.layout.rows.count);
    this.grid.setAttribute('aria-colcount', this.layout.corner + this.layout.columns.count);
    this.columns = document.createElement('colgroup');
    this.head = document.createElement('thead');
    this.body = document.createElement('tbody');
    this.grid.append(this.columns, this.head, this.body);
    this.canvas.append(this.probe, this.grid);
    this.element.append(this.canvas);
    // What the next frame draws: nothing, the window (after a scroll), or
    // everything with new measures (after a resize).
    this.pending = null;
    this.element.addEventListener('scroll', () => this.schedule('window'));
    this.grid.addEventListener('keydown', (event) => this.onKey(event));
    this.grid.addEventListener('focusin', (event) => this.onFocus(event));
    this.grid.addEventListener('click', (event) => this.onClick(event));
    // The box's size, and its container's width (the row headings' room,
    // as labelRoom last measured it).
    this.observed = null;
    this.containerWidth = 0;
    this.resizing = new ResizeObserver((entries) => {
      if (entries.some(({ target }) => target === this.element || target.clientWidth !== this.containerWidth)) {
        this.schedule('all');
      }
    });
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
    // The row headings' room follows the container's width too, which a
    // box as narrow as its table does not.
    const container = this.container();
    if (container && this.observed !== container) {
      this.resizing.observe(container);
      this.observed = container;
    }
    this.room = this.labelRoom();
    this.size();
    this.drawWindow();
    const before = JSON.stringify([this.metrics, this.room]);
    this.measure();
    this.size();
    this.room = this.labelRoom();
    if (JSON.stringify([this.metrics, this.room]) !== before) this.drawWindow();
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
    const focused = this.hasFocus();
    this.fillColumns(columnCount);
    fillSection(this.head, this.headRows());
    fillSection(this.body, this.bodyRows());
    this.placeStop(focused);
  }

  // Whether the focus is in the table (in the page, or in the shadow root
  // that holds it).
  hasFocus() {
    const root = /** @type {Document | ShadowRoot} */ (this.element.getRootNode());
    return root.activeElement !== null && this.grid.contains(root.activeElement);
  }

  // The drawn cell at `position` of the whole table, or null where that is
  // out of the window.
  drawnCell({ row, column }) {
    const { rows } = this.grid;
    for (let k = rows.length - 1; k >= 0; k--) {
      const top = Number(rows[k].getAttribute('aria-rowindex')) - 1;
      if (top > row) continue;
      for (const cell of rows[k].cells) {
        const left = Number(cell.getAttribute('aria-colindex')) - 1;
        if (top + cell.rowSpan > row && left <= column && left + cell.colSpan > column) return cell;
      }
    }
    return null;
  }

  // The position of drawn cell `cell`.
  positionOf(cell) {
    return {
      row: Number(cell.parentElement.getAttribute('aria-rowindex')) - 1,
      column: Number(cell.getAttribute('aria-colindex')) - 1,
    };
  }

  // Gives the Tab stop to the cursor's cell, or where that is out of the
  // window, to the window's first number, and the focus with it when the
  // table had it: drawn cells are reused for others as the window moves.
  placeStop(focused) {
    const { firstRow, firstColumn } = this.window;
    const cell = this.drawnCell(this.cursor)
      ?? this.drawnCell({ row: this.headRowCount() + firstRow, column: this.layout.corner + firstColumn });
    if (cell !== this.stop) {
      this.stop?.removeAttribute('tabindex');
      this.stop = cell;
    }
    if (!cell) return;
    cell.tabIndex = 0;
    if (focused && !cell.matches(':focus')) cell.focus({ preventScroll: true });
  }

  onKey(event) {
    if (event.altKey) return;
    const link = event.key === 'Enter' && /** @type {Element} */ (event.target).querySelector('a.mark');
    if (link) {
      event.preventDefault();
      /** @type {HTMLElement} */ (link).click();
      return;
    }
    const { layout } = this;
    const extents = {
      rows: this.headRowCount() + layout.rows.count,
      columns: layout.corner + layout.columns.count,
      page: Math.max(1, this.window.rowCount - 1),
    };
    const next = movedBy(event, this.cursor, extents, cellAround(layout, this.cursor));
    if (!next) return;
    event.preventDefault();
    this.cursor = next;
    this.bringIntoSight(next);
    this.drawWindow();
    this.placeStop(true);
  }

  onFocus(event) {
    const cell = /** @type {Element} */ (event.target).closest('th, td');
    if (!cell || !this.grid.contains(cell) || cell === this.stop && this.drawnCell(this.cursor) === cell) return;
    // Tabbed into, or clicked: the cursor goes where the focus is.
    this.cursor = this.positionOf(cell);
    this.placeStop(false);
  }

  onClick(event) {
    const target = /** @type {Element} */ (event.target);
    const link = /** @type {HTMLAnchorElement | null} */ (target.closest('a.mark'));
    const root = this.element.getRootNode();
    if (link && root instanceof ShadowRoot) {
      // A note in a shadow root, which the page's address cannot name.
      event.preventDefault();
      root.getElementById(link.hash.slice(1))?.scrollIntoView({ block: 'nearest' });
      return;
    }
    const cell = target.closest('th, td');
    if (!cell || !this.grid.contains(cell) || link) return;
    this.cursor = this.positionOf(cell);
    this.placeStop(true);
  }

  // Scrolls the box, where it must, so that the data row and column of
  // `position` are whole in the window; the headings are always in sight,
  // and a heading covers the window's rows or columns that it heads.
  bringIntoSight({ row, column }) {
    const { head, labels } = this.metrics;
    const steps = this.scrollSteps();
    const viewport = this.element;
    // The scroll position that shows `index`, `step` pixels apart, whole in
    // `room` pixels, from the position `scroll`.
    const into = (index, room, step, scrollStep, scroll) => {
      const shown = Math.max(1, Math.floor(room / step));
      const at = Math.round(scroll / scrollStep);
      if (index < at) return index * scrollStep;
      if (index >= at + shown) return (index - shown + 1) * scrollStep;
      return scroll;
    };
    const dataRow = row - this.headRowCount();
    if (dataRow >= 0) viewport.scrollTop = into(dataRow, viewport.clientHeight - head, this.metrics.row, steps.row, viewport.scrollTop);
    const dataColumn = column - this.layout.corner;
    if (dataColumn >= 0) {
      viewport.scrollLeft = into(dataColumn, viewport.clientWidth - labels, this.metrics.column, steps.column, viewport.scrollLeft);
    }
  }

  // The box's parent, or the element whose shadow root it is in.
  container() {
    return this.element.parentElement ?? /** @type {ShadowRoot} */ (this.element.getRootNode()).host ?? null;
  }

  // The digits of row headings that the box's container holds, by
  // layout.js's headingRoomOf, which also sets the table's size.
  labelRoom() {
    const container = this.container();
    // The probe is 10ch wide, in the table's font at its type now.
    const ch = this.probe.getBoundingClientRect().width / 10 / this.tableSize.type;
    if (!container || ch === 0) return Infinity;
    const width = container.clientWidth;
    this.containerWidth = width;
    const { room, ...size } = headingRoomOf(this.needs, Math.ceil(this.widths.dataDigits), {
      width,
      frame: this.element.offsetWidth - this.element.clientWidth,
      ch,
      rem: parseFloat(getComputedStyle(document.documentElement).fontSize),
    });
    this.useSize(size);
    return room;
  }

  // Draws the table at `size`: its type, and its cells' padding, which its
  // columns' widths (fillColumns) count.
  useSize(size) {
    this.tableSize = size;
    this.element.style.fontSize = size.type === 1 ? '' : `${size.type}em`;
    this.element.style.setProperty('--cell-padding', `${size.padding}rem`);
  }

  // The columns' widths: the row headings' as their texts, in their room
  // (labelRoom's) shared by need (layout.js's sharedByNeed), the data
  // columns' as their numbers; the table as wide as its columns. Only a
  // change in the count of columns in sight, or in the room (at a resize),
  // changes them.
  fillColumns(columnCount) {
    const group = this.columns;
    // Whole digits, so that the shares add up to no more than the room.
    const labels = sharedByNeed(this.needs, this.room).map((digits) => Math.floor(digits + 1e-9));
    const drawn = `${labels.join(' ')} ${columnCount} ${this.tableSize.padding}`;
    if (this.drawnColumns === drawn) return;
    this.drawnColumns = drawn;
    const room = (digits) => `calc(${digits}ch + ${2 * this.tableSize.padding}rem + 2px)`;
    const widths = [
      ...labels.map(room),
      ...new Array(columnCount).fill(room(Math.ceil(this.widths.dataDigits))),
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
    const note = this.layout.table.note ?? '';
    return [...rowLinesOf(this.layout, this.window)].map(({ kind, line, headings, cells }) => ({
      index: line + 1,
      cells: [
        ...headings.map((cell) => headPlanOf(cell, kind)),
        ...cells.map((cell) => numberPlan(cell, note)),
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
