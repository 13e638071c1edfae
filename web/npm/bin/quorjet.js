#!/usr/bin/env node
// The quorjet command: converts every table file of the current folder into
// its script. Where the native program of this platform is installed (the
// optional dependency quorjet-PLATFORM-CPU, which npm installs only there),
// the command is that program, with the console inherited and its exit
// code or signal passed on. Elsewhere, or where that package was left out,
// it is the program's own run compiled to WebAssembly, through Node.js's
// file system: the web build's ES module, which runs as it loads, on a
// worker thread, so that a signal still finds this one free to remove the
// run's new file (lib/node_exits.mjs).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { constants } from 'node:os';

import { runOnWorker } from '../lib/node_exits.mjs';

const require = createRequire(import.meta.url);

// The installed native program's path, or null where there is none.
function nativeProgram() {
  const program = process.platform === 'win32' ? 'bin/quorjet.exe' : 'bin/quorjet';
  try {
    return require.resolve(`quorjet-${process.platform}-${process.arch}/${program}`);
  } catch {
    return null;
  }
}

function runInWebAssembly() {
  runOnWorker(new URL('../lib/quorjet_node.mjs', import.meta.url));
}

// The signals that end a run, which the program must get to remove its new
// file, also where only this process was sent them.
const ENDING = ['SIGINT', 'SIGTERM', 'SIGHUP'];

// Runs `program` as this command. A program that the system cannot start
// has done nothing: the WebAssembly run takes its place.
function runNative(program) {
  const child = spawn(program, process.argv.slice(2), { stdio: 'inherit' });
  // On Windows the console gives Ctrl+C and Ctrl+Break to the program
  // itself, whose handler removes its new file, while killing it would
  // stop it outright: this process only waits for its end.
  const pass = process.platform === 'win32' ? () => {} : (signal) => child.kill(signal);
  for (const signal of ENDING) process.on(signal, pass);
  child.on('error', (error) => {
    for (const signal of ENDING) process.off(signal, pass);
    if (child.pid !== undefined) throw error;
    runInWebAssembly();
  });
  child.on('exit', (code, signal) => {
    for (const signal of ENDING) process.off(signal, pass);
    if (signal === null) {
      process.exitCode = code;
      return;
    }
    // Ended by a signal as the program was, where the signal ends a
    // process; with the shell's status for it otherwise.
    process.exitCode = 128 + (constants.signals[signal] || 0);
    process.kill(process.pid, signal);
  });
}

const program = nativeProgram();
if (program === null) {
  runInWebAssembly();
} else {
  runNative(program);
}
