// The slow paths of the buffered writer.
#include "text/writer.h"

namespace quorjet {

LineWriter::LineWriter(File& file, std::size_t buffer_size)
    : file_(file), capacity_(buffer_size == 0 ? 1 : buffer_size),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void LineWriter::WriteLarge(std::string_view text) {
  std::size_t room = capacity_ - used_;
  std::memcpy(buffer_.get() + used_, text.data(), room);
  used_ += room;
  text.remove_prefix(room);
  Flush();
  if (text.size() >= capacity_) {
    file_.Write(text.data(), text.size());
  } else {
    std::memcpy(buffer_.get(), text.data(), text.size());
    used_ = text.size();
  }
}

void LineWriter::Flush() {
  if (used_ == 0) return;
  // Emptied before the write: after a failure nothing is passed on twice.
  std::size_t size = used_;
  used_ = 0;
  file_.Write(buffer_.get(), size);
}

void LineWriter::Close() {
  Flush();
  file_.Close();
}

}  // namespace quorjet
