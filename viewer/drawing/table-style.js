// The look of a drawn table (table.js's TableView), one stylesheet for the
// viewer's page and the element's shadow root alike. The colours and the
// box's height are the page's or the element's to set:
// --table-line, --table-heading, --table-focus, --table-tip and
// --table-height.

export const TABLE_STYLE = `
/* The table scrolls in its box; the window drawn stays at the box's top
   left while the canvas, as large as the whole table, gives the scroll
   bars their length. */
.viewport {
  overflow: auto;
  max-height: var(--table-height);
  width: max-content;
  max-width: 100%;
  border: 1px solid var(--table-line);
}
.canvas { position: relative; }
/* What one character of the table's font measures (10ch). */
.probe { position: absolute; width: 10ch; height: 0; visibility: hidden; }
.viewport table { position: sticky; top: 0; left: 0; border-collapse: collapse; table-layout: fixed; }
/* The cells' padding is the drawing's (table.js), which counts it in the
   columns' widths. */
.viewport th, .viewport td {
  border: 1px solid var(--table-line);
  padding: 0 var(--cell-padding, 0.5rem);
  height: 1.7rem;
  line-height: 1.6rem;
  white-space: nowrap;
  overflow: hidden;
  text-overflow: ellipsis;
}
/* A data cell clips what overflows rather than hiding it: a clipping cell
   is no scroll box, and lays out faster as the window scrolls. */
.viewport td { overflow: clip; }
.viewport th { background: var(--table-heading); font-weight: 600; text-align: left; vertical-align: top; position: relative; }
.viewport thead th[scope="col"] { text-align: center; }
/* Variable names set apart from the values they head, at the left as all
   row headings are. */
.viewport th.variable, .viewport thead th.variable[scope="col"] { font-weight: normal; font-style: italic; text-align: left; }
.viewport td.number { text-align: right; font-variant-numeric: tabular-nums; }
/* The keyboard's cell; a heading cut to its column shows its whole text
   while it has the focus. */
.viewport td:focus { outline: 0.15rem solid var(--table-focus); outline-offset: -0.15rem; }
.viewport th:focus { overflow: visible; outline: 0.15rem solid var(--table-focus); z-index: 2; }
.viewport th:focus::after {
  content: attr(title);
  position: absolute;
  left: 0;
  top: 100%;
  padding: 0 0.5rem;
  background: var(--table-tip);
  border: 1px solid var(--table-line);
  font-weight: normal;
  font-style: normal;
}
`;

// The table's stylesheet, made once and adopted by every root that draws
// tables; a page's Content-Security-Policy does not block an adopted sheet
// as it does a <style> element (style-src).
let tableSheet = null;

// Adopts the table's stylesheet into `root` (the document, or a shadow
// root) after its own. Returns false where the browser adopts no sheets.
/** @param {Document | ShadowRoot} root */
export function adoptTableStyle(root) {
  if (!('adoptedStyleSheets' in root) || typeof CSSStyleSheet.prototype.replaceSync !== 'function') return false;
  if (!tableSheet) {
    tableSheet = new CSSStyleSheet();
    tableSheet.replaceSync(TABLE_STYLE);
  }
  if (!root.adoptedStyleSheets.includes(tableSheet)) root.adoptedStyleSheets = [...root.adoptedStyleSheets, tableSheet];
  return true;
}
