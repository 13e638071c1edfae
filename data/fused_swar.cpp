// The fused pass eight bytes at a time, in a 64-bit word: the same pass as
// the vector kernels', for every processor, with or without vectors.
#include <cstdint>
#include <cstring>

#include "data/fused_lines.h"
#include "data/kernels.h"

namespace quorjet {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;

// The high bit of every byte of `word` that is 0, and no other bit: exact,
// without the false marks of the shorter test, which a carry out of a zero
// byte leaves in the byte above it.
std::uint64_t ZeroBytes(std::uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); }

// The high bit of every byte that equals `byte`.
std::uint64_t BytesEqual(std::uint64_t word, char byte) {
  return ZeroBytes(word ^ (kOnes * static_cast<unsigned char>(byte)));
}

struct SwarKernel {
  static constexpr unsigned kWidth = 8;

  static unsigned Stops(const char* in, char* out) {
    std::uint64_t word;
    std::memcpy(&word, in, kWidth);
    // Every space becomes a comma: each marked byte, its mark moved to its
    // low bit, takes the difference of the two; no carry crosses a byte.
    std::uint64_t spaces = BytesEqual(word, ' ');
    std::uint64_t replaced = word ^ ((spaces >> 7) * static_cast<unsigned char>(' ' ^ ','));
    std::memcpy(out, &replaced, kWidth);
    // The stops, a line's CR, a NUL, after which spaces stay, and the
    // Ctrl-Z after the window, are all below a space: most words hold no
    // such byte, which a short test with no false misses tells.
    if (((word - kOnes * ' ') & ~word & ~kLow7) == 0) return kWidth;
    std::uint64_t stops = BytesEqual(word, '\r') | ZeroBytes(word) | BytesEqual(word, 26);
    if (stops == 0) return kWidth;
    // The first byte in memory is the word's lowest on a little-endian
    // processor and its highest on a big-endian one.
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      return static_cast<unsigned>(__builtin_ctzll(stops)) / 8;
    } else {
      return static_cast<unsigned>(__builtin_clzll(stops)) / 8;
    }
  }
};

}  // namespace

// Flattened, so that the kernel and the loop become one function.
__attribute__((flatten)) void WriteFusedLinesSwar(LineReader& in, LineWriter& out, Index written) {
  WriteFusedLines<SwarKernel>(in, out, written);
}

}  // namespace quorjet
