// The growable line buffer.
#include "text/line_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quorjet {

// Gathers a line's bytes in a realloc-grown block. Append copies into the room Extend returns,
// then commits the size; Extend first brings a referred-to line into that block.
void Reserve(char*& data, std::size_t& capacity, std::size_t used, std::size_t more) {
  if (more <= capacity - used) return;
  std::size_t grown_capacity = std::max(used + more, 2 * capacity);
  char* grown = static_cast<char*>(std::realloc(data, grown_capacity));
  // Until here `data` still owns the old block, which a failed realloc leaves allocated.
  if (grown == nullptr) throw std::bad_alloc();
  data = grown;
  capacity = grown_capacity;
}

LineBuffer::~LineBuffer() { std::free(data_); }

char* LineBuffer::Extend(std::size_t size) {
  if (view_ != nullptr) {
    // The bytes referred to become the line's own.
    const char* view = view_;
    view_ = nullptr;
    std::size_t held = size_;
    // Zeroed before Reserve, so that a throw leaves an empty line rather than a size with no bytes
    // behind it.
    size_ = 0;
    Reserve(data_, capacity_, 0, held + size);
    if (held > 0) std::memcpy(data_, view, held);
    size_ = held;
  }
  Reserve(data_, capacity_, size_, size);
  return data_ + size_;
}

void LineBuffer::Append(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(Extend(text.size()), text.data(), text.size());
  Commit(text.size());
}

}  // namespace quorjet
