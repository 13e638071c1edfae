// The buffered line reader and its windows.
#include "text/reader.h"

#include <algorithm>
#include <cstring>

namespace quorjet {
namespace {
constexpr char kCtrlZ = 26;
}  // namespace

LineReader::LineReader(File& file, std::size_t buffer_size)
    : file_(file), capacity_(buffer_size == 0 ? 1 : buffer_size),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_ + kPadding)) {
  SetWindow(0);
}

std::size_t LineReader::ReadChunk(char* into, std::size_t capacity) {
  if (exhausted_) return 0;
  std::size_t got;
  if (!mapped_.empty()) {
    got = std::min(capacity, mapped_.size() - offset_);
    std::memcpy(into, mapped_.data() + offset_, got);
  } else {
    got = file_.Read(into, capacity);
  }
  offset_ += got;
  if (got == 0) exhausted_ = true;
  // Cutting the bytes at a Ctrl-Z makes it the end of input for every other
  // step: nothing after it is ever read.
  if (const void* stop = std::memchr(into, kCtrlZ, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(stop) - into);
    exhausted_ = true;
  }
  return got;
}

void LineReader::SetWindow(std::size_t size) {
  pos_ = 0;
  end_ = size;
  std::memset(buffer_.get() + end_, kCtrlZ, kPadding);
}

void LineReader::Refill() { SetWindow(ReadChunk(buffer_.get(), capacity_)); }

std::string_view LineReader::ReadLineAcrossWindows(const char* cr) {
  std::string_view window(buffer_.get() + pos_, end_ - pos_);
  if (window.empty()) return {};
  // The file's offset of the line's first byte.
  std::size_t start = offset_ - window.size();
  line_.Assign(window.substr(0, cr != nullptr ? static_cast<std::size_t>(cr - window.data()) : window.size()));
  pos_ = end_;
  bool ended = cr != nullptr || ReadRestOfLine(start);
  // The LF after a CR may lie in the next window.
  if (ended && !Window().empty() && buffer_[pos_] == '\n') Consume(1);
  return line_;
}

bool LineReader::ReadRestOfLine(std::size_t start) {
  for (;;) {
    // A line longer than the buffer is never gathered further where the
    // table maps: it is a view of the table.
    if (line_.size() >= capacity_ && !exhausted_ && Map()) return ViewRestOfLine(start);
    char* chunk = line_.Extend(capacity_);
    std::size_t got = ReadChunk(chunk, capacity_);
    if (got == 0) return false;
    if (const char* cr = static_cast<const char*>(std::memchr(chunk, '\r', got))) {
      std::size_t size = static_cast<std::size_t>(cr - chunk);
      line_.Commit(size);
      std::memcpy(buffer_.get(), cr + 1, got - size - 1);
      SetWindow(got - size - 1);
      return true;
    }
    line_.Commit(got);
  }
}

bool LineReader::Map() {
  if (mapped_.empty() && !unmappable_) {
    std::string_view whole = file_.MapWhole();
    // A table that changed size while it was read is read on as it comes.
    if (whole.size() < offset_) {
      unmappable_ = true;
    } else {
      mapped_ = whole;
    }
  }
  return !mapped_.empty();
}

bool LineReader::ViewRestOfLine(std::size_t start) {
  std::string_view rest = mapped_.substr(start);
  const char* cr = static_cast<const char*>(std::memchr(rest.data(), '\r', rest.size()));
  std::size_t size = cr != nullptr ? static_cast<std::size_t>(cr - rest.data()) : rest.size();
  if (const char* stop = static_cast<const char*>(std::memchr(rest.data(), kCtrlZ, size))) {
    size = static_cast<std::size_t>(stop - rest.data());
    cr = nullptr;
    exhausted_ = true;
  }
  line_.Refer(rest.substr(0, size));
  offset_ = start + size + (cr != nullptr ? 1 : 0);
  if (cr == nullptr) exhausted_ = true;
  SetWindow(0);
  return cr != nullptr;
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
