// The buffered line reader.
#include "text/reader.h"

#include <cstring>

namespace quorjet {
namespace {
constexpr char kCtrlZ = 26;
}  // namespace

LineReader::LineReader(File& file, std::size_t buffer_size)
    : file_(file), capacity_(buffer_size == 0 ? 1 : buffer_size),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_ + kPadding)) {}

std::size_t LineReader::ReadChunk(char* into) {
  if (exhausted_) return 0;
  std::size_t got = file_.Read(into, capacity_);
  if (got == 0) exhausted_ = true;
  // Cutting the bytes at a Ctrl-Z makes it the end of input for every other
  // step: nothing after it is ever read.
  if (const void* stop = std::memchr(into, kCtrlZ, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(stop) - into);
    exhausted_ = true;
  }
  return got;
}

bool LineReader::Refill() {
  pos_ = 0;
  end_ = ReadChunk(buffer_.get());
  return end_ > 0;
}

std::string_view LineReader::ReadLineAcrossBuffers(const char* cr) {
  const char* start = buffer_.get() + pos_;
  line_.Assign({start, static_cast<std::size_t>((cr != nullptr ? cr : buffer_.get() + end_) - start)});
  pos_ = end_;
  bool ended = cr != nullptr || ReadRestOfLine();
  // The LF after a CR may lie in the next buffer.
  if (ended && Fill() && buffer_[pos_] == '\n') ++pos_;
  return line_;
}

bool LineReader::ReadRestOfLine() {
  for (;;) {
    char* chunk = line_.Extend(capacity_);
    std::size_t got = ReadChunk(chunk);
    if (got == 0) return false;
    if (const char* cr = static_cast<const char*>(std::memchr(chunk, '\r', got))) {
      std::size_t size = static_cast<std::size_t>(cr - chunk);
      line_.Commit(size);
      end_ = got - size - 1;
      pos_ = 0;
      std::memcpy(buffer_.get(), cr + 1, end_);
      return true;
    }
    line_.Commit(got);
  }
}

std::string_view LineReader::ReadRaw() {
  if (pos_ == end_) {
    pos_ = 0;
    end_ = exhausted_ ? 0 : file_.Read(buffer_.get(), capacity_);
    if (end_ == 0) exhausted_ = true;
  }
  std::memset(buffer_.get() + end_, kCtrlZ, kPadding);
  std::string_view raw(buffer_.get() + pos_, end_ - pos_);
  pos_ = end_;
  return raw;
}

void LineReader::ReadLine(LineBuffer& line) {
  std::string_view read = ReadLine();
  if (read.data() == line_.data()) {
    line.Swap(line_);
  } else {
    line.Assign(read);
  }
}

}  // namespace quorjet
