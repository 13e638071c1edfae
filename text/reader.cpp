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

bool LineReader::Refill() {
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

std::string_view LineReader::ReadLineAcrossBuffers(const char* cr) {
  line_.Clear();
  for (;;) {
    const char* start = buffer_.get() + pos_;
    const char* end = buffer_.get() + end_;
    if (cr != nullptr && cr + 1 < end) {
      line_.Append({start, static_cast<std::size_t>(cr - start)});
      pos_ = static_cast<std::size_t>(cr + (cr[1] == '\n' ? 2 : 1) - buffer_.get());
      return line_;
    }
    line_.Append({start, static_cast<std::size_t>((cr != nullptr ? cr : end) - start)});
    pos_ = end_;
    // Looking for the LF after a CR at the buffer's edge refills the buffer,
    // which is why the line is moved out of it first.
    if (cr != nullptr) {
      if (Fill() && buffer_[pos_] == '\n') ++pos_;
      return line_;
    }
    if (!Fill()) return line_;
    start = buffer_.get() + pos_;
    cr = static_cast<const char*>(std::memchr(start, '\r', end_ - pos_));
  }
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
