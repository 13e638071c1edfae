// Buffered output to a script file. Every line ends with CR LF. The bytes
// reach the file in whole blocks at block-aligned offsets of the file, which
// the page cache takes best, and the remainder at Close: when a run fails,
// what was held back stays unwritten.
#ifndef QUORJET_TEXT_WRITER_H_
#define QUORJET_TEXT_WRITER_H_

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace quorjet {

class LineWriter {
 public:
  static constexpr std::size_t kDefaultBlockSize = 1 << 20;

  // Writes to `file`, which must outlive the writer. Write failures throw
  // IoError from the call that passed the bytes on to the file, or, where
  // a second thread writes them (see Background), from the next call that
  // passes bytes on, or Close; a failed allocation throws std::bad_alloc.
  explicit LineWriter(File& file, std::size_t block_size = kDefaultBlockSize);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void WriteText(std::string_view text) {
    // Open bytes may reach past the block, where `block_ - held_` wraps.
    assert(open_ == 0 && "a commit left bytes open before this write");
    if (text.size() < block_ - held_) {
      // An empty view may carry no pointer, which memcpy must not see.
      if (text.empty()) return;
      std::memcpy(buffer_ + held_, text.data(), text.size());
      held_ += text.size();
    } else {
      WriteLarge(text);
    }
  }

  void WriteLine(std::string_view text) {
    WriteText(text);
    WriteText("\r\n");
  }

  // Writes `text` with every `from` byte changed to `to`. Like every write,
  // it may not follow a commit that left bytes open.
  void WriteReplacing(std::string_view text, char from, char to);

  // Passes the held-back bytes on to the file, then closes it.
  void Close();

  // Room in the buffer for a pass that stores its bytes there itself (the
  // data block's). It begins with the `open` bytes that the last commit
  // left open, which the pass may still change, and has room for `size`
  // bytes after them. The buffer may move: pointers into an earlier lease
  // are void.
  struct Lease {
    char* data;
    std::size_t open;
  };
  Lease LeaseRoom(std::size_t size);
  // The lease now holds `size` bytes from its start, of which the first
  // `final` will not change: whole blocks of those go out to the file, and
  // the others, from `final` on, begin the next lease. Before any other
  // write, a commit must leave nothing open.
  void Commit(std::size_t size, std::size_t final);
  // The size of the blocks that go out to the file: a pass that commits
  // once it holds a block keeps the buffer small.
  std::size_t block_size() const { return block_; }

 private:
  // The slow path of WriteText: fills and passes on the block; whole blocks
  // of the text go straight to the file.
  void WriteLarge(std::string_view text);
  // Passes the first `size` held-back bytes on, a multiple of the block
  // size, and moves the rest to the buffer's start.
  void PassOn(std::size_t size);
  // Waits until the blocks passed on have reached the file; throws their
  // failure.
  void Drain();

  // A second thread that writes each block passed on while the caller
  // fills the next, where the file allows it: the system's copy of the
  // bytes into the file then runs beside the conversion. Started at the
  // first block, so that a small script needs none.
  class Background;

  File& file_;
  std::size_t block_;
  // From malloc, so that a lease can grow it with realloc. Left
  // uninitialised: a small file touches only the start of it.
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t held_ = 0;
  // The last of the held bytes that a commit left open.
  std::size_t open_ = 0;
  std::unique_ptr<Background> background_;
  // Set where no second thread can run: blocks go out from this one.
  bool alone_ = false;
};

// Writes `s` with every `separator` byte before the first NUL byte replaced
// by a comma; bytes from the first NUL on are written as they stand.
void ReplaceWithComma(LineWriter& out, std::string_view s, char separator);

}  // namespace quorjet

#endif  // QUORJET_TEXT_WRITER_H_
