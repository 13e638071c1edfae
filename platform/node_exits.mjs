// The exits of the npm package's WebAssembly command. A thread busy with a
// run never gets to Node.js's signal handlers, so the run goes on a worker
// thread (platform_node.js) and the command's main thread ends it on
// SIGINT, SIGTERM and SIGHUP: it removes the run's new file, says so where
// that fails, since the file then stays behind, and ends by the signal, as
// the native program does. The two threads share one block of memory: a
// lock that the run holds while it makes, renames or removes its new file,
// so that the main thread never finds a file made but not yet named here,
// the new file's name, and the messages for a removal that fails.
import fs from 'node:fs';
import { Worker } from 'node:worker_threads';

const ENDING = ['SIGINT', 'SIGTERM', 'SIGHUP'];
// Words: the lock, the name's length, the messages' length; then the name,
// then the messages as JSON.
const NAME_AT = 16;
const NAME_ROOM = 16384;
const MESSAGES_AT = NAME_AT + NAME_ROOM;
const SIZE = MESSAGES_AT + 65536;

export class SharedExits {
  constructor(buffer) {
    this.words = new Int32Array(buffer, 0, 3);
    this.bytes = new Uint8Array(buffer);
  }

  // Runs `step` holding the lock.
  held(step) {
    while (Atomics.compareExchange(this.words, 0, 0, 1) !== 0) Atomics.wait(this.words, 0, 1);
    try {
      return step();
    } finally {
      Atomics.store(this.words, 0, 0);
      Atomics.notify(this.words, 0);
    }
  }

  // The new file `name` (a Buffer, relative to the current folder) is the
  // run's, to remove at a signal; null: there is none.
  setTemporary(name) {
    if (name !== null && name.length > NAME_ROOM) throw Object.assign(new Error('ENAMETOOLONG'), { code: 'ENAMETOOLONG' });
    if (name !== null) this.bytes.set(name, NAME_AT);
    Atomics.store(this.words, 1, name === null ? 0 : name.length);
  }

  temporary() {
    const size = Atomics.load(this.words, 1);
    return size === 0 ? null : Buffer.from(this.bytes.subarray(NAME_AT, NAME_AT + size));
  }

  // The message for each Node.js error code that a removal may meet.
  setMessages(messages) {
    const bytes = Buffer.from(JSON.stringify(messages));
    this.bytes.set(bytes.subarray(0, SIZE - MESSAGES_AT), MESSAGES_AT);
    Atomics.store(this.words, 2, Math.min(bytes.length, SIZE - MESSAGES_AT));
  }

  messages() {
    const size = Atomics.load(this.words, 2);
    return size === 0 ? {} : JSON.parse(Buffer.from(this.bytes.subarray(MESSAGES_AT, MESSAGES_AT + size)).toString());
  }
}

// What a signal does on the main thread: no new file is made, renamed or
// removed once it holds the lock, which it keeps until the process ends.
function endBySignal(exits, signal, ending) {
  while (Atomics.compareExchange(exits.words, 0, 0, 1) !== 0) Atomics.wait(exits.words, 0, 1);
  const name = exits.temporary();
  if (name !== null) {
    try {
      fs.unlinkSync(name);
    } catch (error) {
      const message = exits.messages()[error.code];
      if (error.code !== 'ENOENT' && message !== undefined) fs.writeSync(1, message);
    }
  }
  for (const each of ENDING) process.off(each, ending);
  process.kill(process.pid, signal);
}

// Runs the module `file` on a worker thread as the command, its exit code
// the command's.
export function runOnWorker(file) {
  const buffer = new SharedArrayBuffer(SIZE);
  const exits = new SharedExits(buffer);
  const ending = (signal) => endBySignal(exits, signal, ending);
  for (const signal of ENDING) process.on(signal, ending);
  const worker = new Worker(file, { workerData: { quorjetExits: buffer } });
  worker.on('exit', (code) => {
    for (const signal of ENDING) process.off(signal, ending);
    process.exitCode = code;
  });
}
