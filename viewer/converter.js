// Files picked or dropped on the page: scripts are shown as they are; table
// files are converted here, by the program's own code compiled to
// WebAssembly (quorjet_wasm.js, where the web build put it beside the
// page), each listed with the program's console line and its script.
'use strict';

const converter = {
  file: document.getElementById('file'),
  label: document.getElementById('file-label'),
  dropHelp: document.getElementById('drop-help'),
  section: document.getElementById('conversions'),
  list: document.getElementById('converted'),
  // Resolves with the converter, or with null where there is none.
  ready: typeof createQuorjet === 'function'
    ? createQuorjet().catch(() => null)
    : Promise.resolve(null),
};

const isScript = (file) => /\.js$/i.test(file.name);

// Converts the table file `file` as the program converts a folder holding
// only that file: the entry lists the console line and offers the script.
// Returns a function that shows the script, or null when nothing came of
// it.
async function convertFile(quorjet, file) {
  const run = quorjet.convert(new Uint8Array(await file.arrayBuffer()), file.name);
  const item = document.createElement('li');
  const line = document.createElement('code');
  // The console's IN: line; the count at the end is the same for all.
  line.textContent = run.console.split('\r\n').filter((l) => l.startsWith('IN: ')).join(' ') || file.name;
  item.append(line, ' ');
  converter.list.append(item);
  if (run.exitCode !== 0 || run.script.length === 0) {
    item.append(run.exitCode !== 0 ? `failed: ${run.console.trim()}` : 'not converted: table files are named *.qb');
    return null;
  }
  const name = `${file.name}.js`;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([run.script], { type: 'text/javascript' }));
  link.download = name;
  link.textContent = `Download ${name}`;
  const show = document.createElement('button');
  show.type = 'button';
  show.textContent = 'Show';
  const open = () => load(async () => run.script, name, null, null);
  show.addEventListener('click', open);
  item.append(link, ' ', show);
  return open;
}

// Converts every table file of `files` and shows the first table, or the
// first script when scripts came along.
async function openFiles(files) {
  const quorjet = await converter.ready;
  const scripts = files.filter(isScript);
  const tables = files.filter((file) => !isScript(file));
  if (tables.length && !quorjet) {
    showMessage(`${tables[0].name}: this page opens converted scripts (.qb.js) only; `
      + 'the page that converts table files is the one the web build makes.');
    return;
  }
  let first = null;
  if (tables.length) {
    converter.section.hidden = false;
    for (const table of tables) {
      const open = await convertFile(quorjet, table);
      first = first || open;
    }
    page.status.textContent = `Converted ${tables.length === 1 ? 'one table file' : `${tables.length} table files`}.`;
  }
  if (scripts.length) load(() => scripts[0].arrayBuffer(), scripts[0].name, null, null);
  else if (first) first();
}

converter.file.addEventListener('change', () => {
  const files = [...converter.file.files];
  converter.file.value = '';
  if (files.length) openFiles(files);
});

document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  openFiles([...event.dataTransfer.files]);
});

converter.ready.then((quorjet) => {
  if (!quorjet) return;
  converter.label.textContent = 'Open table files (.qb) to convert, or converted scripts (.qb.js):';
  converter.file.accept = '.qb,.js,text/javascript';
  converter.dropHelp.hidden = false;
});
