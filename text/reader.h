// Line input from a table file: lines end at CR or CR LF, a bare LF stays
// inside the line, and the input ends at the file's end or its first Ctrl-Z.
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
  // 512 MiB table). The data block takes the bytes as they are read and
  // copies none of them twice.
  static constexpr std::size_t kDefaultBufferSize = 1 << 16;
  // Bytes after those that ReadRaw gives, all Ctrl-Z, which a vector loop
  // may read past the end.
  static constexpr std::size_t kPadding = 64;

  // Reads from `file`, which must outlive the reader. Read failures throw
  // IoError from the call that needed the bytes.
  explicit LineReader(File& file, std::size_t buffer_size = kDefaultBufferSize);

  // The next line, without its CR or CR LF; empty text at the end of input,
  // on every call. The view stays valid until the next call on this reader.
  std::string_view ReadLine() {
    if (!Fill()) return {};
    const char* start = buffer_.get() + pos_;
    const char* end = buffer_.get() + end_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(end - start)));
    // The common case: the line and its whole ending lie in the buffer.
    if (cr != nullptr && cr + 1 < end) {
      pos_ = static_cast<std::size_t>(cr + (cr[1] == '\n' ? 2 : 1) - buffer_.get());
      return {start, static_cast<std::size_t>(cr - start)};
    }
    return ReadLineAcrossBuffers(cr);
  }

  // The same, stored in `line`, which keeps it across further calls. A long
  // line moves there without being copied.
  void ReadLine(LineBuffer& line);

  // True when no byte remains before the end of input. Skips nothing.
  bool AtEndOfInput() { return !Fill(); }

  // The unread bytes, as many as the buffer holds, for a caller that finds
  // line ends and the Ctrl-Z itself: bytes read from here on are not cut at
  // a Ctrl-Z, and the caller reads no further once it meets one. kPadding
  // bytes of Ctrl-Z follow the view. Empty text at the end of the file.
  std::string_view ReadRaw();

 private:
  // Makes bytes available at pos_ if any are left; false at end of input.
  bool Fill() { return pos_ < end_ || Refill(); }
  bool Refill();

  // Reads the file's next bytes into `into`, up to the buffer's size, and
  // cuts them at a Ctrl-Z; 0 at the end of input.
  std::size_t ReadChunk(char* into);

  // The rest of ReadLine for a line that runs to the buffer's end, or whose
  // CR, at `cr`, is the buffer's last byte: the line is gathered in line_.
  std::string_view ReadLineAcrossBuffers(const char* cr);

  // Reads the rest of a long line straight into line_, which saves copying
  // it, up to its CR; the bytes after the CR go to the buffer. False when the
  // input ends first.
  bool ReadRestOfLine();

  File& file_;
  std::size_t capacity_;
  // Left uninitialised: a small file touches only the start of it.
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // Set at the physical end of the file or at a Ctrl-Z: nothing more is read.
  bool exhausted_ = false;
  // Holds a line that does not lie whole in the buffer.
  LineBuffer line_;
};

}  // namespace quorjet

#endif  // QUORJET_TEXT_READER_H_
