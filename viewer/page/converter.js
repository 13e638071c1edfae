// Files picked or dropped on the page: scripts are shown as they are; table
// files are converted here, in a Worker (convert-worker.js) running the
// program's own code compiled to WebAssembly (quorjet_wasm.js, where the
// web build put it beside the page), each listed with the program's console
// line and its script.

import { stubCountOfTableFile } from '../model/declarations.js';
import { load, page, readScript, showMessage, startRunning } from './viewer.js';

// The converter's script that the Worker loads.
const CONVERTER_SCRIPT = new URL('../quorjet_wasm.js', import.meta.url);

// Whether the converter's script is there to load.
async function converterBeside() {
  try {
    return (await fetch(CONVERTER_SCRIPT, { method: 'HEAD' })).ok;
  } catch {
    return false;
  }
}

const converter = {
  file: /** @type {HTMLInputElement} */ (document.getElementById('file')),
  label: document.getElementById('file-label'),
  dropHelp: document.getElementById('drop-help'),
  section: document.getElementById('conversions'),
  list: document.getElementById('converted'),
  // The page can convert where the web build put the converter beside it;
  // only its Worker loads it.
  available: await converterBeside(),
  // The entry on show.
  current: null,
};

// The bytes of a table file in which its STUB and HEADING lines are looked
// for.
const TABLE_HEAD_BYTES = 1 << 20;

const isScript = (name) => /\.js$/i.test(name);
// The program converts the files that match *.qb, in any letter case.
const isTableFile = (name) => /\.qb$/i.test(name);

function megabytes(size) {
  return `${(size / 1e6).toFixed(size < 1e7 ? 1 : 0)} MB`;
}

// Converters' Workers that are not converting. A Worker is kept for the
// next table file, its converter compiled and ready, and ended only by a
// Cancel or when it fails. (A Worker that had held a large table whole gave
// hundreds of megabytes back at once when ended, which stalled the page's
// whole process for 100 ms and more; one that converts a piece at a time
// holds a few MiB.)
const idleConverters = [];

// Converts the table file `file` in a converter's Worker, which `signal`
// ends, reading it a piece at a time. Resolves with the script's bytes and
// a Blob of them to download, which the browser may keep on disk.
function convertApart(file, signal) {
  return new Promise((resolve, reject) => {
    const worker = idleConverters.pop() || new Worker(new URL('./convert-worker.js', import.meta.url), { type: 'module' });
    const end = (keep) => {
      signal.removeEventListener('abort', onAbort);
      worker.onmessage = null;
      worker.onerror = null;
      if (keep) idleConverters.push(worker);
      else worker.terminate();
    };
    function onAbort() {
      end(false);
      reject(new Error('cancelled'));
    }
    signal.addEventListener('abort', onAbort);
    worker.onmessage = ({ data }) => {
      // A converter that failed may be broken: it is not kept.
      end(!data.error);
      if (data.error) reject(new Error(data.error));
      else resolve(data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      end(false);
      reject(new Error('the converter did not start'));
    };
    worker.postMessage({ file });
  });
}

// The entry's label: the file's name, with its folder where the browser
// gives one, and a number where the list already has that label.
function entryLabelOf(file, path) {
  const folder = (path || file.webkitRelativePath || '').replace(/^\//, '').split('/').slice(0, -1).join('/');
  const label = folder ? `${file.name} (${folder}/)` : file.name;
  const taken = [...converter.list.querySelectorAll('li')].filter((item) => item.dataset.label === label).length;
  return { label, shownLabel: taken ? `${label} #${taken + 1}` : label };
}

function markShown(item) {
  for (const button of converter.list.querySelectorAll('button[aria-pressed]')) {
    button.setAttribute('aria-pressed', String(button.closest('li') === item));
  }
}

// Adds the entry of the file `file` (the start of the table file `head`,
// its converted script `script` and its download, or what went wrong) to
// the list: a script too large for the browser to hold is offered for
// download only. Returns a function that shows the script, or null.
/**
 * @param {File} file
 * @param {string | null} path
 * @param {{ head?: Uint8Array, script?: Uint8Array, download?: Blob, problem?: string }} entry
 */
function addEntry(file, path, { head, script, download, problem }) {
  const item = document.createElement('li');
  const { label, shownLabel } = entryLabelOf(file, path);
  item.dataset.label = label;
  const line = document.createElement('code');
  // The program's console line for the file.
  line.textContent = isTableFile(file.name) ? `IN: ${file.name}` : file.name;
  item.append(line, ' ');
  converter.list.append(item);
  if (!download) {
    item.append(problem);
    return null;
  }
  const name = `${file.name}.js`;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(download);
  link.download = name;
  link.textContent = `Download ${name}`;
  if (!script) {
    item.append(link, ' ', problem);
    return null;
  }
  const show = document.createElement('button');
  show.type = 'button';
  show.textContent = `Show ${shownLabel === file.name ? name : `${name}${shownLabel.slice(file.name.length)}`}`;
  show.setAttribute('aria-pressed', 'false');
  const warning = document.createElement('strong');
  warning.className = 'warning';
  item.append(link, ' ', show, ' ', warning);
  // The script is read once, for the warning and for showing it.
  const stub = stubCountOfTableFile(head);
  const opened = readScript(script, name, new AbortController().signal);
  opened.catch((error) => {
    if (error.stopsAt) warning.textContent = `A page that loads this script stops at line ${error.stopsAt}.`;
  });
  const open = () => {
    markShown(item);
    load(() => opened, name, null, stub);
  };
  show.addEventListener('click', open);
  return open;
}

// Converts every table file of `entries` ({file, path}) in turn, with
// progress and a Cancel, and shows the first table, or the first script
// when scripts came along.
async function openFiles(entries) {
  page.message.hidden = true;
  const scripts = entries.filter(({ file }) => isScript(file.name));
  const tables = entries.filter(({ file }) => isTableFile(file.name));
  const others = entries.filter(({ file }) => !isScript(file.name) && !isTableFile(file.name));
  if (tables.length && !converter.available) {
    showMessage(`${tables[0].file.name}: this page opens converted scripts (.qb.js) only; `
      + 'the page that converts table files is the one the web build makes.');
    return;
  }
  if (tables.length || others.length) converter.section.hidden = false;
  for (const { file, path } of others) {
    addEntry(file, path, { problem: 'not converted: it is no table file (table files are named *.qb, their scripts *.qb.js).' });
  }
  let first = null;
  let converted = 0;
  const controller = new AbortController();
  const done = startRunning(() => controller.abort());
  try {
    for (const [k, { file, path }] of tables.entries()) {
      const started = Date.now();
      const progress = () => {
        const seconds = Math.floor((Date.now() - started) / 1000);
        page.status.textContent = `Converting ${file.name} (${megabytes(file.size)}), file ${k + 1} of ${tables.length}`
          + `${seconds ? `: ${seconds} s` : ''}…`;
      };
      progress();
      const ticking = setInterval(progress, 1000);
      try {
        const { script, download, problem } = await convertApart(file, controller.signal);
        // The header, where the STUB lines are.
        const head = new Uint8Array(await file.slice(0, TABLE_HEAD_BYTES).arrayBuffer());
        const open = addEntry(file, path, { head, script, download, problem });
        first = first || open;
        converted++;
      } catch (error) {
        if (controller.signal.aborted) break;
        addEntry(file, path, { problem: `failed: ${error.message}` });
      } finally {
        clearInterval(ticking);
      }
    }
  } finally {
    done();
  }
  if (controller.signal.aborted) {
    page.status.textContent = `Converting was cancelled; ${converted === 1 ? 'one file was' : `${converted} files were`} converted.`;
  } else if (tables.length) {
    page.status.textContent = `Converted ${converted === 1 ? 'one table file' : `${converted} table files`}.`;
  } else if (!scripts.length) {
    page.status.textContent = 'None of the files is a table file: table files are named *.qb.';
  }
  if (scripts.length) {
    const [{ file }] = scripts;
    load((signal) => readScript(file, file.name, signal), file.name, null, null);
  } else if (first) {
    first();
  }
}

converter.file.addEventListener('change', () => {
  const entries = [...converter.file.files].map((file) => ({ file, path: null }));
  converter.file.value = '';
  if (entries.length) openFiles(entries);
});

document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  const { items, files } = event.dataTransfer;
  // The folder a file came from, where the browser tells it.
  const paths = [...items].filter((item) => item.kind === 'file').map((item) => item.webkitGetAsEntry?.()?.fullPath ?? null);
  openFiles([...files].map((file, k) => ({ file, path: paths[k] ?? null })));
});

if (converter.available) {
  converter.label.textContent = 'Open table files (.qb) to convert, or converted scripts (.qb.js):';
  converter.file.accept = '.qb,.js,text/javascript';
  converter.dropHelp.hidden = false;
}
