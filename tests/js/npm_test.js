// The npm package against the native program: installed from its tarball
// into an empty folder, `npx quorjet` run in folders of tables beside the
// native program run in copies of them, and every console line, exit code,
// script, permission and leftover compared; its converter's script for a
// table, whole and piece by piece; a TypeScript file type-checked against
// its declarations.
// Usage: node npm_test.js <built quorjet> <quorjet-VERSION.tgz>
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { after, before, test } = require('node:test');

const { exampleTables } = require('./convert.js');
const { shapedTables } = require('./shaped_tables.js');

const [quorjet, tarball] = process.argv.slice(2).map((arg) => arg && path.resolve(arg));
if (!tarball || !fs.existsSync(tarball)) {
  console.error(`${tarball} is missing: build it with cmake --workflow --preset npm`);
  process.exit(1);
}
const TSC = path.join(__dirname, 'node_modules/typescript/bin/tsc');
if (!fs.existsSync(TSC)) {
  console.log('SKIPPED: typescript is missing (npm ci in tests/js)');
  process.exit(77);
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-npm-'));
const install = path.join(root, 'install');
after(() => fs.rmSync(root, { recursive: true, force: true }));

const run = (command, args, cwd) => childProcess.spawnSync(command, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });

before(() => {
  fs.mkdirSync(install);
  const installed = run('npm', ['install', '--no-audit', '--no-fund', '--offline', tarball], install);
  assert.equal(installed.status, 0, `${installed.stdout}${installed.stderr}`);
});

const tablesOf = (paths) => Object.fromEntries(paths.map((p) => [path.basename(p), fs.readFileSync(p)]));
const table = (...lines) => Buffer.from(lines.join(''), 'latin1');
const SMALL = ['STUB="a";\r\n', 'VALUES("a")="x","y";\r\n', 'DATA=\r\n', '1 2;\r\n'];

// Tables with lines longer than any buffer, every byte value in a header
// line, each line ending and Ctrl-Z.
function linesTables() {
  const tables = {};
  for (let byte = 0; byte < 256; byte += 5) {
    const c = String.fromCharCode(byte);
    tables[`byte_${byte}.qb`] = table(`TITLE="a${c}b";\r\n`, `MYKEY${c}="x";\r\n`, 'DATA=\r\n', `1${c}2 3;\r\n`);
  }
  for (const [name, ending] of [['cr', '\r'], ['lf', '\n'], ['lfcr', '\n\r']]) {
    tables[`ending_${name}.qb`] = table(...SMALL.map((line) => line.replace('\r\n', ending)));
  }
  tables['ctrl_z.qb'] = table('TITLE="a";\r\n\x1a', ...SMALL);
  for (const size of [65535, 65537, 300000]) {
    tables[`long_title_${size}.qb`] = table(`TITLE="${'t'.repeat(size)}";\r\n`, ...SMALL);
    tables[`long_data_${size}.qb`] = table(...SMALL.slice(0, 3), `${'1 '.repeat(size)}2;\r\n`);
  }
  return tables;
}

// Each case: a name and what it puts into a fresh folder.
const CASES = [
  ['the examples', (folder) => put(folder, tablesOf(exampleTables()))],
  ['the shaped tables', (folder) => put(folder, shapedTables())],
  ['long lines, every byte, every line ending', (folder) => put(folder, linesTables())],
  ['no table at all', (folder) => put(folder, { 'notes.txt': table('x') })],
  ['a folder named like a table', (folder) => fs.mkdirSync(path.join(folder, 'folder.qb'))],
  ['a folder where the script goes', (folder) => {
    put(folder, { 't.qb': table(...SMALL) });
    fs.mkdirSync(path.join(folder, 't.qb.js'));
  }],
  ['an old script, its permissions kept', (folder) => {
    put(folder, { 't.qb': table(...SMALL), 't.qb.js': table('old') });
    fs.chmodSync(path.join(folder, 't.qb.js'), 0o604);
  }],
  ['a script name that links to a table', (folder) => {
    put(folder, { 'a.qb': table(...SMALL), 'b.qb': table(...SMALL) });
    fs.symlinkSync('b.qb', path.join(folder, 'a.qb.js'));
  }],
  ['a link of the user\'s own to the script', (folder) => {
    put(folder, { 'a.qb': table(...SMALL), 'elsewhere.txt': table('old') });
    fs.symlinkSync('elsewhere.txt', path.join(folder, 'a.qb.js'));
  }],
];
// A link that someone else made is refused; making one needs root.
if (process.getuid && process.getuid() === 0) {
  CASES.push(['a link that another user made', (folder) => {
    put(folder, { 'a.qb': table(...SMALL), 'elsewhere.txt': table('old') });
    fs.symlinkSync('elsewhere.txt', path.join(folder, 'a.qb.js'));
    fs.lchownSync(path.join(folder, 'a.qb.js'), 4321, 4321);
  }]);
}

function put(folder, files) {
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);
}

// Everything in `folder`: each entry's kind, permissions and bytes, or
// where a link leads.
function contentsOf(folder) {
  return Object.fromEntries(fs.readdirSync(folder).sort().map((name) => {
    const file = path.join(folder, name);
    const info = fs.lstatSync(file);
    if (info.isSymbolicLink()) return [name, `link to ${fs.readlinkSync(file)}`];
    if (info.isDirectory()) return [name, 'folder'];
    return [name, { mode: (info.mode & 0o7777).toString(8), bytes: fs.readFileSync(file).toString('latin1') }];
  }));
}

for (const [name, setUp] of CASES) {
  test(`npx quorjet does what the native program does: ${name}`, () => {
    const native = fs.mkdtempSync(path.join(root, 'native-'));
    const viaNpm = fs.mkdtempSync(path.join(install, 'npm-'));
    setUp(native);
    setUp(viaNpm);
    const expected = run(quorjet, [], native);
    const got = run('npx', ['--no', 'quorjet'], viaNpm);
    assert.equal(got.stderr.toString(), '');
    assert.equal(got.stdout.toString('latin1'), expected.stdout.toString('latin1'));
    assert.equal(got.status, expected.status);
    assert.deepEqual(contentsOf(viaNpm), contentsOf(native));
  });
}

test('the package\'s converter gives the native program\'s script, whole and piece by piece; the element is there, its sandbox beside it', async () => {
  const packageFolder = path.join(install, 'node_modules/quorjet');
  for (const file of ['element/quorjet-table.js', 'element/quorjet-table.module.js', 'element/sandbox.html']) {
    assert.ok(fs.existsSync(path.join(packageFolder, file)), file);
  }
  // Imported by its name, as a user's module imports it, through the
  // package's exports map.
  const user = path.join(install, 'user.mjs');
  fs.writeFileSync(user, 'export { createQuorjet } from \'quorjet\';\n');
  const { createQuorjet } = await import(pathToFileURL(user).href);
  const converter = await createQuorjet();
  const folder = fs.mkdtempSync(path.join(root, 'converter-'));
  const bytes = fs.readFileSync(exampleTables()[0]);
  put(folder, { 'table.qb': bytes });
  const native = run(quorjet, [], folder);
  const script = fs.readFileSync(path.join(folder, 'table.qb.js'));
  assert.deepEqual(Buffer.from(converter.convertTable(new Uint8Array(bytes))), script);
  // The table read 100 bytes at a time, the script's pieces copied.
  let offset = 0;
  const pieces = [];
  const piecewise = converter.convertPieces((size) => {
    const piece = new Uint8Array(bytes.subarray(offset, offset + Math.min(size, 100)));
    offset += piece.length;
    return piece;
  }, (piece) => pieces.push(Buffer.from(piece)), 'table.qb');
  assert.deepEqual(Buffer.concat(pieces), script);
  assert.deepEqual([piecewise.console, piecewise.exitCode], [native.stdout.toString('latin1'), native.status]);
});

test('TypeScript checks a file against the package\'s declarations', () => {
  const file = path.join(install, 'use.mts');
  fs.writeFileSync(file, [
    'import { ConvertRun, createQuorjet, Quorjet, QuorjetTableElement } from \'quorjet\';',
    'export async function scriptOf(table: Uint8Array): Promise<Uint8Array> {',
    '  const quorjet: Quorjet = await createQuorjet();',
    '  return quorjet.convertTable(table);',
    '}',
    '// @ts-expect-error the converter takes the table\'s bytes, not its text',
    'createQuorjet().then((quorjet) => quorjet.convertTable(\'TITLE="x";\'));',
    'export function piecewise(quorjet: Quorjet, table: Uint8Array): { script: Uint8Array[]; run: ConvertRun } {',
    '  const script: Uint8Array[] = [];',
    '  let offset = 0;',
    '  const run = quorjet.convertPieces((size) => table.subarray(offset, (offset += size)), (bytes) => { script.push(bytes.slice()); }, \'t.qb\');',
    '  return { script, run: { console: run.console, exitCode: run.exitCode } };',
    '}',
    'export const inWorker = (quorjet: Quorjet, file: File): Blob => quorjet.convertBlob(file).script;',
    '// @ts-expect-error convertPieces reads through a function, not from the bytes themselves',
    'createQuorjet().then((quorjet) => quorjet.convertPieces(new Uint8Array(), () => {}, \'t.qb\'));',
    'export const element: QuorjetTableElement | null = document.querySelector(\'quorjet-table\');',
    '',
  ].join('\n'));
  // No type packages: the declarations must stand on their own.
  fs.writeFileSync(path.join(install, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, target: 'es2020', module: 'node16', moduleResolution: 'node16', types: [] },
    files: ['use.mts'],
  }));
  const checked = run(process.execPath, [TSC, '--project', install], install);
  assert.equal(checked.status, 0, `${checked.stdout}${checked.stderr}`);
});
