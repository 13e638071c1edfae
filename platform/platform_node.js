// The Node.js side of the platform backend of the npm package's command
// (platform_node.cpp calls these): the current folder's entries, files and
// the console through Node.js's file system, with the same care as the
// POSIX backend. Each call returns a number, -1 on failure, after which
// nodeRun.fault holds the kind of fault (the order of enum Fault) and
// nodeRun.errno the system's error number.
// Names are the system's bytes (Buffers), never decoded.

const nodeFs = require('fs');
const nodeCrypto = require('crypto');

const { O_RDONLY, O_WRONLY, O_CREAT, O_EXCL, W_OK } = nodeFs.constants;
// Windows has neither.
const O_NOFOLLOW = nodeFs.constants.O_NOFOLLOW || 0;
const O_NONBLOCK = nodeFs.constants.O_NONBLOCK || 0;

// Node's error codes by kind of fault, as the POSIX backend sorts errno.
const NODE_FAULTS = {
  ENOENT: 0, ENOTDIR: 0,
  ENAMETOOLONG: 1, ELOOP: 1,
  EMFILE: 2, ENFILE: 2,
  EACCES: 3, EPERM: 3, EISDIR: 3, EROFS: 3,
  ENOSPC: 4, EDQUOT: 4, EFBIG: 4,
};
const FAULT_ACCESS_DENIED = 3;
const FAULT_DISK_FULL = 4;
const FAULT_SYSTEM_ERROR = 5;
// A name is followed through at most this many symbolic links.
const LINK_LIMIT = 40;

const nodeRun = {
  fault: FAULT_SYSTEM_ERROR,
  errno: 0,
  // The table pattern of the search, for the check of a script's name.
  pattern: null,
  search: null,
  found: null,
  // Open files and scripts under way by their handles.
  files: new Map(),
  nextHandle: 1,
};

// A fault that the backend itself finds, without a system error.
class PlatformFault extends Error {
  constructor(fault, errno = 0) {
    super('fault');
    this.fault = fault;
    this.errno = errno;
  }
}

// Records `error` for the C++ side and returns -1. Anything but a system
// error or a fault found here is a mistake of the program: it goes on.
function nodeFailed(error) {
  if (error instanceof PlatformFault) {
    nodeRun.fault = error.fault;
    nodeRun.errno = error.errno;
  } else if (error && typeof error.code === 'string') {
    nodeRun.fault = error.code in NODE_FAULTS ? NODE_FAULTS[error.code] : FAULT_SYSTEM_ERROR;
    nodeRun.errno = typeof error.errno === 'number' ? Math.abs(error.errno) : 0;
  } else {
    throw error;
  }
  return -1;
}

const refused = () => new PlatformFault(FAULT_ACCESS_DENIED);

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

// What `path` leads to when its symbolic links are followed, each only
// where the user running the command made it (where the system has users
// who own links). Returns {path, info, throughLink}; info is null when
// nothing stands there.
function followOwnLinks(start) {
  let path = start;
  let throughLink = false;
  for (let links = 0; ; links++) {
    let info;
    try {
      info = nodeFs.lstatSync(path, { bigint: true });
    } catch (error) {
      if (error.code === 'ENOENT') return { path, info: null, throughLink };
      throw error;
    }
    if (!info.isSymbolicLink()) return { path, info, throughLink };
    if (process.geteuid && info.uid !== BigInt(process.geteuid())) throw refused();
    if (links === LINK_LIMIT) throw Object.assign(new Error('ELOOP'), { code: 'ELOOP', errno: 40 });
    const target = nodeFs.readlinkSync(path, { encoding: 'buffer' });
    // A link is never changed in place: one that is no longer the link
    // whose owner was checked was swapped for another one meanwhile.
    const again = nodeFs.lstatSync(path, { bigint: true });
    if (!again.isSymbolicLink() || !sameFile(again, info) || again.uid !== info.uid) throw refused();
    path = target[0] === 0x2f ? target : Buffer.concat([folderOf(path), target]);
    throughLink = true;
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
    const { path, info } = followOwnLinks(nodeBytes(pointer, size));
    if (info === null) throw Object.assign(new Error('ENOENT'), { code: 'ENOENT', errno: 2 });
    // Anything else could wait for good (a FIFO) or do something (a device).
    if (!info.isFile()) throw refused();
    const fd = nodeFs.openSync(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    const opened = nodeFs.fstatSync(fd, { bigint: true });
    if (!sameFile(opened, info)) {
      nodeFs.closeSync(fd);
      throw refused();
    }
    return addFile({ fd, info: opened, temporary: null, target: null });
  } catch (error) {
    return nodeFailed(error);
  }
}

// Starts the script `name` beside where it will stand, as a new file under
// a name no table pattern matches; `table` is the handle of the table.
function nodeCreateForWriting(pointer, size, table) {
  try {
    const { path, throughLink } = followOwnLinks(nodeBytes(pointer, size));
    if (throughLink && nodeMatches(nodeRun.pattern, baseOf(path))) throw refused();
    const folder = folderOf(path);
    let old = null;
    try {
      old = nodeFs.lstatSync(path, { bigint: true });
    } catch (error) {
      if (error.code !== 'ENOENT') throw error;
    }
    // A script is replaced only where it is a regular file that the user may
    // write and that is not the table being read.
    if (old !== null) {
      if (!old.isFile() || sameFile(old, nodeRun.files.get(table).info)) throw refused();
      nodeFs.accessSync(path, W_OK);
    }
    for (let attempt = 0; ; attempt++) {
      const temporary = Buffer.concat([folder, Buffer.from(`.quorjet-${nodeCrypto.randomBytes(8).readBigUInt64LE()}.tmp`)]);
      let fd;
      try {
        fd = nodeFs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0o666);
      } catch (error) {
        if (error.code === 'EEXIST' && attempt < 100) continue;
        throw error;
      }
      const handle = addFile({ fd, info: nodeFs.fstatSync(fd, { bigint: true }), temporary, target: path });
      if (old !== null) carryOver(fd, old);
      return handle;
    }
  } catch (error) {
    return nodeFailed(error);
  }
}

// The old script's owner, group and permission bits, as far as this user
// may give them.
function carryOver(fd, old) {
  if (!process.geteuid) return;
  try {
    nodeFs.fchownSync(fd, Number(old.uid), Number(old.gid));
  } catch (error) {
    try {
      nodeFs.fchownSync(fd, -1, Number(old.gid));
    } catch (again) {
      // The group is kept only where the user belongs to it.
    }
  }
  nodeFs.fchmodSync(fd, Number(old.mode & BigInt(0o7777)));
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
    if (written === 0) throw new PlatformFault(FAULT_DISK_FULL);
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
  const fd = file.fd;
  file.fd = -1;
  try {
    nodeFs.closeSync(fd);
    if (file.temporary !== null) {
      nodeFs.renameSync(file.temporary, file.target);
      file.temporary = null;
    }
    return 0;
  } catch (error) {
    return nodeFailed(error);
  }
}

// Lets the file go without reporting anything: a script that was not
// closed is removed.
function nodeRelease(handle) {
  const file = nodeRun.files.get(handle);
  nodeRun.files.delete(handle);
  try {
    if (file.fd >= 0) nodeFs.closeSync(file.fd);
    if (file.temporary !== null) nodeFs.unlinkSync(file.temporary);
  } catch (error) {
    // Nothing is left to report to.
  }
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

function nodeFault() {
  return nodeRun.fault;
}

function nodeErrno() {
  return nodeRun.errno;
}
