// The slow paths of the buffered writer.
#include "text/writer.h"

#include <algorithm>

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

bool LineWriter::WriteReplacingUnlessStop(std::string_view text, char from, char to, char stop) {
  if (text.size() > capacity_ - used_) {
    Flush();
    if (text.size() > capacity_) {
      if (text.find(stop) != std::string_view::npos) return false;
      WriteInChunks(text, from, to);
      return true;
    }
  }
  char* target = buffer_.get() + used_;
  // One plain pass over the bytes, which the compiler turns into vector code;
  // the stop byte is looked for in the same pass, as it is rare.
  // (A byte-sized flag: a bool one keeps the loop from being vectorised.)
  unsigned char stopped = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    stopped |= c == stop;
    target[i] = c == from ? to : c;
  }
  if (stopped != 0) return false;
  used_ += text.size();
  return true;
}

void LineWriter::WriteInChunks(std::string_view text, char from, char to) {
  while (!text.empty()) {
    if (used_ == capacity_) Flush();
    std::size_t size = std::min(text.size(), capacity_ - used_);
    char* target = buffer_.get() + used_;
    for (std::size_t i = 0; i < size; ++i) target[i] = text[i] == from ? to : text[i];
    used_ += size;
    text.remove_prefix(size);
  }
}

void LineWriter::Flush() {
  if (used_ == 0) return;
  // Emptied before the write: after a failure nothing is passed on twice.
  std::size_t size = used_;
  used_ = 0;
  file_.Write(buffer_.get(), size);
}

void ReplaceWithComma(LineWriter& out, std::string_view s, char separator) {
  // Nearly every line holds no NUL byte and is written in one pass.
  if (out.WriteReplacingUnlessStop(s, separator, ',', '\0')) return;
  std::size_t nul = s.find('\0');
  out.WriteReplacingUnlessStop(s.substr(0, nul), separator, ',', '\0');
  out.WriteText(s.substr(nul));
}

void LineWriter::Close() {
  Flush();
  file_.Close();
}

}  // namespace quorjet
