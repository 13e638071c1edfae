// Storage for one line of text that may be of any length.
#ifndef QUORJET_TEXT_LINE_BUFFER_H_
#define QUORJET_TEXT_LINE_BUFFER_H_

#include <cstddef>
#include <string_view>
#include <utility>

namespace quorjet {

// Makes room in `data`, a block from malloc of `capacity` bytes whose first
// `used` are taken, for `more` bytes after those: grows it with realloc, at
// least to twice its size. Throws std::bad_alloc when memory runs out.
void Reserve(char*& data, std::size_t& capacity, std::size_t used, std::size_t more);

// One line's bytes: held in a growable buffer of its own, or referred to
// where they lie in a mapped table, which outlives the line. The buffer grows
// with realloc, which moves a large block by remapping it rather than
// copying it. Throws std::bad_alloc when memory runs out.
class LineBuffer {
 public:
  LineBuffer() = default;
  ~LineBuffer();
  LineBuffer(LineBuffer&& other) noexcept { Swap(other); }
  LineBuffer& operator=(LineBuffer&& other) noexcept {
    Swap(other);
    return *this;
  }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  void Append(std::string_view text);
  // Makes room for `size` more bytes and returns where they go; Commit then
  // adds those of them that were filled in.
  char* Extend(std::size_t size);
  void Commit(std::size_t size) { size_ += size; }
  void Assign(std::string_view text) {
    Clear();
    Append(text);
  }
  // Refers to `bytes`, which must outlive this use of the line; the next
  // change takes the line back into the buffer.
  void Refer(std::string_view bytes) {
    view_ = bytes.data();
    size_ = bytes.size();
  }
  void Clear() {
    view_ = nullptr;
    size_ = 0;
  }
  void Swap(LineBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(view_, other.view_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  const char* data() const { return view_ != nullptr ? view_ : data_; }
  std::size_t size() const { return size_; }
  operator std::string_view() const { return {data(), size_}; }

 private:
  char* data_ = nullptr;
  // The bytes referred to, or null when the line lies in data_.
  const char* view_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quorjet

#endif  // QUORJET_TEXT_LINE_BUFFER_H_
