// <quorjet-table src="population.qb.js" rows="age group" columns="year"
// pick="sex:2" sort="1:desc" chart="1">: a converted table drawn into a
// publisher's own page, in a shadow root of its own so that the page's
// styles and the table's do not meet. The script is read as text, its
// declarations run in a sandboxed frame as the viewer runs them, and
// nothing of it runs in the page. The view attributes are those of the
// viewer's address, drawn through the viewer's view model (view.js):
// `stub` (how many variables head the rows; without it, all but the
// last), or `rows` and `columns` (the variables by name); `pick` (the
// values ticked, as the address's pick= writes them, several separated by
// ";"); `sort` (a column, from 1, ":desc" for descending); `chart="1"`
// for the chart, drawn by the charting library beside this script.
// The element takes the page's width; its table scrolls inside it, at most
// --quorjet-table-height high (24em unless the page says otherwise), drawn
// as the viewer draws it (table.js): its row headings capped and in sight,
// one grid for the keyboard.
// The build bundles this module and the viewer's modules it uses into one
// ES module, quorjet-table.module.js, and one plain script that touches no
// global of the page, quorjet-table.js, with sandbox.html (and
// vendor/echarts/) beside them.

import { captionAndNotesOf } from '../drawing/caption.js';
import { captionOf, variableNotesOf } from '../drawing/caption-elements.js';
import { CHART_LIBRARY, ChartView, chartLibrary } from '../drawing/chart.js';
import { TableView } from '../drawing/table.js';
import { TABLE_STYLE, adoptTableStyle } from '../drawing/table-style.js';
import { tableOf } from '../model/declarations.js';
import { bodyBytes, prepareScriptInSteps } from '../model/script-data.js';
import { arrange, emptyOf, viewOfQuery } from '../model/view.js';
import { ScriptError, runInSandbox } from '../sandbox/client.js';

// The frame that runs the declarations and the charting library: beside
// this script. The module knows its address; the plain script, which has
// no import.meta, is the page's current script while it runs.
const ELEMENT_BASE = import.meta.url ?? /** @type {HTMLScriptElement | null} */ (document.currentScript)?.src ?? document.baseURI;
const ELEMENT_SANDBOX = new URL('sandbox.html', ELEMENT_BASE).href;
const ELEMENT_CHART_LIBRARY = new URL(CHART_LIBRARY, ELEMENT_BASE).href;

// The attributes that name the view, as the viewer's address does.
const VIEW_ATTRIBUTES = ['stub', 'rows', 'columns', 'pick', 'sort', 'chart'];

const ELEMENT_STYLE = `
:host {
  display: block; max-width: 100%; font-family: system-ui, sans-serif; color: CanvasText;
  --table-line: GrayText; --table-heading: Canvas; --table-focus: Highlight; --table-tip: Canvas;
  --table-height: var(--quorjet-table-height, 24em);
}
:host([hidden]) { display: none; }
.caption { margin: 0 0 0.4em; }
.title { display: block; font-weight: bold; font-size: 1.05em; }
.facts, .note, .status { margin: 0.2em 0; font-size: 0.9em; }
.viewport { font-size: 0.9em; }
.notes { margin: 0.4em 0 0; padding-left: 1.4em; font-size: 0.85em; }
.error { color: #b00020; }
.chart { margin: 0.6em 0 0; }
.chart-box { width: 100%; height: 420px; color: CanvasText; background: Canvas; border-top: 1px solid GrayText; }
.chart-box:focus-visible { outline: 2px solid Highlight; }
.chart figcaption { font-size: 0.85em; }
`;

// The element's style as one stylesheet that every element's shadow root
// adopts, with the table's, which a page's Content-Security-Policy does
// not block as it does a <style> element (style-src); a browser without
// adopted stylesheets takes a <style> in each root. Made at the first
// element.
let elementSheet = null;
function adoptStyle(root) {
  if (!adoptTableStyle(root)) return false;
  if (!elementSheet) {
    elementSheet = new CSSStyleSheet();
    elementSheet.replaceSync(ELEMENT_STYLE);
  }
  root.adoptedStyleSheets = [...root.adoptedStyleSheets, elementSheet];
  return true;
}

function elementNode(tag, attributes = {}, text = null) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text !== null) node.textContent = text;
  return node;
}

// The element's view attributes as the query of the viewer's address,
// for view.js's viewOfQuery; a "&", a "+" or a "%" that starts no escape
// stands for itself.
function elementQueryOf(element) {
  const raw = (value) => value.replace(/%(?![0-9A-Fa-f]{2})/g, '%25').replace(/&/g, '%26').replace(/\+/g, '%2B');
  const parts = [];
  for (const name of VIEW_ATTRIBUTES) {
    const value = element.getAttribute(name);
    if (value === null) continue;
    const values = name === 'pick' ? value.split(';').filter((pick) => pick.trim() !== '') : [value];
    for (const each of values) parts.push(`${name}=${raw(each.trim())}`);
  }
  return `?${parts.join('&')}`;
}

class QuorjetTable extends HTMLElement {
  static get observedAttributes() {
    return ['src', ...VIEW_ATTRIBUTES];
  }

  constructor() {
    super();
    this.attachShadow({ mode: 'open' });
    this.styleAdopted = adoptStyle(this.shadowRoot);
    this.loads = 0;
    this.controller = null;
    this.shown = null;
    this.chart = null;
    this.table = null;
    this.drawing = 0;
    this.resizing = new ResizeObserver(() => this.chart?.resize());
  }

  connectedCallback() {
    this.load();
  }

  disconnectedCallback() {
    this.controller?.abort();
    this.closeDrawn();
  }

  attributeChangedCallback(name) {
    if (!this.isConnected) return;
    // A load under way draws the view that the attributes name once done.
    if (name === 'src') this.load();
    else if (this.shown) this.draw();
  }

  closeDrawn() {
    this.resizing.disconnect();
    this.chart?.close();
    this.chart = null;
    this.table?.close();
    this.table = null;
  }

  // Shows `parts` under the element's own style, in place of what was
  // shown and of a chart still to come.
  show(...parts) {
    this.drawing++;
    this.closeDrawn();
    if (this.styleAdopted) this.shadowRoot.replaceChildren(...parts);
    else this.shadowRoot.replaceChildren(elementNode('style', {}, `${TABLE_STYLE}${ELEMENT_STYLE}`), ...parts);
  }

  async load() {
    const current = ++this.loads;
    this.controller?.abort();
    this.controller = new AbortController();
    const { signal } = this.controller;
    const source = this.getAttribute('src');
    if (!source) {
      this.shown = null;
      this.show(elementNode('p', { class: 'status error', role: 'alert' }, 'No table: the element needs src="…", a table\'s script.'));
      return;
    }
    const name = source.split(/[/\\]/).pop();
    this.show(elementNode('p', { class: 'status', role: 'status' }, `Opening ${name}…`));
    try {
      const url = new URL(source, document.baseURI);
      let bytes;
      try {
        const response = await fetch(url, { signal });
        if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`);
        bytes = await bodyBytes(response);
      } catch (error) {
        throw new ScriptError(`The script could not be read from ${url} (${error.message}).`);
      }
      // Read in steps, the page free between them: the element has no
      // Worker of its own, which a page's policy may not allow anyway.
      let prepared;
      try {
        prepared = await prepareScriptInSteps(bytes);
      } catch (error) {
        throw new ScriptError(`The script is not a converted table's script: ${error.message}.`);
      }
      // The frame goes into the shadow root, out of the page's way.
      const declared = await runInSandbox(prepared.header, signal, ELEMENT_SANDBOX, this.shadowRoot);
      if (prepared.dataError) throw new ScriptError(`The script's DATA cannot be read: ${prepared.dataError.message}.`);
      const table = tableOf(declared, prepared, bytes, name);
      if (current !== this.loads) return;
      this.shown = table;
      this.draw();
      this.dispatchEvent(new Event('load'));
    } catch (error) {
      if (current !== this.loads) return;
      this.shown = null;
      this.show(elementNode('p', { class: 'status error', role: 'alert' }, `${name}: ${error.message}`));
      this.dispatchEvent(new Event('error'));
    }
  }

  draw() {
    const table = this.shown;
    const { view, unknown } = viewOfQuery(table, elementQueryOf(this), table.variables.length - 1);
    const layout = arrange(table, view);
    const around = captionAndNotesOf(layout);
    /** @type {HTMLElement[]} */
    const parts = [captionOf(around, { tag: 'span', id: 'table-title', className: 'title' })];
    if (unknown.length) {
      parts.push(elementNode('p', { class: 'status unknown' },
        `The element names what this table does not have, left out: ${unknown.join('; ')}.`));
    }
    const empty = emptyOf(layout);
    let chartFigure = null;
    let drawn = null;
    if (empty.length) {
      parts.push(elementNode('p', { class: 'status' }, `Nothing to show: no value of ${empty.join(', ')} is ticked.`));
    } else {
      drawn = new TableView(layout);
      parts.push(drawn.element);
      if (view.chart) {
        chartFigure = elementNode('figure', { class: 'chart' });
        parts.push(chartFigure);
      }
    }
    if (around.variables.length) parts.push(variableNotesOf(around));
    this.show(...parts);
    this.table = drawn;
    // An element out of the layout (hidden, say) draws its table once it
    // is laid out: the table follows its box's size.
    if (drawn && drawn.element.getClientRects().length > 0) drawn.draw();
    if (chartFigure) this.drawChart(chartFigure, layout, this.drawing);
  }

  // The chart of `layout` in `figure`, once the charting library has
  // loaded, unless the element has been drawn anew meanwhile.
  async drawChart(figure, layout, current) {
    const box = elementNode('div', { class: 'chart-box' });
    const note = elementNode('figcaption', { role: 'status' });
    figure.append(box, note);
    let library;
    try {
      library = await chartLibrary(ELEMENT_CHART_LIBRARY);
    } catch {
      note.textContent = `The chart cannot be drawn: its library is not beside the element's script (${ELEMENT_CHART_LIBRARY}).`;
      return;
    }
    if (current !== this.drawing) return;
    this.chart = new ChartView(library, box, layout, (text) => { note.textContent = text; });
    this.chart.draw();
    this.resizing.observe(box);
    note.textContent = this.chart.chart.left;
  }
}

if (!customElements.get('quorjet-table')) customElements.define('quorjet-table', QuorjetTable);
