// The viewer page: loads a table script named in the address (?table=...),
// picked or converted in the page, checks what it declares and shows it.
'use strict';

// Table files, and so their scripts, are single-byte text.
const SCRIPT_ENCODING = 'windows-1252';
// A converted table's script ends at once; one still running after this
// long never will.
const SCRIPT_TIME_LIMIT_MS = 5000;

const page = {
  status: document.getElementById('status'),
  message: document.getElementById('message'),
  layout: document.getElementById('layout'),
  stub: document.getElementById('stub'),
  csv: document.getElementById('csv'),
  copy: document.getElementById('copy'),
  print: document.getElementById('print'),
  output: document.getElementById('output'),
  printTable: document.getElementById('print-table'),
};
// The table on show ({table, name, source, stubCount, view}), and a count
// of loads so that a slow load shows nothing once a newer one has started.
let shown = null;
let loads = 0;

// The sandbox's report of an error, in plain words: what went wrong, on
// which line of the script.
function failureText({ message, line }) {
  const match = /^(?:Uncaught )?(\w*Error): (.*)$/.exec(message);
  const [kind, detail] = match ? [match[1], match[2]] : ['', message];
  const where = line ? ` on line ${line}` : '';
  return kind === 'SyntaxError'
    ? `The script is not valid JavaScript${where} (${detail}).`
    : `The script stopped with an error${where}: ${detail}.`;
}

// Runs `text` in a fresh sandboxed frame. Resolves with the script's
// declarations; rejects when the script stops with an error or runs
// longer than SCRIPT_TIME_LIMIT_MS, and then removes the frame.
function runInSandbox(text) {
  return new Promise((resolve, reject) => {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.hidden = true;
    let timer = 0;
    function end() {
      clearTimeout(timer);
      window.removeEventListener('message', onMessage);
      frame.remove();
    }
    function onMessage(event) {
      if (event.source !== frame.contentWindow) return;
      end();
      if (event.data.failure) reject(new Error(failureText(event.data.failure)));
      else resolve(event.data.declared);
    }
    window.addEventListener('message', onMessage);
    // The frame listens for the script once it has loaded.
    frame.addEventListener('load', () => {
      timer = setTimeout(() => {
        end();
        reject(new Error(`The script was stopped: it had not finished after ${SCRIPT_TIME_LIMIT_MS / 1000} seconds, `
          + 'and a converted table\'s script finishes at once.'));
      }, SCRIPT_TIME_LIMIT_MS);
      frame.contentWindow.postMessage(text, '*');
    }, { once: true });
    frame.src = 'sandbox.html';
    document.body.append(frame);
  });
}

function describe(value) {
  return value === undefined || value === null ? 'not declared' : JSON.stringify(value).slice(0, 60);
}

// The decimals to show: DECIMALS, when the script declares a whole number
// there; -1 for numbers as they come.
function decimalsOf(globals) {
  const value = globals.DECIMALS;
  return /^\d{1,2}$/.test(String(value)) ? Number(value) : -1;
}

// The table that `declared` describes; throws an Error that says what is
// wrong when it describes none.
function tableOf({ globals, VAR: vars, data }, name) {
  const count = globals.NVAR;
  if (!Number.isInteger(count) || count < 1) {
    throw new Error(`The script declares no variables: NVAR is ${describe(count)}.`);
  }
  const variables = [];
  for (let i = 0; i < count; i++) {
    const v = vars?.[i];
    if (!v || !Array.isArray(v.VALUES) || v.VALUES.length === 0) {
      throw new Error(`Variable ${i + 1} of ${count}${v?.NAME ? ` (${v.NAME})` : ''} has no list of values (VAR[${i}].VALUES).`);
    }
    variables.push({ name: String(v.NAME), values: v.VALUES.map(String), fields: v });
  }
  if (!data) throw new Error(`The script declares no numbers: DATA is ${describe(globals.DATA)}.`);
  const { numbers, texts } = data;
  const cells = variables.reduce((n, v) => n * v.values.length, 1);
  if (cells !== numbers.length) {
    const sizes = variables.map((v) => `${v.values.length} (${v.name})`).join(' × ');
    throw new Error(`The sizes disagree: ${sizes} make ${cells} cells, but DATA holds ${numbers.length} items.`);
  }
  const decimals = decimalsOf(globals);
  const format = decimals >= 0 ? (number) => number.toFixed(decimals) : String;
  return {
    title: typeof globals.TITLE === 'string' ? globals.TITLE : name,
    note: typeof globals.NOTE === 'string' ? globals.NOTE : '',
    globals,
    variables,
    // Symbols such as ".." stand as they are.
    cells: Array.from(numbers, (number, k) => texts[k] ?? format(number)),
  };
}

// The number of row variables that `text` asks for, or null when it is no
// count that `table` allows.
function stubCountOf(text, table) {
  return /^\d+$/.test(text ?? '') && Number(text) <= table.variables.length ? Number(text) : null;
}

function textOf(value) {
  return Array.isArray(value) ? value.join(', ') : String(value);
}

// Terms and their texts, as a <dl>.
function listOf(entries) {
  const list = document.createElement('dl');
  for (const [term, value] of entries) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = textOf(value);
    list.append(dt, dd);
  }
  return list;
}

// Every declaration that the table itself does not show: the script's
// other globals (units, dates, ...) and each variable's other fields, as
// text.
function detailsOf(table) {
  const details = document.createElement('details');
  details.id = 'details';
  const summary = document.createElement('summary');
  summary.textContent = 'Other declarations of the script';
  details.append(summary);
  const shownGlobals = new Set(['TITLE', 'NOTE', 'NVAR']);
  const globals = Object.entries(table.globals).filter(([name]) => !shownGlobals.has(name));
  if (globals.length) details.append(listOf(globals));
  table.variables.forEach((variable, i) => {
    // The preamble gives every field an empty text; those say nothing.
    const fields = Object.entries(variable.fields).filter(([key, value]) => key !== 'NAME' && key !== 'VALUES' && value !== '');
    if (!fields.length) return;
    const heading = document.createElement('h3');
    heading.textContent = `Variable ${i + 1}: ${variable.name}`;
    details.append(heading, listOf(fields));
  });
  if (details.childElementCount === 1) {
    const none = document.createElement('p');
    none.textContent = 'The script declares nothing else.';
    details.append(none);
  }
  return details;
}

// The address of the view on show: the script, when it came from the
// address, and the layout; so that a view can be shared and reloaded.
function recordAddress() {
  const params = new URLSearchParams();
  if (shown.source !== null) params.set('table', shown.source);
  params.set('stub', String(shown.stubCount));
  // Slashes stay as they are, to keep a path readable.
  history.replaceState(null, '', `${location.pathname}?${String(params).replace(/%2F/gi, '/')}`);
}

function fillStubControl(table, stubCount) {
  page.stub.replaceChildren(...table.variables.map((_, i) => i).concat(table.variables.length).map((count) => {
    const names = table.variables.slice(0, count).map((v) => v.name).join(', ');
    const option = new Option(count ? `${count}: ${names}` : '0: none, one row', String(count));
    option.selected = count === stubCount;
    return option;
  }));
}

// Draws the table on show in the layout on show; the control, the address
// and the table agree with it.
function draw() {
  const { table } = shown;
  shown.view?.close();
  const view = new TableView(table, shown.stubCount, table.title);
  shown.view = view;
  const parts = [view.element];
  if (table.note) {
    const note = document.createElement('p');
    note.id = 'table-note';
    note.className = 'note';
    note.textContent = table.note;
    view.grid.setAttribute('aria-describedby', note.id);
    parts.push(note);
  }
  parts.push(detailsOf(table));
  page.output.replaceChildren(...parts);
  view.draw();
  page.stub.value = String(shown.stubCount);
  recordAddress();
  const { rows, columns } = view.layout;
  page.status.textContent = `Showing ${shown.name}: ${counted(rows.count, 'row')} by ${counted(columns.count, 'column')}.`;
}

// "1 row", "25,000 rows".
function counted(count, noun) {
  return `${count.toLocaleString('en')} ${noun}${count === 1 ? '' : 's'}`;
}

function showTable(table, name, source, stub) {
  shown?.view?.close();
  const stubCount = stubCountOf(stub, table) ?? table.variables.length - 1;
  shown = { table, name, source, stubCount, view: null };
  page.message.hidden = true;
  fillStubControl(table, stubCount);
  page.layout.hidden = false;
  document.title = `${table.title} – quorjet table viewer`;
  draw();
  // For the viewer's benchmark: the first screen of this table is drawn.
  performance.mark('table-drawn');
}

function showMessage(text) {
  shown?.view?.close();
  shown = null;
  page.layout.hidden = true;
  page.output.replaceChildren();
  page.status.textContent = '';
  page.message.textContent = text;
  page.message.hidden = false;
}

// Shows the table of the script that `read` resolves to, as bytes, named
// `name`, with `stub` variables as rows when that is a count the table
// allows, else all but the last. `source` is the address's name of the
// script, null for one that did not come from the address. The output is
// busy until then.
async function load(read, name, source, stub) {
  const current = ++loads;
  page.output.setAttribute('aria-busy', 'true');
  page.status.textContent = `Opening ${name}…`;
  try {
    const text = new TextDecoder(SCRIPT_ENCODING).decode(await read());
    const table = tableOf(await runInSandbox(text), name);
    if (current === loads) showTable(table, name, source, stub);
  } catch (error) {
    if (current === loads) showMessage(`${name}: ${error.message}`);
  } finally {
    if (current === loads) page.output.removeAttribute('aria-busy');
  }
}

async function fetchBytes(url) {
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`);
    return await response.arrayBuffer();
  } catch (error) {
    const hint = location.protocol === 'file:'
      ? ' A page opened from a folder may not read other files: pick the script with the file chooser, or serve the folder over HTTP.'
      : '';
    throw new Error(`The script could not be read from ${url} (${error.message}).${hint}`);
  }
}

// The address of the script that `source` names: a whole address as it
// stands, or a file's path, relative to the page, taken as it is written,
// so that a name holding "%" or "#" means that very file.
function urlOf(source) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(source)) return new URL(source);
  return new URL(source.split('/').map(encodeURIComponent).join('/'), location.href);
}

function download(text, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

page.stub.addEventListener('change', () => {
  if (!shown) return;
  shown.stubCount = stubCountOf(page.stub.value, shown.table) ?? shown.stubCount;
  draw();
});

page.csv.addEventListener('click', () => {
  download(csvOf(shown.view.layout), `${shown.name.replace(/\.js$/i, '')}.csv`, 'text/csv;charset=utf-8');
  page.status.textContent = 'The table was saved as CSV.';
});

page.copy.addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(tabbedOf(shown.view.layout));
    page.status.textContent = 'The table was copied to the clipboard, tab-separated.';
  } catch {
    page.status.textContent = 'The browser did not let the page copy to the clipboard.';
  }
});

page.print.addEventListener('click', () => window.print());
// Printing shows the whole table, not the window in sight.
window.addEventListener('beforeprint', () => {
  if (shown) page.printTable.innerHTML = printHtmlOf(shown.view.layout, shown.table.title);
});
window.addEventListener('afterprint', () => page.printTable.replaceChildren());

const params = new URLSearchParams(location.search);
if (params.get('table')) {
  const source = params.get('table');
  const name = source.split(/[/\\]/).pop();
  try {
    const url = urlOf(source);
    load(() => fetchBytes(url), name, source, params.get('stub'));
  } catch {
    showMessage(`${name}: "${source}" is not an address that a script can be read from.`);
  }
}
