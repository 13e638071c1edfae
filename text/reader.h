// Line input from a table file: lines end at CR or CR LF, a bare LF stays
// inside the line, and the input ends at the file's end or its first Ctrl-Z.
#ifndef QUORJET_TEXT_READER_H_
#define QUORJET_TEXT_READER_H_

#include <cstddef>
#include <string_view>
#include <memory>

#include "platform/platform.h"
#include "text/line_buffer.h"

namespace quorjet {

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 1 << 16;

  // Reads from `file`, which must outlive the reader. Read failures throw
  // IoError from the call that needed the bytes.
  explicit LineReader(File& file, std::size_t buffer_size = kDefaultBufferSize);

  // The next line, without its CR or CR LF; empty text at the end of input,
  // on every call. The view stays valid until the next call on this reader.
  std::string_view ReadLine();

  // The same, stored in `line`, which keeps it across further calls. A long
  // line moves there without being copied.
  void ReadLine(LineBuffer& line);

  // True when no byte remains before the end of input. Skips nothing.
  bool AtEndOfInput();

 private:
  // Makes bytes available at pos_ if any are left; false at end of input.
  bool Fill();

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
