// The string operations that every step of the conversion relies on.
// Positions are 1-based; 0 means "no such position". A NUL byte is an
// ordinary byte everywhere except in ReplaceWithComma (text/writer.h).
#ifndef QUORJET_TEXT_TEXT_H_
#define QUORJET_TEXT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quorjet {

// A 1-based position or a length in bytes; signed, because positions below
// 1 and negative counts are part of the clamping rules.
using Index = std::int64_t;

inline Index Length(std::string_view s) { return static_cast<Index>(s.size()); }

// `count` bytes from position `index`. Empty when `s` is empty, `index` lies
// past the end or `count` is negative; an `index` below 1 is raised to 1
// without reducing `count`, and `count` is cut at the end of `s`.
std::string_view Slice(std::string_view s, Index index, Index count);

// The bytes from position `from` to position `to`, both inclusive; empty
// when `to` < `from`. Clamped as Slice is, so CopyRange(s, 0, k) holds the
// first k+1 bytes.
std::string_view CopyRange(std::string_view s, Index from, Index to);

// `s` without the bytes below 33 (space, tab, NUL and other controls) at
// either end.
inline std::string_view StripBlanks(std::string_view s) {
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Position of the leftmost occurrence of `sub` in `text`; 0 when there is
// none or either is empty.
Index PositionOf(std::string_view sub, std::string_view text);

// `s` with exactly the bytes a to z changed to A to Z.
std::string AsciiUpper(std::string_view s);

// `value` in decimal: a minus sign for negatives, no padding.
inline std::string Decimal(Index value) { return std::to_string(value); }

}  // namespace quorjet

#endif  // QUORJET_TEXT_TEXT_H_
