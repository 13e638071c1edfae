// The buffered line reader.
#include "text/reader.h"

#include <cstring>

namespace quorjet {
namespace {
constexpr char kCtrlZ = 26;
}  // namespace

LineReader::LineReader(File& file, std::size_t buffer_size)
    : file_(file), capacity_(buffer_size == 0 ? 1 : buffer_size),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

bool LineReader::Fill() {
  if (pos_ < end_) return true;
  if (exhausted_) return false;
  pos_ = 0;
  end_ = file_.Read(buffer_.get(), capacity_);
  if (end_ == 0) {
    exhausted_ = true;
    return false;
  }
  // Cutting the buffer at a Ctrl-Z makes it the end of input for every
  // other step: nothing after it is ever read.
  if (const void* stop = std::memchr(buffer_.get(), kCtrlZ, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_.get());
    exhausted_ = true;
  }
  return pos_ < end_;
}

std::string_view LineReader::ReadLine() {
  line_.Clear();
  bool in_line = false;  // part of the line is already in line_
  while (Fill()) {
    const char* start = buffer_.get() + pos_;
    std::size_t available = end_ - pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', available));
    if (cr == nullptr) {
      line_.Append({start, available});
      in_line = true;
      pos_ = end_;
      continue;
    }
    std::size_t size = static_cast<std::size_t>(cr - start);
    pos_ += size + 1;
    // Looking for the LF after a CR at the buffer's edge refills the buffer,
    // so the line must be moved out of it first.
    if (pos_ == end_ && !in_line) {
      line_.Append({start, size});
      in_line = true;
    } else if (in_line) {
      line_.Append({start, size});
    }
    if (Fill() && buffer_[pos_] == '\n') ++pos_;
    return in_line ? std::string_view(line_) : std::string_view(start, size);
  }
  return line_;
}

void LineReader::ReadLine(LineBuffer& line) {
  std::string_view read = ReadLine();
  if (read.data() == line_.data()) {
    line.Swap(line_);
  } else {
    line.Assign(read);
  }
}

bool LineReader::AtEndOfInput() { return !Fill(); }

}  // namespace quorjet
