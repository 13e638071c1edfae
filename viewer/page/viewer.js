// The viewer page: loads a table script named in the address (?table=...),
// picked or converted in the page, checks what it declares and shows it.

import { captionAndNotesOf, textLinesOf } from '../drawing/caption.js';
import { captionOf, paragraph, variableNotesOf } from '../drawing/caption-elements.js';
import { ChartView, PRINTED_COLORS, chartLibrary } from '../drawing/chart.js';
import { SelectionPanel } from '../drawing/selection-panel.js';
import { TableView } from '../drawing/table.js';
import { adoptTableStyle } from '../drawing/table-style.js';
import { cellLinesOf, csvPartsOf, layoutCsvLinesOf, linesOf, tabbedOf } from '../exports/csv.js';
import { jsonStatOf, jsonStatPartsOf } from '../exports/jsonstat.js';
import { printHtmlOf, printRefusalOf } from '../exports/print.js';
import { XLSX_TYPE, ZIP_LIBRARY, xlsxPartsOf } from '../exports/xlsx.js';
import { tableOf } from '../model/declarations.js';
import { prepareScriptInSteps } from '../model/script-data.js';
import { arrange, emptyOf, queryOf, viewOfQuery, withSortKept } from '../model/view.js';
import { ScriptError, runInSandbox } from '../sandbox/client.js';
import { packedDeclarations } from '../sandbox/packed.js';
import { detailsOf } from './details.js';
import { keepFolding } from './folding.js';
import { scriptBytesOf } from './script-source.js';
import { startTheme } from './theme.js';

export const page = {
  status: document.getElementById('status'),
  cancel: document.getElementById('cancel'),
  file: document.getElementById('file'),
  message: document.getElementById('message'),
  layout: document.getElementById('layout'),
  explore: /** @type {HTMLDetailsElement} */ (document.getElementById('explore')),
  panel: document.getElementById('explore-panel'),
  caption: document.getElementById('caption'),
  chartToggle: document.getElementById('chart-toggle'),
  chart: document.getElementById('chart'),
  chartBox: document.getElementById('chart-box'),
  chartNote: document.getElementById('chart-note'),
  png: document.getElementById('chart-png'),
  svg: document.getElementById('chart-svg'),
  theme: /** @type {HTMLSelectElement} */ (document.getElementById('theme')),
  csv: document.getElementById('csv'),
  cellsCsv: document.getElementById('cells-csv'),
  jsonStat: document.getElementById('jsonstat'),
  xlsx: document.getElementById('xlsx'),
  copy: document.getElementById('copy'),
  print: document.getElementById('print'),
  output: document.getElementById('output'),
  printTable: document.getElementById('print-table'),
};
// The table on show ({table, source, view (view.js's), layout, drawn (the
// TableView), chart (the ChartView)}), and a count of loads so that a
// slow load shows nothing once a newer one has started.
let shown = null;
let loads = 0;
// What each table was made of ({declared, data, bytes}: the sandbox's
// declarations, the DATA list as prepareScript read it, the script's
// bytes), from which the XLSX Worker makes it again.
const sources = new WeakMap();

// The script `source` (script-source.js's: its bytes, a picked file or
// its address) read and read apart (prepareScript) in a Worker of the
// page, or here, in steps, where the browser gives the page none (a page
// opened from a folder). Resolves with {prepared, bytes}: the Worker hands
// the bytes back. Bytes go as the view they are, which need not span its
// whole buffer (the converter's script does not).
function prepareApart(source) {
  let worker;
  try {
    worker = new Worker(new URL('./data-worker.js', import.meta.url), { type: 'module' });
  } catch {
    return prepareHere(source);
  }
  return new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
      worker.terminate();
      if (data.unread !== undefined) reject(new ScriptError(data.unread));
      else if (data.error) reject(new ScriptError(`The script is not a converted table's script: ${data.error}.`));
      else resolve({ prepared: data.prepared, bytes: data.bytes });
    };
    // A Worker that does not start (a page opened from a folder, in some
    // browsers) leaves an address or a file to be read here; bytes went to
    // it.
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      if (source instanceof Uint8Array) reject(new ScriptError('The page could not read the script apart (its Worker did not start).'));
      else resolve(prepareHere(source));
    };
    worker.postMessage({ source }, source instanceof Uint8Array ? [source.buffer] : []);
  });
}

// prepareApart's work on the page's own thread.
async function prepareHere(source) {
  let bytes;
  try {
    bytes = await scriptBytesOf(source);
  } catch (error) {
    throw new ScriptError(error.message);
  }
  try {
    return { prepared: await prepareScriptInSteps(bytes), bytes };
  } catch (error) {
    throw new ScriptError(`The script is not a converted table's script: ${error.message}.`);
  }
}

// The table of the script `source` (its bytes, a picked file or its
// address), named `name`: read and read apart, its declarations run in the
// sandbox. Rejects with a ScriptError that says what is wrong; `signal`
// cancels.
/**
 * @param {Uint8Array | Blob | string} source
 * @param {string} name
 * @param {AbortSignal} signal
 */
export async function readScript(source, name, signal) {
  const { prepared, bytes } = await prepareApart(source);
  const declared = await runInSandbox(prepared.header, signal);
  const { dataError } = prepared;
  if (dataError) {
    throw new ScriptError(`The script's DATA cannot be read: ${dataError.message}`
      + `${dataError.syntax ? ', so a page that loads the script stops there' : ''}.`, dataError.syntax ? dataError.line : 0);
  }
  let table;
  try {
    table = tableOf(declared, prepared, bytes, name);
  } catch (error) {
    throw new ScriptError(error.message);
  }
  const { nvar, starts, count, long } = prepared;
  sources.set(table, { declared, data: { nvar, starts, count, long }, bytes });
  return table;
}

// The number of row variables that `text` asks for, or null when it is no
// count that `table` allows.
function stubCountOf(text, table) {
  return /^\d+$/.test(text ?? '') && Number(text) <= table.variables.length ? Number(text) : null;
}

// The address of the view on show: the script, when it came from the
// address, and the view (view.js's queryOf), so that a view can be shared
// and reloaded. A table opened or converted in the page has no address of
// its own: its views are kept in the history's entries alone. `how` is
// 'push' for a new view, which the back button leaves, or 'replace'.
function recordAddress(how) {
  const query = queryOf(shown.table, shown.view, shown.source);
  const url = shown.source === null ? location.pathname : `${location.pathname}${query}`;
  if (how === 'push') history.pushState({ query }, '', url);
  else history.replaceState({ query }, '', url);
}

// "1 row", "25,000 rows".
function counted(count, noun) {
  // Grouped by hand: the browser's number formatting takes long to start.
  return `${String(count).replace(/\B(?=(\d{3})+$)/g, ',')} ${noun}${count === 1 ? '' : 's'}`;
}

// Draws the table on show in the view on show; the panel, the address and
// the table agree with it. The status line says `words` (what changed),
// then what is shown, then `more`.
function draw(how = 'replace', words = `Showing ${shown.table.name}:`, more = '') {
  const { table } = shown;
  shown.drawn?.close();
  shown.drawn = null;
  const layout = arrange(table, shown.view);
  shown.layout = layout;
  const around = captionAndNotesOf(layout);
  page.caption.replaceChildren(captionOf(around, { tag: 'h2', id: 'table-title' }));
  /** @type {HTMLElement[]} */
  const parts = [];
  const empty = emptyOf(layout);
  if (empty.length) {
    parts.push(paragraph('empty', 'note', `Nothing to show: no value of ${empty.join(', ')} is ticked.`));
  } else {
    shown.drawn = new TableView(layout);
    parts.push(shown.drawn.element);
  }
  if (around.variables.length) parts.push(variableNotesOf(around));
  parts.push(detailsOf(table));
  page.output.replaceChildren(...parts);
  shown.drawn?.draw();
  panel.show(table, shown.view, layout);
  recordAddress(how);
  const { rows, columns } = layout;
  say(`${words} ${empty.length ? 'nothing is ticked' : `${counted(rows.count, 'row')} by ${counted(columns.count, 'column')}`}.${more}`);
  drawChart();
  // For the viewer's benchmark: the first screen of this view is drawn.
  performance.mark('view-drawn');
}

// Tells the reader `text` in the status line, which is read out.
function say(text) {
  page.status.textContent = text;
}

// A change of the view on show, from the panel or the chart's button: a
// step of the history. `update` makes the new view of the one on show, so
// that the change keeps the rest of it; `words` say the change, of the new
// view. Showing or hiding the chart leaves the table as it is drawn.
function changeView(update, words) {
  if (!shown) return;
  const before = shown.view;
  const made = update(before);
  // A change that leaves the sort as it was keeps it where it can.
  const view = made.sort === before.sort ? withSortKept(shown.table, before, made) : made;
  shown.view = view;
  const lost = made.sort === before.sort && before.sort && !view.sort
    ? ' The rows are in the table\'s own order: the column they were sorted by is not shown.' : '';
  if (shown.layout && Object.keys(view).every((key) => key === 'chart' || view[key] === before[key])) {
    recordAddress('push');
    say(words(view));
    drawChart();
    return;
  }
  draw('push', words(view), lost);
}

const panel = new SelectionPanel(page.panel, changeView, say);

// The chart of the view, when it is asked for.
async function drawChart() {
  shown.chart?.close();
  shown.chart = null;
  const on = shown.view.chart && shown.drawn !== null;
  page.chartToggle.setAttribute('aria-pressed', String(shown.view.chart));
  page.chartToggle.textContent = shown.view.chart ? 'Hide chart' : 'Show chart';
  // A chart hidden with the focus in it (a step back in the history) hands
  // the focus to its button.
  if (!on && page.chart.contains(document.activeElement)) page.chartToggle.focus();
  page.chart.hidden = !on;
  if (!on) return;
  const current = shown;
  const layout = shown.layout;
  let library;
  try {
    library = await chartLibrary();
  } catch {
    page.chartNote.textContent = 'This site has no charting library beside the page: the chart cannot be drawn.';
    return;
  }
  if (shown !== current || shown.layout !== layout) return;
  const chart = new ChartView(library, page.chartBox, layout, say);
  shown.chart = chart;
  chart.draw();
  page.chartNote.textContent = [chart.chart.left, 'Tab to the chart, then the arrow keys step through its values.']
    .filter(Boolean).join(' ');
  performance.mark('chart-drawn');
}

// Shows `table` in the view that the address's query `search` names,
// `stub` variables as rows where it names no layout.
function showTable(table, source, stub, search = '') {
  closeShown();
  const stubCount = stubCountOf(stub === null || stub === undefined ? null : String(stub), table)
    ?? table.variables.length - 1;
  const { view, unknown } = viewOfQuery(table, search, stubCount);
  shown = { table, source, view, layout: null, drawn: null, chart: null };
  page.message.hidden = true;
  page.layout.hidden = false;
  page.explore.hidden = false;
  document.title = `${table.title} – quorjet table viewer`;
  draw('replace', undefined, unknown.length ? ` Left out of the address: ${unknown.join('; ')}.` : '');
  // For the viewer's benchmark: the first screen of this table is drawn.
  performance.mark('table-drawn');
}

function closeShown() {
  shown?.drawn?.close();
  shown?.chart?.close();
  page.chart.hidden = true;
}

export function showMessage(text) {
  closeShown();
  shown = null;
  page.layout.hidden = true;
  page.explore.hidden = true;
  page.caption.replaceChildren();
  page.output.replaceChildren();
  page.status.textContent = '';
  page.message.textContent = text;
  page.message.hidden = false;
}

// The Cancel button's work while something runs: `abort` ends it.
const running = new Set();
export function startRunning(abort) {
  running.add(abort);
  page.cancel.hidden = false;
  return () => {
    running.delete(abort);
    if (running.size) return;
    // The focus goes on to the file chooser, not to the page's body.
    if (document.activeElement === page.cancel) page.file.focus();
    page.cancel.hidden = true;
  };
}
page.cancel.addEventListener('click', () => {
  for (const abort of [...running]) abort();
});

// Shows the table that `read(signal)` resolves to (readScript's), named
// `name`, with `stub` variables as rows when that is a count the table
// allows, else all but the last; Cancel aborts `signal`. `source` is the
// address's name of the script, null for one that did not come from the
// address. The output is busy until then.
export async function load(read, name, source, stub, search = '') {
  const current = ++loads;
  const controller = new AbortController();
  const done = startRunning(() => controller.abort());
  page.output.setAttribute('aria-busy', 'true');
  page.status.textContent = `Opening ${name}…`;
  try {
    const table = await read(controller.signal);
    // A frame goes by between reading the table and drawing it, so that
    // the two make no long frame together.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    if (current === loads) showTable(table, source, stub, search);
  } catch (error) {
    if (current === loads) showMessage(`${name}: ${error.message}`);
  } finally {
    done();
    if (current === loads) page.output.removeAttribute('aria-busy');
  }
}

// The address of the script that `source` names: a whole address as it
// stands, or a file's path, relative to the page, taken as it is written,
// so that a name holding "%" or "#" means that very file.
function urlOf(source) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(source)) return new URL(source);
  return new URL(source.split('/').map(encodeURIComponent).join('/'), location.href);
}

// Offers `parts` (for a Blob) as a download named `name`.
function download(parts, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(parts, { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

const baseName = () => shown.table.name.replace(/\.js$/i, '');

page.chartToggle.addEventListener('click', () => {
  changeView((view) => ({ ...view, chart: !view.chart }), (view) => (view.chart ? 'The chart is shown.' : 'The chart is hidden.'));
});

page.png.addEventListener('click', () => {
  if (!shown?.chart) return;
  download([shown.chart.png()], `${baseName()}.png`, 'image/png');
  page.status.textContent = 'The chart was saved as a PNG image.';
});

page.svg.addEventListener('click', () => {
  if (!shown?.chart) return;
  download([shown.chart.svg()], `${baseName()}.svg`, 'image/svg+xml');
  page.status.textContent = 'The chart was saved as an SVG image.';
});

// The lines of the view on show, for CSV and the clipboard: under the
// caption's variables, where one value of some is ticked.
function viewLinesOf(layout) {
  const lines = [...linesOf(layout)];
  return layout.fixed.length ? [...layout.fixed.map((f) => [f.name, f.value]), ...lines] : lines;
}

page.csv.addEventListener('click', () => {
  if (!shown) return;
  download(csvPartsOf(layoutCsvLinesOf(shown.layout)), `${baseName()}.csv`, 'text/csv;charset=utf-8');
  page.status.textContent = 'The table was saved as CSV, in the view on show.';
});

page.cellsCsv.addEventListener('click', () => {
  if (!shown) return;
  download(csvPartsOf(cellLinesOf(shown.layout)), `${baseName()}.cells.csv`, 'text/csv;charset=utf-8');
  page.status.textContent = 'The table was saved as CSV, one row per cell of the view on show.';
});

page.jsonStat.addEventListener('click', () => {
  if (!shown) return;
  download(jsonStatPartsOf(jsonStatOf(shown.table, shown.view)), `${baseName()}.json`, 'application/json');
  page.status.textContent = 'The table was saved as JSON-stat, in the view on show: its variables in their order, the values ticked.';
});

const XLSX_SAVED = 'The table was saved as XLSX, in the view on show and one row per cell of it.';

// The XLSX file of the view on show, written in a Worker of the page
// (xlsx-worker.js), the status saying how far it is; Cancel ends it. Where
// the Worker does not start, the page writes the file itself.
function saveXlsx() {
  const { table, view, layout } = shown;
  const name = `${baseName()}.xlsx`;
  let worker;
  try {
    worker = new Worker(new URL('../exports/xlsx-worker.js', import.meta.url), { type: 'module' });
  } catch {
    saveXlsxHere(layout, name);
    return;
  }
  let started = false;
  const done = startRunning(() => {
    worker.terminate();
    done();
    page.status.textContent = 'The XLSX file was not written: cancelled.';
  });
  page.status.textContent = 'Writing the XLSX file…';
  worker.onmessage = ({ data }) => {
    started = true;
    if (data.progress !== undefined) {
      page.status.textContent = `Writing the XLSX file: ${Math.floor(data.progress * 100)} %…`;
      return;
    }
    worker.terminate();
    done();
    if (data.error) {
      page.status.textContent = data.error;
    } else {
      download([data.blob], name, XLSX_TYPE);
      page.status.textContent = XLSX_SAVED;
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    done();
    if (started) page.status.textContent = 'The XLSX file could not be written: its Worker failed.';
    else saveXlsxHere(layout, name);
  };
  sendTable(worker, sources.get(table), table.name, view);
}

// How many bytes of the script, or of its offsets, go to the XLSX Worker
// in one message.
const PIECE_BYTES = 1 << 22;

// Sends the table's script to the XLSX Worker (xlsx-worker.js says how),
// then asks for the file. The declarations go packed, and the bytes and
// offsets in pieces, each copied in a task of its own: a script of 214 MB
// and its offsets, copied in one message, held the page 0.7 s.
async function sendTable(worker, { declared, data, bytes }, name, view) {
  const { nvar, starts, count, long } = data;
  worker.postMessage({ start: { declared: packedDeclarations(declared), nvar, count, long, name, view, size: bytes.length } });
  for (const [key, array] of [['bytes', bytes], ['starts', starts]]) {
    const items = PIECE_BYTES / array.BYTES_PER_ELEMENT;
    for (let at = 0; at < array.length; at += items) {
      const piece = array.slice(at, at + items);
      worker.postMessage({ [key]: piece, at }, [piece.buffer]);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }
  worker.postMessage({ write: true });
}

// The XLSX file of `layout` written on the page itself, at once.
async function saveXlsxHere(layout, name) {
  try {
    const fflate = await import(ZIP_LIBRARY);
    download(xlsxPartsOf(layout, fflate), name, XLSX_TYPE);
    page.status.textContent = XLSX_SAVED;
  } catch (error) {
    page.status.textContent = error.message;
  }
}

page.xlsx.addEventListener('click', () => {
  if (shown) saveXlsx();
});

page.copy.addEventListener('click', async () => {
  if (!shown) return;
  try {
    await navigator.clipboard.writeText(tabbedOf(viewLinesOf(shown.layout)));
    page.status.textContent = 'The table was copied to the clipboard, tab-separated.';
  } catch {
    page.status.textContent = 'The browser did not let the page copy to the clipboard.';
  }
});

// A view too big to print says so, in the status for the button and on
// the paper for the browser's own Print.
page.print.addEventListener('click', () => {
  const refusal = shown?.drawn ? printRefusalOf(shown.layout) : null;
  if (refusal) page.status.textContent = refusal;
  else window.print();
});
// Printing shows the whole table, not the window in sight.
window.addEventListener('beforeprint', () => {
  if (!shown) return;
  const { layout, drawn } = shown;
  if (!drawn) return;
  const refusal = printRefusalOf(layout);
  if (refusal) {
    page.printTable.replaceChildren(paragraph('print-refused', 'note', refusal));
    return;
  }
  const { caption, notes } = textLinesOf(captionAndNotesOf(layout));
  page.printTable.innerHTML = printHtmlOf(layout, drawn.widths, caption, notes);
  shown.chart?.draw(PRINTED_COLORS, true);
});
window.addEventListener('afterprint', () => {
  page.printTable.replaceChildren();
  shown?.chart?.draw();
});

// Back and forward step through the views of the table on show; an entry
// of another table opens that one.
window.addEventListener('popstate', (event) => {
  const params = new URLSearchParams(location.search);
  const query = event.state?.query ?? location.search;
  if (shown && (shown.source === null ? !params.get('table') : params.get('table') === shown.source)) {
    shown.view = viewOfQuery(shown.table, query, shown.table.variables.length - 1).view;
    draw('replace');
  } else {
    openAddress();
  }
});

// Dark or light, a chart on show drawn again in it.
startTheme(page.theme, () => shown?.chart?.draw());
matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => shown?.chart?.draw());
keepFolding(page.explore);
adoptTableStyle(document);

// Opens what the address names.
function openAddress() {
  const params = new URLSearchParams(location.search);
  const search = location.search;
  if (params.get('table')) {
    const source = params.get('table');
    const name = source.split(/[/\\]/).pop();
    let url = null;
    try {
      url = urlOf(source);
    } catch {
      showMessage(`${name}: "${source}" is not an address that a script can be read from.`);
    }
    if (url) load((signal) => readScript(url.href, name, signal), name, source, null, search);
  } else if ([...params.keys()].length) {
    showMessage('This address names no table: it needs ?table= and the script\'s name, such as ?table=road.qb.js.');
  }
}
openAddress();
