// The Node.js side of the platform backend of the npm package's command
// (platform_node.cpp calls these): the current folder's entries, files and
// the console through Node.js's file system, with the POSIX backend's rules
// as far as Node.js can keep them, refusing where it cannot check. Each
// call returns a number, -1 on failure, after which nodeRun.fault holds the
// kind of fault (the order of enum Fault) and nodeRun.errno the system's
// error number. The run goes on a worker thread, whose new file the main
// thread removes at a signal (node_exits.mjs).
// Names are the system's bytes (Buffers), never decoded.
// This goes inside the command's module function, where no import can
// stand: Node.js's modules come by require() (node_scope.js), SharedExits
// from node_run.js's import.

const nodeFs = require('fs');
const nodeCrypto = require('crypto');
const nodeOs = require('os');
const { workerData: nodeWorkerData } = require('worker_threads');

// Shared with the command's main thread; on a thread of its own (the
// module loaded alone), nobody else removes anything.
const nodeExits = nodeWorkerData && nodeWorkerData.quorjetExits
  ? new SharedExits(nodeWorkerData.quorjetExits)
  : { held: (step) => step(), setTemporary() {}, setMessages() {} };

const { O_RDONLY, O_WRONLY, O_CREAT, O_EXCL } = nodeFs.constants;
// Windows has neither.
const O_NOFOLLOW = nodeFs.constants.O_NOFOLLOW || 0;
const O_NONBLOCK = nodeFs.constants.O_NONBLOCK || 0;

// A name is followed through at most this many symbolic links.
const LINK_LIMIT = 40;

const nodeRun = {
  // The failed call's error, by its name, and its number on this system
  // (0 where the backend itself found the fault): the C++ side finds the
  // kind of fault in the table every backend shares.
  code: '',
  errno: 0,
  // The table pattern of the search, for the check of a script's name.
  pattern: null,
  search: null,
  found: null,
  // Open files and scripts under way by their handles.
  files: new Map(),
  nextHandle: 1,
};

// A fault that the backend itself finds, named as the system's error of
// the same kind, without its number.
class PlatformFault extends Error {
  constructor(code) {
    super(code);
    this.code = code;
    this.errno = 0;
  }
}

// Records `error` for the C++ side and returns -1. Anything but a system
// error or a fault found here is a mistake of the program: it goes on.
function nodeFailed(error) {
  if (!error || typeof error.code !== 'string') throw error;
  nodeRun.code = error.code;
  nodeRun.errno = typeof error.errno === 'number' ? Math.abs(error.errno) : 0;
  return -1;
}

const refused = () => new PlatformFault('EACCES');

function nodeBytes(pointer, size) {
  return Buffer.from(HEAPU8.subarray(pointer, pointer + size));
}

const lower = (b) => (b >= 0x41 && b <= 0x5a ? b + 0x20 : b);

// The system's wildcard match on bytes: `*` any run, `?` any one byte,
// ASCII letter case ignored.
function nodeMatches(pattern, name) {
  let p = 0;
  let n = 0;
  let star = -1;
  let resume = 0;
  while (n < name.length) {
    if (p < pattern.length && pattern[p] === 0x2a) {
      star = p++;
      resume = n;
    } else if (p < pattern.length && (pattern[p] === 0x3f || lower(pattern[p]) === lower(name[n]))) {
      p++;
      n++;
    } else if (star >= 0) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.length && pattern[p] === 0x2a) p++;
  return p === pattern.length;
}

const folderOf = (path) => path.subarray(0, path.lastIndexOf(0x2f) + 1);
const baseOf = (path) => path.subarray(path.lastIndexOf(0x2f) + 1);
const sameFile = (a, b) => a.dev === b.dev && a.ino === b.ino;
const systemError = (code) => Object.assign(new Error(code), { code, errno: nodeOs.constants.errno[code] || 0 });

// The user running the command, or null where the system has no users.
const nodeUser = process.geteuid ? BigInt(process.geteuid()) : null;
const trusted = (uid) => nodeUser === null || uid === nodeUser || uid === BigInt(0);

// Whether nobody but the user or root can change what the name `entry`
// (with status `info`) in `folder` leads to: Node.js walks a name anew at
// every call, so a folder on the way that someone else may write could be
// swapped between two of them. A sticky folder lets nobody else rename or
// remove another's entries.
function steady(folder, info) {
  if (nodeUser === null) return true;
  const held = nodeFs.statSync(folder.length === 0 ? '.' : folder, { bigint: true });
  if (!trusted(held.uid)) return false;
  const mode = held.mode;
  if ((mode & BigInt(0o022)) === BigInt(0)) return true;
  return (mode & BigInt(0o1000)) !== BigInt(0) && trusted(info.uid);
}

// The components of `path`, the last one first, so that the next to walk
// is at the end; a name that ends in a slash asks for a folder.
function pushComponents(path, pending) {
  const parts = [];
  for (let begin = 0; begin < path.length;) {
    let end = path.indexOf(0x2f, begin);
    if (end < 0) end = path.length;
    if (end > begin) parts.push(path.subarray(begin, end));
    begin = end + 1;
  }
  if (path.length > 0 && path[path.length - 1] === 0x2f) parts.push(Buffer.from('.'));
  for (let k = parts.length - 1; k >= 0; k--) pending.push(parts[k]);
}

// What `start` leads to, walked one component at a time as the POSIX
// backend walks it: a symbolic link, at any step, is followed only where
// it belongs to the user running the command or to root, through at most
// 40 links; a link or a folder on the way only where nobody else can swap
// it (see steady). Returns {path, info, throughLink}: the path of the last
// component, no link, and its status, null where nothing stands there.
function walk(start) {
  const pending = [];
  pushComponents(start, pending);
  if (pending.length === 0) throw systemError('ENOENT');
  let folder = Buffer.alloc(0);
  let throughLink = false;
  for (let links = 0; ;) {
    const name = pending.pop();
    const last = pending.length === 0;
    const path = Buffer.concat([folder, name]);
    let info;
    try {
      info = nodeFs.lstatSync(path, { bigint: true });
    } catch (error) {
      if (error.code === 'ENOENT' && last) return { path, info: null, throughLink };
      throw error;
    }
    if (info.isSymbolicLink()) {
      if (!trusted(info.uid)) throw refused();
      if (++links > LINK_LIMIT) throw systemError('ELOOP');
      const target = nodeFs.readlinkSync(path, { encoding: 'buffer' });
      // A link is never changed in place: one that is no longer the link
      // whose owner was checked was swapped for another one meanwhile.
      const again = nodeFs.lstatSync(path, { bigint: true });
      if (!again.isSymbolicLink() || !sameFile(again, info) || again.uid !== info.uid) throw refused();
      if (target.length === 0) throw systemError('ENOENT');
      // Read by its name, a link that someone else may swap away and back
      // could have given their target.
      if (!steady(folder, info)) throw refused();
      if (target[0] === 0x2f) folder = Buffer.from('/');
      pushComponents(target, pending);
      throughLink = true;
      continue;
    }
    if (last) return { path, info, throughLink };
    if (!info.isDirectory()) throw systemError('ENOTDIR');
    if (!steady(folder, info)) throw refused();
    folder = Buffer.concat([path, Buffer.from('/')]);
  }
}

function addFile(file) {
  const handle = nodeRun.nextHandle++;
  nodeRun.files.set(handle, file);
  return handle;
}

// Starts the search of the current folder for `pattern`.
function nodeSearchStart(pointer, size) {
  try {
    nodeRun.pattern = nodeBytes(pointer, size);
    nodeRun.search = nodeFs.opendirSync('.', { encoding: 'buffer' });
    return 0;
  } catch (error) {
    return nodeFailed(error);
  }
}

// The length of the next matching name, which nodeSearchTake copies; -2
// when there is none left.
function nodeSearchNext() {
  try {
    for (;;) {
      const entry = nodeRun.search.readSync();
      if (entry === null) return -2;
      if (nodeMatches(nodeRun.pattern, entry.name)) {
        nodeRun.found = entry.name;
        return entry.name.length;
      }
    }
  } catch (error) {
    return nodeFailed(error);
  }
}

function nodeSearchTake(pointer) {
  HEAPU8.set(nodeRun.found, pointer);
}

function nodeSearchEnd() {
  const search = nodeRun.search;
  nodeRun.search = null;
  try {
    if (search !== null) search.closeSync();
  } catch (error) {
    // Nothing is left to report to.
  }
}

// Opens an existing regular file for reading.
function nodeOpenForReading(pointer, size) {
  try {
    const { path, info } = walk(nodeBytes(pointer, size));
    if (info === null) throw systemError('ENOENT');
    // Anything else could wait for good (a FIFO) or do something (a device).
    if (!info.isFile()) throw refused();
    const fd = nodeFs.openSync(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    const opened = nodeFs.fstatSync(fd, { bigint: true });
    if (!sameFile(opened, info)) {
      nodeFs.closeSync(fd);
      throw refused();
    }
    return addFile({ fd, info: opened, temporary: null, target: null, old: null });
  } catch (error) {
    return nodeFailed(error);
  }
}

// A script is replaced only where it is a regular file, not the table being
// read, and, in a folder that others may write and whose names only their
// owners may remove (a sticky one, like /tmp), this user's or the folder
// owner's: the system's own rule for creating files there.
function checkReplaceable(path, old, table) {
  if (!old.isFile() || sameFile(old, table)) throw refused();
  if (nodeUser === null) return;
  const folder = folderOf(path);
  const held = nodeFs.statSync(folder.length === 0 ? '.' : folder, { bigint: true });
  const shared = (held.mode & BigInt(0o1000)) !== BigInt(0) && (held.mode & BigInt(0o022)) !== BigInt(0);
  if (shared && old.uid !== nodeUser && old.uid !== held.uid) throw refused();
}

// Opens the old script for writing, which asks the system whether it may be
// written at all: its permissions, and its append-only and immutable
// flags, which Node.js cannot read.
function openOld(path, old) {
  let fd;
  try {
    fd = nodeFs.openSync(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  } catch (error) {
    if (error.code === 'ELOOP') throw refused();
    throw error;
  }
  if (!sameFile(nodeFs.fstatSync(fd, { bigint: true }), old)) {
    nodeFs.closeSync(fd);
    throw refused();
  }
  return fd;
}

// Makes the new file beside `path`, readable and writable by this user
// alone, under a name that no table pattern matches and nobody else holds;
// the main thread learns its name in the same step. Null where the folder
// takes no new file.
function makeTemporary(path) {
  for (let attempt = 0; ; attempt++) {
    const temporary = Buffer.concat([folderOf(path), Buffer.from(`.quorjet-${nodeCrypto.randomBytes(8).readBigUInt64LE()}.tmp`)]);
    try {
      return nodeExits.held(() => {
        const fd = nodeFs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0o600);
        nodeExits.setTemporary(temporary);
        return { fd, temporary };
      });
    } catch (error) {
      if (error.code === 'EEXIST' && attempt < 100) continue;
      if (error.code === 'EACCES' || error.code === 'EPERM') return null;
      throw error;
    }
  }
}

// Starts the script `name`: a new file that takes its place whole at its
// close, or, where the folder takes no new file but the old script may be
// written (a web root), the old script itself, rewritten; `table` is the
// handle of the table.
function nodeCreateForWriting(pointer, size, table) {
  let oldFd = -1;
  try {
    const { path, info: old, throughLink } = walk(nodeBytes(pointer, size));
    if (throughLink && nodeMatches(nodeRun.pattern, baseOf(path))) throw refused();
    if (old !== null) {
      checkReplaceable(path, old, nodeRun.files.get(table).info);
      oldFd = openOld(path, old);
    }
    const made = makeTemporary(path);
    if (made === null) {
      if (oldFd < 0) throw refused();
      nodeFs.ftruncateSync(oldFd, 0);
      const fd = oldFd;
      oldFd = -1;
      return addFile({ fd, info: old, temporary: null, target: null, old: null });
    }
    const info = nodeFs.fstatSync(made.fd, { bigint: true });
    return addFile({ fd: made.fd, info, temporary: made.temporary, target: path, old });
  } catch (error) {
    return nodeFailed(error);
  } finally {
    if (oldFd >= 0) nodeFs.closeSync(oldFd);
  }
}

// Gives the whole new file what the old script had: its owner and group as
// far as this user may give them and its mode, without the group's rights
// where the group could not be kept; a new script the mode of any new
// file. Only what differs is changed. Node.js reads no extended
// attributes, nor ACLs, and so carries none over.
function giveOldAttributes(file) {
  if (nodeUser === null) return;
  const fd = file.fd;
  const made = file.info;
  const old = file.old;
  // A worker thread may read the mask, not set it.
  const umask = process.umask();
  let mode = BigInt(0o666 & ~umask);
  if (old !== null) {
    const give = (owner, group) => {
      try {
        nodeFs.fchownSync(fd, owner, group);
        return true;
      } catch (error) {
        if (error.code !== 'EPERM' && error.code !== 'EINVAL') throw error;
        return false;
      }
    };
    let ownerKept = old.uid === made.uid;
    let groupKept = old.gid === made.gid;
    if (!ownerKept && give(Number(old.uid), Number(old.gid))) ownerKept = groupKept = true;
    if (!groupKept && give(-1, Number(old.gid))) groupKept = true;
    mode = old.mode & BigInt(0o7777);
    if (!ownerKept) mode &= ~BigInt(0o4000);
    if (!groupKept) mode = (mode & ~BigInt(0o2070)) | ((mode & BigInt(0o7)) << BigInt(3));
  }
  if (mode !== (made.mode & BigInt(0o7777))) nodeFs.fchmodSync(fd, Number(mode));
}

function nodeRead(handle, pointer, capacity) {
  try {
    return nodeFs.readSync(nodeRun.files.get(handle).fd, HEAPU8, pointer, capacity, null);
  } catch (error) {
    return nodeFailed(error);
  }
}

// Waits a millisecond, for an output or input left in non-blocking mode.
function nodePause() {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
}

// Writes all bytes to `fd`; a write of none is "Disk full".
function writeAll(fd, pointer, size) {
  let done = 0;
  while (done < size) {
    let written;
    try {
      written = nodeFs.writeSync(fd, HEAPU8, pointer + done, size - done);
    } catch (error) {
      if (error.code !== 'EAGAIN') throw error;
      nodePause();
      continue;
    }
    if (written === 0) throw new PlatformFault('ENOSPC');
    done += written;
  }
}

function nodeWrite(handle, pointer, size) {
  try {
    writeAll(nodeRun.files.get(handle).fd, pointer, size);
    return 0;
  } catch (error) {
    return nodeFailed(error);
  }
}

// Closes the file; a script then takes its place whole, in one step.
function nodeClose(handle) {
  const file = nodeRun.files.get(handle);
  try {
    if (file.temporary !== null) giveOldAttributes(file);
    const fd = file.fd;
    file.fd = -1;
    nodeFs.closeSync(fd);
    if (file.temporary !== null) {
      nodeExits.held(() => {
        nodeFs.renameSync(file.temporary, file.target);
        nodeExits.setTemporary(null);
      });
      file.temporary = null;
    }
    return 0;
  } catch (error) {
    return nodeFailed(error);
  }
}

// Removes what a script that is not to be closed made, its new file.
function nodeDiscard(handle) {
  const file = nodeRun.files.get(handle);
  try {
    if (file.fd >= 0) nodeFs.closeSync(file.fd);
    file.fd = -1;
    if (file.temporary !== null) {
      const temporary = file.temporary;
      file.temporary = null;
      nodeExits.held(() => {
        nodeExits.setTemporary(null);
        nodeFs.unlinkSync(temporary);
      });
    }
    return 0;
  } catch (error) {
    return nodeFailed(error);
  }
}

// Lets the file go without reporting anything, removing a new file that is
// still there.
function nodeRelease(handle) {
  nodeDiscard(handle);
  nodeRun.files.delete(handle);
}

// The Node.js error codes that removing a file may meet, for the messages
// that the main thread writes where a removal at a signal fails.
const REMOVAL_ERRORS = ['EACCES', 'EPERM', 'EROFS', 'EBUSY', 'EIO', 'EISDIR', 'ELOOP', 'ENAMETOOLONG', 'ENOTDIR',
  'ENOMEM'];
const removalMessages = {};

function nodeRemovalErrors() {
  return REMOVAL_ERRORS.length;
}

// Removal error `k` as the failed call's error, for the C++ side to word.
function nodeRemovalError(k) {
  nodeRun.code = REMOVAL_ERRORS[k];
  nodeRun.errno = nodeOs.constants.errno[REMOVAL_ERRORS[k]] || 0;
}

function nodeRemovalMessage(k, pointer, size) {
  removalMessages[REMOVAL_ERRORS[k]] = nodeBytes(pointer, size).toString('latin1');
  if (k === REMOVAL_ERRORS.length - 1) nodeExits.setMessages(removalMessages);
}

// The file's device and inode, as four 32-bit words at `pointer`.
function nodeIdentity(handle, pointer) {
  const info = nodeRun.files.get(handle).info;
  const dev = info.dev;
  const ino = info.ino;
  const low = BigInt(0xffffffff);
  const high = BigInt(32);
  const words = [dev & low, dev >> high, ino & low, ino >> high];
  words.forEach((word, k) => {
    HEAPU32[(pointer >> 2) + k] = Number(word);
  });
}

function nodeConsoleWrite(pointer, size) {
  try {
    writeAll(1, pointer, size);
    return 0;
  } catch (error) {
    return nodeFailed(error);
  }
}

// Waits for one line on standard input: to the first CR or LF, or to the
// end of the input, or at once where there is no standard input.
function nodeConsoleReadLine() {
  const byte = Buffer.alloc(1);
  for (;;) {
    let got;
    try {
      got = nodeFs.readSync(0, byte, 0, 1, null);
    } catch (error) {
      if (error.code === 'EAGAIN') {
        nodePause();
        continue;
      }
      if (error.code === 'EOF' || error.code === 'EBADF') return 0;
      return nodeFailed(error);
    }
    if (got === 0 || byte[0] === 0x0d || byte[0] === 0x0a) return 0;
  }
}

// The failed call's error name, copied to `pointer` where it fits in
// `capacity` bytes; returns its length.
function nodeFaultName(pointer, capacity) {
  const name = Buffer.from(nodeRun.code, 'latin1');
  if (name.length <= capacity) HEAPU8.set(name, pointer);
  return name.length;
}

function nodeErrno() {
  return nodeRun.errno;
}
