// The slow paths of the buffered writer.
#include "text/writer.h"

#include <algorithm>
#include <cstdlib>

#include "text/line_buffer.h"

namespace quorjet {

LineWriter::LineWriter(File& file, std::size_t block_size)
    : file_(file), block_(block_size == 0 ? 1 : block_size) {
  Reserve(buffer_, capacity_, 0, block_);
}

LineWriter::~LineWriter() { std::free(buffer_); }

LineWriter::Lease LineWriter::LeaseRoom(std::size_t size) {
  Reserve(buffer_, capacity_, held_, size);
  return {buffer_ + held_ - open_, open_};
}

void LineWriter::PassOn(std::size_t size) {
  if (size == 0) return;
  file_.Write(buffer_, size);
  held_ -= size;
  std::memmove(buffer_, buffer_ + size, held_);
}

void LineWriter::Commit(std::size_t size, std::size_t final) {
  std::size_t start = held_ - open_;
  held_ = start + size;
  open_ = size - final;
  PassOn((start + final) / block_ * block_);
}

void LineWriter::WriteLarge(std::string_view text) {
  std::size_t room = block_ - held_;
  std::memcpy(buffer_ + held_, text.data(), room);
  held_ = block_;
  PassOn(block_);
  text.remove_prefix(room);
  std::size_t whole = text.size() / block_ * block_;
  if (whole > 0) file_.Write(text.data(), whole);
  text.remove_prefix(whole);
  if (!text.empty()) std::memcpy(buffer_, text.data(), text.size());
  held_ = text.size();
}

void LineWriter::WriteReplacing(std::string_view text, char from, char to) {
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), block_ - held_);
    char* target = buffer_ + held_;
    for (std::size_t i = 0; i < size; ++i) target[i] = text[i] == from ? to : text[i];
    held_ += size;
    text.remove_prefix(size);
    if (held_ == block_) PassOn(block_);
  }
}

void ReplaceWithComma(LineWriter& out, std::string_view s, char separator) {
  std::size_t nul = s.find('\0');
  out.WriteReplacing(s.substr(0, nul), separator, ',');
  if (nul != std::string_view::npos) out.WriteText(s.substr(nul));
}

void LineWriter::Close() {
  // The remainder, the one write that may end off a block's edge.
  std::size_t size = held_;
  held_ = 0;
  if (size > 0) file_.Write(buffer_, size);
  file_.Close();
}

}  // namespace quorjet
