// The growable line buffer.
#include "text/line_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quorjet {

LineBuffer::~LineBuffer() { std::free(data_); }

char* LineBuffer::Extend(std::size_t size) {
  if (size > capacity_ - size_) {
    std::size_t capacity = std::max(size_ + size, 2 * capacity_);
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }
  return data_ + size_;
}

void LineBuffer::Append(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(Extend(text.size()), text.data(), text.size());
  Commit(text.size());
}

}  // namespace quorjet
