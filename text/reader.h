// Line input from a table file: lines end at CR or CR LF, a bare LF stays
// inside the line, and the input ends at the file's end or its first Ctrl-Z.
// Beneath the lines lies one narrow interface, the window: the unread bytes
// that the buffer holds, which every reader of the table (the line loop, the
// header, the data block's fused pass) takes its bytes from.
#ifndef QUORJET_TEXT_READER_H_
#define QUORJET_TEXT_READER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "text/line_buffer.h"

namespace quorjet {

class LineReader {
 public:
  // Reads of 64 KiB: on Linux they cost the system a third less per byte
  // than reads of 128 KiB to 1 MiB into a buffer that size (measured on a
  // 512 MiB table).
  static constexpr std::size_t kDefaultBufferSize = 1 << 16;
  // Bytes after every window, all Ctrl-Z, which a vector loop may read past
  // the window's end: the first of them stops it there.
  static constexpr std::size_t kPadding = 64;

  // Reads from `file`, which must outlive the reader. Read failures throw
  // IoError from the call that needed the bytes.
  explicit LineReader(File& file, std::size_t buffer_size = kDefaultBufferSize);

  // The next line, without its CR or CR LF; empty text at the end of input,
  // on every call. The view stays valid until the next call on this reader.
  std::string_view ReadLine() {
    std::string_view window = Window();
    const char* cr = static_cast<const char*>(std::memchr(window.data(), '\r', window.size()));
    // The common case: the line and its whole ending lie in the window.
    if (cr != nullptr && cr + 1 < window.data() + window.size()) {
      std::size_t size = static_cast<std::size_t>(cr - window.data());
      Consume(size + (cr[1] == '\n' ? 2 : 1));
      return window.substr(0, size);
    }
    return ReadLineAcrossWindows(cr);
  }

  // The same, stored in `line`, which keeps it across further calls. A line
  // longer than the buffer is not copied: `line` refers to it in the mapped
  // table, or, where the file cannot be mapped, takes it over.
  void ReadLine(LineBuffer& line);

  // True when no byte remains before the end of input. Skips nothing.
  bool AtEndOfInput() { return Window().empty(); }

  // The unread bytes that the buffer holds, refilled when none are left:
  // empty only at the end of input, never holding a Ctrl-Z, and followed by
  // kPadding bytes of Ctrl-Z. Valid until the next call on this reader.
  std::string_view Window() {
    if (pos_ == end_) Refill();
    return {buffer_.get() + pos_, end_ - pos_};
  }
  // Marks the first `size` bytes of the last window as read.
  void Consume(std::size_t size) { pos_ += size; }

 private:
  // Reads the next bytes into the buffer once the window is used up.
  void Refill();

  // Reads the file's next bytes into `into`, up to `capacity` of them, and
  // cuts them at a Ctrl-Z; 0 at the end of input.
  std::size_t ReadChunk(char* into, std::size_t capacity);

  // The buffer's first `size` bytes become the window, with its padding.
  void SetWindow(std::size_t size);

  // The rest of ReadLine for a line that runs to the window's end, or whose
  // CR, at `cr`, is the window's last byte.
  std::string_view ReadLineAcrossWindows(const char* cr);

  // The rest of a line that began at the file's offset `start`, up to its
  // CR, in line_: gathered there, reading straight into it, while it fits
  // the buffer, then viewed in the mapped table. The bytes after the CR
  // become the window. False when the input ends first.
  bool ReadRestOfLine(std::size_t start);

  // Maps the table, once; false where it cannot be mapped.
  bool Map();

  // The line from `start` to its CR, or to the end of input, as a view of
  // the mapped table; the reader goes on after it. False when the input
  // ends first.
  bool ViewRestOfLine(std::size_t start);

  File& file_;
  std::size_t capacity_;
  // Left uninitialised: a small file touches only the start of it.
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // The file's offset of the byte after the buffer's last.
  std::size_t offset_ = 0;
  // Set at the physical end of the file or at a Ctrl-Z: nothing more is read.
  bool exhausted_ = false;
  // The whole table, read-only, once a long line has needed it; from then
  // on the bytes come from here rather than from the file's reads.
  std::string_view mapped_;
  // Set once the table has failed to map: it is not asked again.
  bool unmappable_ = false;
  // A line that does not lie whole in the buffer: a view of the mapped
  // table, or its bytes gathered.
  LineBuffer line_;
};

}  // namespace quorjet

#endif  // QUORJET_TEXT_READER_H_
