// Buffered output to a script file. Every line ends with CR LF. Bytes still
// in the buffer reach the file only when it fills or at Close: when a run
// fails, what was held back stays unwritten.
#ifndef QUORJET_TEXT_WRITER_H_
#define QUORJET_TEXT_WRITER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace quorjet {

class LineWriter {
 public:
  static constexpr std::size_t kDefaultBufferSize = 1 << 16;

  // Writes to `file`, which must outlive the writer. Write failures throw
  // IoError from the call that passed the bytes on to the file.
  explicit LineWriter(File& file, std::size_t buffer_size = kDefaultBufferSize);

  void WriteText(std::string_view text) {
    if (text.size() <= capacity_ - used_) {
      // An empty view may carry no pointer, which memcpy must not see.
      if (text.empty()) return;
      std::memcpy(buffer_.get() + used_, text.data(), text.size());
      used_ += text.size();
    } else {
      WriteLarge(text);
    }
  }

  void WriteLine(std::string_view text) {
    WriteText(text);
    WriteText("\r\n");
  }

  // Writes `text` with every `from` byte changed to `to`, changing the bytes
  // as they are copied into the buffer, unless `text` holds a byte `stop`:
  // then nothing is written and the result is false.
  bool WriteReplacingUnlessStop(std::string_view text, char from, char to, char stop);

  // Passes the buffered bytes on to the file, then closes it.
  void Close();

 private:
  // Passes the buffered bytes on to the file.
  void Flush();
  // The slow path of WriteText: fills and flushes the buffer; a text larger
  // than the buffer goes straight to the file.
  void WriteLarge(std::string_view text);
  // The slow path of WriteReplacingUnlessStop, for a text larger than the
  // buffer.
  void WriteInChunks(std::string_view text, char from, char to);

  File& file_;
  std::size_t capacity_;
  // Left uninitialised: a small file touches only the start of it.
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Writes `s` with every `separator` byte before the first NUL byte replaced
// by a comma; bytes from the first NUL on are written as they stand.
void ReplaceWithComma(LineWriter& out, std::string_view s, char separator);

}  // namespace quorjet

#endif  // QUORJET_TEXT_WRITER_H_
