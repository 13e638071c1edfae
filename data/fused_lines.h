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

#include <cstddef>

#include "data/lines.h"

namespace quorjet {
namespace fused {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

// Back from `end` over blanks, no further than `start`.
inline const char* StripEnd(const char* start, const char* end) {
  while (end > start && IsBlank(end[-1])) --end;
  return end;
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
// a stop; the Ctrl-Z padding after the reader's window stops it there.
template <class Kernel>
class FusedPass {
 public:
  static_assert(Kernel::kWidth <= LineReader::kPadding);

  FusedPass(LineWriter& out, Index written) : out_(out), written_(written) {}

  // Takes one window of input.
  void Take(std::string_view window);
  // At the end of input: ends the line in progress and commits everything.
  void Finish();

 private:
  // Leases room for the output of `bytes` input bytes.
  void Lease(std::size_t bytes);
  // Leading blanks are stripped: skips them, CRs and LFs among them, which
  // end or begin empty lines that write nothing. Begins a line at the first
  // other byte, if there is one before `end`.
  const char* StartLine(const char* p, const char* end);
  // Copies the line on from `p` up to its CR, a NUL or the window's `end`.
  const char* ScanLine(const char* p, const char* end);
  // Ends the line in progress at its CR.
  void EndLine();

  // The bytes from `in` on at `out`, each space as a comma, up to the first
  // stop; returns where that lies.
  static const char* CopyUntilStop(const char* in, char* out) {
    for (;; in += Kernel::kWidth, out += Kernel::kWidth) {
      std::size_t stop = Kernel::Stops(in, out);
      if (stop < Kernel::kWidth) return in + stop;
    }
  }

  LineWriter& out_;
  Index written_;
  // The room leased, which the offsets below are relative to: each lease
  // begins with what the last commit left open.
  char* base_ = nullptr;
  // Where the next byte of output goes.
  std::ptrdiff_t next_ = 0;
  // The line in progress, which may go on in the next window.
  bool in_line_ = false;
  // No NUL byte in the line so far.
  bool replacing_ = true;
  // The place of its comma, of its first byte and just past its last
  // non-blank byte so far.
  std::ptrdiff_t line_ = 0;
  std::ptrdiff_t content_ = 0;
  std::ptrdiff_t last_ = 0;
};

template <class Kernel>
void FusedPass<Kernel>::Lease(std::size_t bytes) {
  // No byte gives more than two of output: the line "ab" and its CR become
  // ",ab" CR LF; a step stores up to kWidth bytes.
  base_ = out_.LeaseRoom(2 * bytes + Kernel::kWidth + 2).data;
}

template <class Kernel>
void FusedPass<Kernel>::Take(std::string_view window) {
  const char* p = window.data();
  const char* const end = p + window.size();
  Lease(window.size());
  while (p != end) {
    p = in_line_ ? ScanLine(p, end) : StartLine(p, end);
    // Between lines every byte is final: whole blocks go out here, so that
    // what the writer holds stays below a block and a window's output.
    if (!in_line_ && static_cast<std::size_t>(next_) >= out_.block_size()) {
      out_.Commit(static_cast<std::size_t>(next_), static_cast<std::size_t>(next_));
      next_ = 0;
      Lease(static_cast<std::size_t>(end - p));
    }
  }
  // Of a line in progress, its comma is final once it has two bytes, and
  // its bytes are up to its last non-blank one, which may be a final ";".
  std::ptrdiff_t final = next_;
  if (in_line_) final = last_ - content_ >= 2 ? last_ - 1 : line_;
  out_.Commit(static_cast<std::size_t>(next_), static_cast<std::size_t>(final));
  // The open bytes begin the next lease.
  next_ -= final;
  line_ -= final;
  content_ -= final;
  last_ -= final;
}

template <class Kernel>
const char* FusedPass<Kernel>::StartLine(const char* p, const char* end) {
  while (p != end && IsBlank(*p)) ++p;
  if (p == end) return p;
  // The comma goes in front when a line was written before, and is taken
  // back if the line has only one byte.
  base_[next_] = ',';
  line_ = next_;
  content_ = next_ + (written_ > 0 ? 1 : 0);
  last_ = content_ + 1;
  next_ = content_;
  in_line_ = true;
  replacing_ = true;
  return p;
}

template <class Kernel>
const char* FusedPass<Kernel>::ScanLine(const char* p, const char* end) {
  char* dest = base_ + next_;
  const char* q = replacing_ ? CopyUntilStop(p, dest) : CopyRaw(p, dest);
  // The line's ending blanks are stripped by taking back their output.
  const char* stripped = StripEnd(p, q);
  if (stripped > p) last_ = next_ + (stripped - p);
  next_ += q - p;
  if (q == end) return q;
  if (*q == '\0') {
    // From the first NUL on, spaces stay as they are.
    replacing_ = false;
    return q;
  }
  EndLine();
  return q + 1;
}

template <class Kernel>
void FusedPass<Kernel>::EndLine() {
  in_line_ = false;
  std::ptrdiff_t last = last_;
  if (last - content_ == 1) {
    // A one-byte line gets no comma; a lone ";" writes nothing.
    next_ = line_;
    if (base_[content_] == ';') return;
    base_[line_] = base_[content_];
    last = line_ + 1;
  } else if (base_[last - 1] == ';') {
    // A final ";" is dropped, after the comma test has measured the line.
    --last;
  }
  base_[last] = '\r';
  base_[last + 1] = '\n';
  next_ = last + 2;
  ++written_;
}

template <class Kernel>
void FusedPass<Kernel>::Finish() {
  Lease(0);
  if (in_line_) EndLine();
  out_.Commit(static_cast<std::size_t>(next_), static_cast<std::size_t>(next_));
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
