// A ZIP archive written as a stream: its parts one after the other, each
// deflated while it is written, the archive handed on in pieces as they
// are made, so that neither a part nor the archive is ever held whole.
// The deflating and the archive's records are fflate's (from npm; the web
// build puts it beside the page), handed in by the caller, so that Node.js
// and the page's Worker each load it from where they have it.

// The text a part takes before it is encoded and deflated: pieces this
// large deflate well and keep the memory in hand.
const PART_CHUNK = 1 << 20;

// Every entry carries the same time, so that the same view gives the same
// bytes.
const ENTRY_TIME = new Date(1980, 0, 1);

export class ZipStream {
  // `fflate` is the module's exports; `onPiece(bytes)` takes each piece
  // of the archive in order. Throws what fflate throws.
  constructor(fflate, onPiece) {
    this.fflate = fflate;
    this.encoder = new TextEncoder();
    this.zip = new fflate.Zip((error, bytes) => {
      if (error) throw error;
      onPiece(bytes);
    });
  }

  // A part named `name`, to be written with write(text) and closed with
  // end() before the next part starts.
  part(name) {
    const entry = new this.fflate.ZipDeflate(name, { level: 6 });
    // The entry's own time, which fflate reads as the archive writes its
    // header (the option of the same name is for a gzip header).
    entry.mtime = ENTRY_TIME;
    this.zip.add(entry);
    return new PartWriter(entry, this.encoder);
  }

  // Writes the archive's directory, its last piece.
  end() {
    this.zip.end();
  }
}

// The bytes of a part's texts, encoded as they are written into one buffer
// that is used again for each chunk (fflate copies what it is given), in
// place of a list of texts joined and encoded at each chunk. A chunk ends
// after the write that takes its texts to PART_CHUNK characters.
class PartWriter {
  constructor(entry, encoder) {
    this.entry = entry;
    this.encoder = encoder;
    // Grown as the writes need, to a chunk's bytes at most but for a
    // longer write.
    this.bytes = new Uint8Array(1 << 16);
    this.used = 0;
    this.length = 0;
  }

  write(text) {
    // Texts are written whole: each encodeInto ends where a character
    // would not fit, and the buffer grows for the rest.
    for (let read = 0; ;) {
      const rest = read === 0 ? text : text.slice(read);
      if (this.bytes.length - this.used < rest.length) this.grow(rest.length);
      const done = this.encoder.encodeInto(rest, this.bytes.subarray(this.used));
      this.used += done.written;
      read += done.read;
      if (read === text.length) break;
      this.grow(3 * (text.length - read));
    }
    this.length += text.length;
    if (this.length >= PART_CHUNK) this.flush(false);
  }

  end() {
    this.flush(true);
  }

  flush(final) {
    this.entry.push(this.bytes.subarray(0, this.used), final);
    this.used = 0;
    this.length = 0;
  }

  // Room for `more` bytes after those held.
  grow(more) {
    const grown = new Uint8Array(Math.max(2 * this.bytes.length, this.used + more));
    grown.set(this.bytes.subarray(0, this.used));
    this.bytes = grown;
  }
}
