// The data block's line loop in one pass over the reader's windows: a
// kernel finds line ends and NUL bytes while it stores the bytes into room
// leased from the writer, blanks becoming commas on the way, and a line's
// ending blanks and final ";" are dropped by moving the end of the output
// back. The rules are those of plain_lines.cpp; each step says which one it
// carries out. A template on the kernel, instantiated once for each kernel
// in the file that builds it (fused_swar.cpp, fused_sse2.cpp, ...), so that
// the kernel is inlined into the loop.
#ifndef QUORJET_DATA_FUSED_LINES_H_
#define QUORJET_DATA_FUSED_LINES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/lines.h"

namespace quorjet {
namespace fused {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

// Back from `end` over blanks, no further than `start`.
inline const char* StripEnd(const char* start, const char* end) {
  while (end > start && IsBlank(end[-1])) --end;
  return end;
}

// Whether a line may end in `c` and stay ordinary: a byte that is neither a
// blank nor ";". One table look-up.
inline constexpr std::array<bool, 256> kOrdinaryLast = [] {
  std::array<bool, 256> table{};
  for (int c = 33; c < 256; ++c) table[static_cast<std::size_t>(c)] = c != ';';
  return table;
}();

// CR LF as the two bytes of a 16-bit word read from memory.
inline constexpr std::uint16_t kCrLf =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? '\r' | '\n' << 8 : '\r' << 8 | '\n';
// LF and a comma as the first two bytes of a 32-bit word stored to memory;
// the two after them are stored over by the next step.
inline constexpr std::uint32_t kLfComma =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? '\n' | ',' << 8 : std::uint32_t{'\n'} << 24 | ',' << 16;

// Whether the stop at `q`, after a line's last byte, ends an ordinary
// line: a CR after a byte that is neither a blank nor ";", then LF and a
// byte that is no blank. The bytes after a stop may be the window's padding,
// all Ctrl-Z, which is a blank: a line at the window's end is never taken
// for ordinary.
inline bool EndsOrdinarily(const char* q) {
  std::uint16_t end;
  std::memcpy(&end, q, sizeof end);
  return end == kCrLf && !IsBlank(q[2]) && kOrdinaryLast[static_cast<unsigned char>(q[-1])];
}

// After a line's first NUL byte its spaces stay: the bytes as they stand, up
// to the line's CR or the Ctrl-Z after the window.
inline const char* CopyRaw(const char* in, char* out) {
  while (*in != '\r' && *in != 26) *out++ = *in++;
  return in;
}

// `Kernel` has kWidth, the bytes of one step, and Stops(in, out), which
// stores the kWidth bytes at `in` at `out`, each space as a comma, and
// returns the index of the first stop among them (a CR, NUL or Ctrl-Z), or
// kWidth when there is none. It reads and stores up to kWidth - 1 bytes past
// a stop; the Ctrl-Z padding after the reader's window stops it there. A
// kernel may also have a cheaper test for the ordinary lines: MaybeStops(in,
// out, &plain), which stores as Stops does and returns whether the step
// holds a byte that may be a stop (every stop is one, and so are a few other
// bytes), and FirstMaybeStop(plain), the index of the first of those. An
// ordinary line's CR is its first such byte; any other ends the ordinary
// lines, and the pass tells the stops apart.
// Where the pass stands: in the room leased from the writer, which the
// offsets are relative to (each lease begins with what the last commit left
// open), and in the line in progress, which may go on in the next window.
struct PassState {
  char* base = nullptr;
  // Where the next byte of output goes.
  std::ptrdiff_t next = 0;
  bool in_line = false;
  // No NUL byte in the line so far.
  bool replacing = true;
  // The place of the line's comma, of its first byte and just past its
  // last non-blank byte so far.
  std::ptrdiff_t line = 0;
  std::ptrdiff_t content = 0;
  std::ptrdiff_t last = 0;
  // Some line has been written: the next of two bytes or more gets a comma.
  bool wrote = false;
};

template <class Kernel>
class FusedPass {
 public:
  static_assert(Kernel::kWidth <= LineReader::kPadding);

  FusedPass(LineWriter& out, Index written) : out_(out) { state_.wrote = written > 0; }

  // Takes one window of input.
  void Take(std::string_view window);
  // At the end of input: ends the line in progress and commits everything.
  void Finish();

 private:
  // Leases room for the output of `bytes` input bytes.
  void Lease(PassState& s, std::size_t bytes) {
    // No byte gives more than two of output: the line "ab" and its CR
    // become ",ab" CR LF; a step stores up to kWidth bytes.
    s.base = out_.LeaseRoom(2 * bytes + Kernel::kWidth + 2).data;
  }
  // Leading blanks are stripped: skips them, CRs and LFs among them, which
  // end or begin empty lines that write nothing. Begins a line at the first
  // other byte, if there is one before `end`.
  static const char* StartLine(PassState& s, const char* p, const char* end);
  // Copies the line on from `p` up to its CR, a NUL or the window's `end`.
  static const char* ScanLine(PassState& s, const char* p, const char* end);
  // The common case in one loop: ends the line in progress, and every line
  // after it, as long as each is an ordinary one, which ends in a byte that
  // is neither a blank nor ";", has two bytes at least, and is followed by
  // LF and a next line that begins with no blank. Returns where the first
  // line that is not ordinary goes on, for ScanLine to take it.
  static const char* ScanOrdinaryLines(PassState& s, const char* p);
  // Ends the line in progress at its CR.
  static void EndLine(PassState& s);

  // The bytes from `in` on at `out`, each space as a comma, up to the first
  // stop; returns how many bytes lie before it. One offset serves both.
  static std::ptrdiff_t CopyUntilStop(const char* in, char* out) {
    std::ptrdiff_t at = -std::ptrdiff_t{Kernel::kWidth};
    unsigned stop;
    do {
      at += Kernel::kWidth;
      stop = Kernel::Stops(in + at, out + at);
    } while (stop == Kernel::kWidth);
    return at + stop;
  }

  // The same up to the first byte that may be a stop, where the kernel
  // tells those more cheaply than the stops themselves.
  static std::ptrdiff_t CopyUntilMaybeStop(const char* in, char* out) {
    if constexpr (requires { Kernel::FirstMaybeStop(0); }) {
      std::ptrdiff_t at = -std::ptrdiff_t{Kernel::kWidth};
      std::uint32_t plain;
      do {
        at += Kernel::kWidth;
      } while (!Kernel::MaybeStops(in + at, out + at, &plain));
      return at + static_cast<std::ptrdiff_t>(Kernel::FirstMaybeStop(plain));
    } else {
      return CopyUntilStop(in, out);
    }
  }

  // Whether the line at `in`, its output at `out`, is ordinary up to its
  // end: one of two bytes at least, then an ordinary end. Its size goes to
  // `size`. The first step is taken on its own, since only a stop there can
  // end a line too short.
  static bool CopyOrdinaryLine(const char* in, char* out, std::ptrdiff_t* size) {
    if constexpr (requires { Kernel::FirstMaybeStop(0); }) {
      std::uint32_t plain;
      if (Kernel::MaybeStops(in, out, &plain)) {
        *size = static_cast<std::ptrdiff_t>(Kernel::FirstMaybeStop(plain));
        if (*size < 2) return false;
      } else {
        *size = Kernel::kWidth + CopyUntilMaybeStop(in + Kernel::kWidth, out + Kernel::kWidth);
      }
    } else {
      *size = CopyUntilStop(in, out);
      if (*size < 2) return false;
    }
    return EndsOrdinarily(in + *size);
  }

  LineWriter& out_;
  PassState state_;
};

template <class Kernel>
void FusedPass<Kernel>::Take(std::string_view window) {
  // Worked on in a copy of its own, which the compiler keeps in registers:
  // any byte stored through `base` might otherwise be a member of the pass.
  PassState s = state_;
  const char* p = window.data();
  const char* const end = p + window.size();
  Lease(s, window.size());
  const std::ptrdiff_t block = static_cast<std::ptrdiff_t>(out_.block_size());
  while (p != end) {
    if (!s.in_line) {
      p = StartLine(s, p, end);
      if (p == end) break;
    }
    p = ScanLine(s, p, end);
    // Between lines every byte is final: whole blocks go out here, so that
    // what the writer holds stays below a block and a window's output.
    if (!s.in_line && s.next >= block) {
      out_.Commit(static_cast<std::size_t>(s.next), static_cast<std::size_t>(s.next));
      s.next = 0;
      Lease(s, static_cast<std::size_t>(end - p));
    }
  }
  // Of a line in progress, its comma is final once it has two bytes, and
  // its bytes are up to its last non-blank one, which may be a final ";".
  std::ptrdiff_t final = s.next;
  if (s.in_line) final = s.last - s.content >= 2 ? s.last - 1 : s.line;
  out_.Commit(static_cast<std::size_t>(s.next), static_cast<std::size_t>(final));
  // The open bytes begin the next lease.
  s.next -= final;
  s.line -= final;
  s.content -= final;
  s.last -= final;
  state_ = s;
}

template <class Kernel>
const char* FusedPass<Kernel>::StartLine(PassState& s, const char* p, const char* end) {
  while (p != end && IsBlank(*p)) ++p;
  if (p == end) return p;
  // The comma goes in front when a line was written before, and is taken
  // back if the line has only one byte.
  s.base[s.next] = ',';
  s.line = s.next;
  s.content = s.next + (s.wrote ? 1 : 0);
  s.last = s.content + 1;
  s.next = s.content;
  s.in_line = true;
  s.replacing = true;
  return p;
}

template <class Kernel>
const char* FusedPass<Kernel>::ScanOrdinaryLines(PassState& s, const char* p) {
  char* out = s.base + s.next;
  std::ptrdiff_t size = CopyUntilMaybeStop(p, out);
  // The line in progress may have begun in an earlier window: its length
  // is measured from its place in the output.
  if (size == 0 || !EndsOrdinarily(p + size) || s.next + size - s.content < 2) return p;
  for (;;) {
    // Its CR is stored already, as the step that found it stored every byte
    // of its own; then its LF, and the comma of the next line, which has a
    // line before it. The lease has room for the four bytes: a step's more.
    std::memcpy(out + size + 1, &kLfComma, sizeof kLfComma);
    p += size + 2;
    out += size + 3;
    // The next line begins with a byte that is no blank.
    if (!CopyOrdinaryLine(p, out, &size)) {
      std::ptrdiff_t next = out - s.base;
      s.wrote = true;
      s.line = next - 1;
      s.content = next;
      s.last = next + 1;
      s.next = next;
      return p;
    }
  }
}

template <class Kernel>
const char* FusedPass<Kernel>::ScanLine(PassState& s, const char* p, const char* end) {
  if (s.replacing) p = ScanOrdinaryLines(s, p);
  char* dest = s.base + s.next;
  const char* q = s.replacing ? p + CopyUntilStop(p, dest) : CopyRaw(p, dest);
  // The line's ending blanks are stripped by taking back their output.
  if (q > p && !IsBlank(q[-1])) {
    s.last = s.next + (q - p);
  } else if (const char* stripped = StripEnd(p, q); stripped > p) {
    s.last = s.next + (stripped - p);
  }
  s.next += q - p;
  if (q == end) return q;
  if (*q == '\0') {
    // From the first NUL on, spaces stay as they are.
    s.replacing = false;
    return q;
  }
  EndLine(s);
  return q + 1;
}

template <class Kernel>
void FusedPass<Kernel>::EndLine(PassState& s) {
  s.in_line = false;
  char* base = s.base;
  std::ptrdiff_t last = s.last;
  if (last - s.content == 1) {
    // A one-byte line gets no comma; a lone ";" writes nothing.
    s.next = s.line;
    if (base[s.content] == ';') return;
    base[s.line] = base[s.content];
    last = s.line + 1;
  } else if (base[last - 1] == ';') {
    // A final ";" is dropped, after the comma test has measured the line.
    --last;
  }
  base[last] = '\r';
  base[last + 1] = '\n';
  s.next = last + 2;
  s.wrote = true;
}

template <class Kernel>
void FusedPass<Kernel>::Finish() {
  PassState s = state_;
  Lease(s, 0);
  if (s.in_line) EndLine(s);
  out_.Commit(static_cast<std::size_t>(s.next), static_cast<std::size_t>(s.next));
  state_ = s;
}

}  // namespace fused

template <class Kernel>
void WriteFusedLines(LineReader& in, LineWriter& out, Index written) {
  fused::FusedPass<Kernel> pass(out, written);
  for (std::string_view window = in.Window(); !window.empty(); window = in.Window()) {
    pass.Take(window);
    in.Consume(window.size());
  }
  pass.Finish();
}

}  // namespace quorjet

#endif  // QUORJET_DATA_FUSED_LINES_H_
