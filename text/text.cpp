// The string operations, with the clamping rules the conversion relies on.
#include "text/text.h"

#include <algorithm>

namespace quorjet {

// Cuts, searches and upper-cases byte strings. Slices are views into the caller's bytes and must
// not outlive them; CopyRange leaves the clamping to Slice.
std::string_view Slice(std::string_view s, Index index, Index count) {
  if (s.empty() || index > Length(s) || count < 0) return {};
  Index start = std::max<Index>(index, 1);
  // With 5 bytes and start 4, at most 5 - 4 + 1 = 2 remain.
  count = std::min(count, Length(s) - start + 1);
  return s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

std::string_view CopyRange(std::string_view s, Index from, Index to) {
  if (to < from) return {};
  return Slice(s, from, to - from + 1);
}

Index PositionOf(std::string_view sub, std::string_view text) {
  // find would match an empty `sub` at offset 0, giving position 1.
  if (sub.empty()) return 0;
  std::size_t found = text.find(sub);
  return found == std::string_view::npos ? 0 : static_cast<Index>(found) + 1;
}

std::string AsciiUpper(std::string_view s) {
  std::string upper(s);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace quorjet
