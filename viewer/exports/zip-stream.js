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
    const { encoder } = this;
    let pending = [];
    let length = 0;
    const flush = (final) => {
      entry.push(encoder.encode(pending.join('')), final);
      pending = [];
      length = 0;
    };
    return {
      write(text) {
        pending.push(text);
        length += text.length;
        if (length >= PART_CHUNK) flush(false);
      },
      end: () => flush(true),
    };
  }

  // Writes the archive's directory, its last piece.
  end() {
    this.zip.end();
  }
}
