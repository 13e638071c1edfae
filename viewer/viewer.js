// The viewer page: loads a table script named in the address (?table=...)
// or picked with the file chooser, checks what it declares and draws it.
'use strict';

// Table files, and so their scripts, are single-byte text.
const SCRIPT_ENCODING = 'windows-1252';

const page = {
  file: document.getElementById('file'),
  stub: document.getElementById('stub'),
  message: document.getElementById('message'),
  output: document.getElementById('output'),
};
// The table on show, and a count of loads so that a slow load shows
// nothing once a newer one has started.
let shown = null;
let loads = 0;

// Runs `text` in a fresh sandboxed frame. Resolves with the script's
// declarations; rejects when the script stops with an error.
function runInSandbox(text) {
  return new Promise((resolve, reject) => {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.hidden = true;
    function onMessage(event) {
      if (event.source !== frame.contentWindow) return;
      window.removeEventListener('message', onMessage);
      frame.remove();
      if (event.data.failure) reject(new Error(`The script stopped with an error: ${event.data.failure}`));
      else resolve(event.data.declared);
    }
    window.addEventListener('message', onMessage);
    // The frame listens for the script once it has loaded.
    frame.addEventListener('load', () => frame.contentWindow.postMessage(text, '*'), { once: true });
    frame.src = 'sandbox.html';
    document.body.append(frame);
  });
}

function describe(value) {
  return value === undefined ? 'not declared' : JSON.stringify(value);
}

// The decimals to show: DECIMALS, when the script declares a whole number
// there; -1 for numbers as they come.
function decimalsOf(declared) {
  const value = declared.DECIMALS;
  return /^\d{1,2}$/.test(String(value)) ? Number(value) : -1;
}

// The table that `declared` describes; throws an Error that says what is
// wrong when it describes none.
function tableOf(declared, name) {
  const count = declared.NVAR;
  if (!Number.isInteger(count) || count < 1) {
    throw new Error(`The script declares no variables: NVAR is ${describe(count)}.`);
  }
  const variables = [];
  for (let i = 0; i < count; i++) {
    const v = declared.VAR[i];
    if (!v || !Array.isArray(v.VALUES) || v.VALUES.length === 0) {
      throw new Error(`The script gives no VALUES list for variable ${i + 1} of ${count} (VAR[${i}]).`);
    }
    variables.push({ name: String(v.NAME), values: v.VALUES.map(String) });
  }
  const data = declared.DATA;
  if (!Array.isArray(data)) throw new Error(`The script declares no DATA array: DATA is ${describe(data)}.`);
  const cells = variables.reduce((n, v) => n * v.values.length, 1);
  if (cells !== data.length) {
    const sizes = variables.map((v) => `${v.values.length} (${v.name})`).join(' × ');
    throw new Error(`The sizes disagree: ${sizes} make ${cells} cells, but DATA holds ${data.length} items.`);
  }
  const decimals = decimalsOf(declared);
  return {
    title: typeof declared.TITLE === 'string' ? declared.TITLE : name,
    note: typeof declared.NOTE === 'string' ? declared.NOTE : '',
    variables,
    // Symbols such as ".." stand as they are.
    cells: data.map((item) =>
      typeof item === 'number' && decimals >= 0 ? item.toFixed(decimals) : String(item ?? '')),
  };
}

// The number of row variables that `text` asks for, or null when it is no
// count the table on show allows.
function stubCountOf(text) {
  return /^\d+$/.test(text ?? '') && Number(text) <= shown.variables.length ? Number(text) : null;
}

function draw() {
  const title = document.createElement('h2');
  title.id = 'table-title';
  title.textContent = shown.title;
  const parts = [title];
  const table = drawTable(shown, Number(page.stub.value));
  table.setAttribute('aria-labelledby', title.id);
  if (shown.note) {
    const note = document.createElement('p');
    note.id = 'table-note';
    note.className = 'note';
    note.textContent = shown.note;
    table.setAttribute('aria-describedby', note.id);
    parts.push(note);
  }
  parts.push(table);
  page.output.replaceChildren(...parts);
}

function showTable(table, stub) {
  shown = table;
  page.message.hidden = true;
  page.stub.max = table.variables.length;
  page.stub.value = stubCountOf(stub) ?? table.variables.length - 1;
  page.stub.disabled = false;
  draw();
}

function showMessage(text) {
  shown = null;
  page.stub.disabled = true;
  page.output.replaceChildren();
  page.message.textContent = text;
  page.message.hidden = false;
}

// Shows the table of the script that `read` resolves to, as bytes, with
// `stub` variables as rows when that is a count the table allows, else all
// but the last. The output is busy until then.
async function load(read, name, stub) {
  const current = ++loads;
  page.output.setAttribute('aria-busy', 'true');
  try {
    const text = new TextDecoder(SCRIPT_ENCODING).decode(await read());
    const table = tableOf(await runInSandbox(text), name);
    if (current === loads) showTable(table, stub);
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

page.file.addEventListener('change', () => {
  const file = page.file.files[0];
  if (file) load(() => file.arrayBuffer(), file.name, null);
});

page.stub.addEventListener('input', () => {
  if (shown && stubCountOf(page.stub.value) !== null) draw();
});

const params = new URLSearchParams(location.search);
if (params.get('table')) {
  const url = new URL(params.get('table'), location.href);
  const name = decodeURIComponent(url.pathname.split('/').pop());
  load(() => fetchBytes(url), name, params.get('stub'));
}
