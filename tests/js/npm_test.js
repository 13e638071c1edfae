// The npm package against the native program: installed from its tarball
// into an empty folder, alone and with this platform's package of the
// native program beside it, `npx quorjet` run in folders of tables beside
// the native program run in copies of them, and every console line, exit
// code, script, permission and leftover compared; the command seen to run
// the native program where its package is installed and its own
// WebAssembly run where not, and a run ended by a signal removing its new
// file either way; its converter's script for a table, whole and piece by
// piece; a TypeScript file type-checked against its declarations.
// Usage: node npm_test.js <built quorjet> <quorjet-VERSION.tgz> <python3> <packaging/npm_platform.py>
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

const [quorjet, tarball, packPlatform] = [2, 3, 5].map((at) => process.argv[at] && path.resolve(process.argv[at]));
const python = process.argv[4];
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
// The package alone, where the command runs in WebAssembly, and with the
// native program's package of this platform, packed from the program under
// test as the release packs its own.
const install = path.join(root, 'install');
const nativeInstall = path.join(root, 'native-install');
const PLATFORM = `${process.platform}-${process.arch}`;
const nativeProgram = path.join(nativeInstall, 'node_modules', `quorjet-${PLATFORM}`, 'bin', 'quorjet');
after(() => fs.rmSync(root, { recursive: true, force: true }));

const run = (command, args, cwd) => childProcess.spawnSync(command, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });

function npmInstall(folder, tarballs) {
  fs.mkdirSync(folder);
  const installed = run('npm', ['install', '--no-audit', '--no-fund', '--offline', ...tarballs], folder);
  assert.equal(installed.status, 0, `${installed.stdout}${installed.stderr}`);
}

before(() => {
  npmInstall(install, [tarball]);
  const version = JSON.parse(fs.readFileSync(path.join(install, 'node_modules/quorjet/package.json'))).version;
  const packed = run(python, [packPlatform, '--source', path.join(__dirname, '../..'), '--version', version,
    '--platform', PLATFORM, quorjet, root], root);
  assert.equal(packed.status, 0, `${packed.stdout}${packed.stderr}`);
  npmInstall(nativeInstall, [tarball, path.join(root, `quorjet-${PLATFORM}-${version}.tgz`)]);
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

const INSTALLS = [['in WebAssembly', () => install], ['natively', () => nativeInstall]];

for (const [name, setUp] of CASES) {
  for (const [how, installed] of INSTALLS) {
    test(`npx quorjet does what the native program does, ${how}: ${name}`, () => {
      const native = fs.mkdtempSync(path.join(root, 'native-'));
      const viaNpm = fs.mkdtempSync(path.join(installed(), 'npm-'));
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
}

// Node.js walks a name anew at every call, so the WebAssembly run follows a
// link into another folder only where nobody else may swap the folders on
// the way; the native program, which holds each folder open, follows it.
test('in WebAssembly, a link of the user\'s own through a folder that others may write is refused before any byte', () => {
  const folder = fs.mkdtempSync(path.join(install, 'shared-'));
  put(folder, { 'a.qb': table(...SMALL) });
  fs.mkdirSync(path.join(folder, 'pub'));
  fs.symlinkSync('pub/a.qb.js', path.join(folder, 'a.qb.js'));
  const sticky = fs.mkdtempSync(path.join(install, 'sticky-'));
  put(sticky, { 'a.qb': table(...SMALL) });
  fs.mkdirSync(path.join(sticky, 'pub'));
  fs.symlinkSync('pub/a.qb.js', path.join(sticky, 'a.qb.js'));
  fs.chmodSync(folder, 0o777);
  fs.chmodSync(sticky, 0o1777);
  const refused = run('npx', ['--no', 'quorjet'], folder);
  assert.equal(refused.stdout.toString(),
    'IN: a.qb\r\nException EInOutError in module quorjet at 00000003.\nFile access denied.\r\n');
  assert.deepEqual(fs.readdirSync(path.join(folder, 'pub')), []);
  // In a sticky folder nobody else may rename the user's own folder.
  const followed = run('npx', ['--no', 'quorjet'], sticky);
  assert.equal(followed.status, 0, followed.stdout.toString());
  assert.deepEqual(fs.readdirSync(path.join(sticky, 'pub')), ['a.qb.js']);
});

// Starts the installed command in a folder of `tables`, its standard input
// held open, and resolves once it has written `awaited`, with the command's
// process, the programs its child processes run and its console so far.
function startCommand(installed, tables, awaited) {
  const folder = fs.mkdtempSync(path.join(installed, 'run-'));
  put(folder, tables);
  const command = childProcess.spawn(process.execPath, [path.join(installed, 'node_modules/.bin/quorjet')],
    { cwd: folder, stdio: ['pipe', 'pipe', 'pipe'] });
  let console = '';
  let errors = '';
  command.stderr.on('data', (bytes) => { errors += bytes; });
  const ended = new Promise((resolve) => command.on('exit', (code, signal) => resolve({ code, signal, console, errors })));
  return new Promise((resolve, reject) => {
    command.stdout.on('data', (bytes) => {
      console += bytes.toString('latin1');
      if (!console.includes(awaited)) return;
      command.stdout.removeAllListeners('data');
      command.stdout.resume();
      const children = fs.readFileSync(`/proc/${command.pid}/task/${command.pid}/children`, 'utf8').trim();
      const programs = children === '' ? [] : children.split(' ').map((pid) => fs.readlinkSync(`/proc/${pid}/exe`));
      resolve({ command, folder, programs, console, ended });
    });
    command.on('exit', () => reject(new Error(`the command ended before "${awaited}": ${console}${errors}`)));
  });
}

test('the command runs the native program where its package is installed, and WebAssembly where not',
  { skip: process.platform !== 'linux' && 'the test reads the processes from /proc' }, async () => {
    for (const [installed, expected] of [[nativeInstall, [fs.realpathSync(nativeProgram)]], [install, []]]) {
      const started = await startCommand(installed, { 't.qb': table(...SMALL) }, 'Press Enter');
      assert.deepEqual(started.programs, expected);
      started.command.stdin.end('\n');
      const { code, signal } = await started.ended;
      assert.deepEqual([code, signal], [0, null]);
    }
  });

// Every signal that ends a run, either way the command runs: the command
// ends by it, the old script stands as it was, and no new file is left.
test('a run ended by a signal leaves the old script and no new file, and ends by that signal',
  { skip: process.platform !== 'linux' && 'the test reads the processes from /proc' }, async () => {
    const big = table('STUB="a";\r\n', 'DATA=\r\n', `${'1 2 3 4 5 6 7 8 9 '.repeat(5000)}\r\n`.repeat(400), ';\r\n');
    for (const [how, installed] of INSTALLS) {
      for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
        const started = await startCommand(installed(), { 'a.qb': big, 'a.qb.js': table('old') }, 'IN: a.qb');
        started.command.kill(signal);
        const ended = await started.ended;
        const left = contentsOf(started.folder);
        assert.deepEqual([ended.signal, Object.keys(left), left['a.qb.js'].bytes], [signal, ['a.qb', 'a.qb.js'], 'old'],
          `${how}, ${signal}: ${ended.console}${ended.errors}`);
      }
    }
  });

test('the package\'s converter gives the native program\'s script, whole and piece by piece; the element is there, its sandbox beside it', async () => {
  const packageFolder = path.join(install, 'node_modules/quorjet');
  for (const file of ['element/quorjet-table.js', 'element/quorjet-table.module.js', 'element/sandbox.html']) {
    assert.ok(fs.existsSync(path.join(packageFolder, file)), file);
  }
  // The converter for pages, where a bundler for them resolves the
  // package's #converter, holds nothing of Node.js's; Node.js's is the one
  // imported below.
  const { node, default: forPages } = JSON.parse(fs.readFileSync(path.join(packageFolder, 'package.json'))).imports['#converter'];
  assert.doesNotMatch(fs.readFileSync(path.join(packageFolder, forPages), 'latin1'), /\brequire\(|node:/);
  assert.match(fs.readFileSync(path.join(packageFolder, node), 'latin1'), /^import \{ createRequire \} from 'node:module';$/m);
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

test('a program that imports the package keeps its own uncaught errors, as Node.js ends on them', () => {
  for (const [name, failing] of [['throws.mjs', 'throw new Error(\'mine\');'], ['rejects.mjs', 'Promise.reject(new Error(\'mine\'));']]) {
    const file = path.join(install, name);
    fs.writeFileSync(file, `import { createQuorjet } from 'quorjet';\nawait createQuorjet();\n${failing}\n`);
    const ended = run(process.execPath, [file], install);
    assert.equal(ended.status, 1, name);
    const printed = ended.stderr.toString();
    assert.match(printed, /^Error: mine$/m, name);
    assert.ok(printed.length < 2000, `${name}: ${printed.length} characters printed`);
  }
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
