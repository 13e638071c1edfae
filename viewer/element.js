// <quorjet-table src="population.qb.js" stub="1">: a converted table drawn
// into a publisher's own page, in a shadow root of its own so that the
// page's styles and the table's do not meet. The script is read as text,
// its declarations run in a sandboxed frame as the viewer runs them, and
// nothing of it runs in the page. `stub` is the number of variables that
// head the rows, as in the viewer's address; without it, all but the last.
// The element takes the page's width; its table scrolls inside it, at most
// --quorjet-table-height high (24em unless the page says otherwise).
// The build makes this file and the viewer's modules it uses into one
// script, quorjet-table.js, with sandbox.html beside it.
'use strict';

// The frame that runs the declarations: beside this script.
const ELEMENT_SANDBOX = new URL('sandbox.html', document.currentScript?.src ?? document.baseURI).href;

// The most cells drawn; a bigger table shows its first rows and says so.
const ELEMENT_MAX_CELLS = 100000;

const ELEMENT_STYLE = `
:host { display: block; max-width: 100%; font-family: system-ui, sans-serif; color: CanvasText; }
:host([hidden]) { display: none; }
.caption { margin: 0 0 0.4em; }
.title { display: block; font-weight: bold; font-size: 1.05em; }
.facts, .status, .cut { margin: 0.2em 0; font-size: 0.9em; }
.box { overflow: auto; width: fit-content; max-width: 100%; max-height: var(--quorjet-table-height, 24em); border: 1px solid GrayText; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { padding: 0.2em 0.6em; border-bottom: 1px solid color-mix(in srgb, GrayText 40%, transparent); white-space: nowrap; }
th { text-align: left; font-weight: 600; vertical-align: top; background: Canvas; }
thead th { position: sticky; top: 0; }
th.variable { font-style: italic; font-weight: normal; }
td { text-align: right; font-variant-numeric: tabular-nums; }
.notes { margin: 0.4em 0 0; padding-left: 1.4em; font-size: 0.85em; }
.error { color: #b00020; }
`;

function elementNode(tag, attributes = {}, text = null) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text !== null) node.textContent = text;
  return node;
}

// The table `table` as an HTML table with its first `stubCount` variables
// heading the rows; at most `rowsDrawn` rows.
function elementTableOf(layout, rowsDrawn) {
  const { rows, columns, corner, table } = layout;
  const element = elementNode('table');
  const head = elementNode('thead');
  columns.variables.forEach((variable, level) => {
    const tr = elementNode('tr');
    tr.append(elementNode('th', { colspan: corner, scope: 'row', class: 'variable' }, variable.name));
    for (let c = 0; c < columns.count; c += columns.spans[level]) {
      tr.append(elementNode('th', { colspan: Math.min(columns.spans[level], columns.count - c), scope: 'colgroup' },
        labelOf(columns, level, c)));
    }
    head.append(tr);
  });
  if (rows.variables.length > 0) {
    const tr = elementNode('tr');
    for (const v of rows.variables) tr.append(elementNode('th', { scope: 'col', class: 'variable' }, v.name));
    if (columns.variables.length === 0) tr.append(elementNode('th', { scope: 'col', class: 'variable' }, 'Value'));
    head.append(tr);
  }
  const body = elementNode('tbody');
  for (let r = 0; r < rowsDrawn; r++) {
    const tr = elementNode('tr');
    if (rows.variables.length === 0) tr.append(elementNode('th'));
    rows.variables.forEach((_, level) => {
      if (r % rows.spans[level] !== 0) return;
      tr.append(elementNode('th', { rowspan: Math.min(rows.spans[level], rowsDrawn - r), scope: 'row' }, labelOf(rows, level, r)));
    });
    for (let c = 0; c < columns.count; c++) tr.append(elementNode('td', {}, table.cell(r * columns.count + c)));
    body.append(tr);
  }
  element.append(head, body);
  return element;
}

class QuorjetTable extends HTMLElement {
  static get observedAttributes() {
    return ['src', 'stub'];
  }

  constructor() {
    super();
    this.attachShadow({ mode: 'open' });
    this.loads = 0;
    this.controller = null;
    this.shown = null;
  }

  connectedCallback() {
    this.load();
  }

  disconnectedCallback() {
    this.controller?.abort();
  }

  attributeChangedCallback(name) {
    if (!this.isConnected) return;
    if (name === 'stub' && this.shown) this.draw();
    else this.load();
  }

  // Shows `parts` under the element's own style.
  show(...parts) {
    this.shadowRoot.replaceChildren(elementNode('style', {}, ELEMENT_STYLE), ...parts);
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
        bytes = new Uint8Array(await response.arrayBuffer());
      } catch (error) {
        throw new ScriptError(`The script could not be read from ${url} (${error.message}).`);
      }
      let prepared;
      try {
        prepared = prepareScript(bytes);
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
    const asked = this.getAttribute('stub');
    const stubCount = /^\d+$/.test(asked ?? '') && Number(asked) <= table.variables.length
      ? Number(asked) : table.variables.length - 1;
    const layout = layoutOf(table, stubCount);
    const rowsDrawn = Math.min(layout.rows.count, Math.max(1, Math.floor(ELEMENT_MAX_CELLS / layout.columns.count)));
    const caption = elementNode('div', { class: 'caption' });
    caption.append(elementNode('span', { class: 'title' }, table.title));
    if (table.facts.length) caption.append(elementNode('p', { class: 'facts' }, table.facts.join(' · ')));
    if (table.note) caption.append(elementNode('p', { class: 'facts' }, table.note));
    const box = elementNode('div', { class: 'box', role: 'region', tabindex: '0', 'aria-label': table.title });
    box.append(elementTableOf(layout, rowsDrawn));
    const parts = [caption, box];
    if (rowsDrawn < layout.rows.count) {
      parts.push(elementNode('p', { class: 'cut' },
        `Showing the first ${rowsDrawn.toLocaleString('en')} of ${layout.rows.count.toLocaleString('en')} rows.`));
    }
    const marked = table.variables.filter((v) => v.mark);
    if (marked.length) {
      const notes = elementNode('ol', { class: 'notes' });
      for (const v of marked) notes.append(elementNode('li', { value: v.mark }, `${v.name}: ${footnoteText(v)}`));
      parts.push(notes);
    }
    this.show(...parts);
  }
}

if (!customElements.get('quorjet-table')) customElements.define('quorjet-table', QuorjetTable);
