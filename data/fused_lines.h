// The data block's line loop in one pass over the bytes: a vector kernel
// finds line ends, NUL and Ctrl-Z while it stores the bytes into the
// writer's buffer, blanks becoming commas on the way, and a line's ending
// blanks and final ";" are dropped by moving the end of the output back.
// The rules are those of plain_lines.cpp; each step says which one it
// carries out. A template on the kernel, instantiated once for each
// instruction set in the file that enables it (fused_sse2.cpp,
// fused_avx2.cpp), so that the kernel is inlined into the loop.
#ifndef QUORJET_DATA_FUSED_LINES_H_
#define QUORJET_DATA_FUSED_LINES_H_

#include <cstddef>

#include "data/lines.h"

namespace quorjet {
namespace fused {

constexpr char kCtrlZ = 26;

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

// Back from `end` over blanks, no further than `start`.
inline const char* StripEnd(const char* start, const char* end) {
  while (end > start && IsBlank(end[-1])) --end;
  return end;
}

// After a line's first NUL byte its spaces stay: the bytes as they stand, up
// to the line's CR or a Ctrl-Z.
inline const char* CopyRaw(const char* in, char* out) {
  while (*in != '\r' && *in != kCtrlZ) *out++ = *in++;
  return in;
}

// `Kernel` has kWidth, the bytes of one step, and Stops(in, out), which
// stores the kWidth bytes at `in` at `out`, each space as a comma, and
// returns the mask of the stops among them (bit i: in[i] is a CR, NUL or
// Ctrl-Z). It reads and stores up to kWidth - 1 bytes past a stop; the
// reader's padding of Ctrl-Z stops it at the end of the bytes.
template <class Kernel>
class FusedPass {
 public:
  static_assert(Kernel::kWidth <= LineReader::kPadding);

  FusedPass(LineWriter& out, Index written) : out_(out), written_(written) {}

  // Takes the next bytes of input, which the reader's padding follows.
  // False once a Ctrl-Z has ended the input.
  bool Take(std::string_view bytes);
  // At the end of input: ends the line in progress.
  void Finish();

 private:
  // Ends the line whose output begins at offset `line` of the buffer at
  // `base` (the place of its comma) with its first byte at `content` and
  // its last blank-stripped byte before `last`. Returns where the next
  // line's output goes.
  char* EndLine(char* base, std::ptrdiff_t line, std::ptrdiff_t content, std::ptrdiff_t last);

  // The bytes from `in` on at `out`, each space as a comma, up to the first
  // stop; returns where that lies.
  static const char* CopyUntilStop(const char* in, char* out) {
    for (;; in += Kernel::kWidth, out += Kernel::kWidth) {
      if (unsigned stops = Kernel::Stops(in, out)) return in + __builtin_ctz(stops);
    }
  }

  LineWriter& out_;
  Index written_;
  // The line in progress, which may go on in the next bytes; its places
  // are offsets into the writer's buffer, which may move between bytes.
  bool in_line_ = false;
  // No NUL byte in the line so far.
  bool replacing_ = true;
  std::ptrdiff_t line_ = 0;
  std::ptrdiff_t content_ = 0;
  // Just past the line's last non-blank byte so far.
  std::ptrdiff_t last_ = 0;
};

template <class Kernel>
bool FusedPass<Kernel>::Take(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // No byte gives more than two of output: the line "ab" and its CR become
  // ",ab" CR LF.
  char* const base = out_.Room(2 * bytes.size() + Kernel::kWidth + 2);
  char* const mark = base + out_.block_size();
  char* o = base + out_.held();
  // Within a line, the input byte at `start` + i goes to `dest` + i.
  const char* start = p;
  char* dest = o;
  for (;;) {
    if (!in_line_) {
      // Leading blanks are stripped; the CRs and LFs among them end or
      // begin empty lines, which write nothing.
      while (IsBlank(*p) && *p != kCtrlZ) ++p;
      if (*p == kCtrlZ && p == end) break;
      if (*p == kCtrlZ) {
        out_.Hold(o, o);
        return false;
      }
      // The comma goes in front when a line was written before, and is
      // taken back if the line has only one byte.
      std::ptrdiff_t lead = written_ > 0 ? 1 : 0;
      *o = ',';
      line_ = o - base;
      content_ = line_ + lead;
      last_ = content_ + 1;
      start = p;
      dest = o + lead;
      in_line_ = true;
      replacing_ = true;
    }
    const char* q = replacing_ ? CopyUntilStop(p, dest + (p - start)) : CopyRaw(p, dest + (p - start));
    if (*q == '\0' && replacing_) {
      replacing_ = false;
      p = q;
      continue;
    }
    // The line's ending blanks are stripped by taking back their output.
    const char* stripped = StripEnd(start, q);
    if (stripped > start) last_ = (dest - base) + (stripped - start);
    if (q == end) {
      o = dest + (q - start);
      break;
    }
    // A CR, or a Ctrl-Z that ends the input and this line with it.
    o = EndLine(base, line_, content_, last_);
    in_line_ = false;
    if (*q == kCtrlZ) {
      out_.Hold(o, o);
      return false;
    }
    p = q + 1;
    // Between lines every byte is final: whole blocks go out here, so that
    // what moves to the buffer's start is less than a line.
    if (o >= mark) o -= out_.Hold(o, o);
  }
  // Of a line in progress, its comma is final once it has two bytes, and
  // its bytes are up to its last non-blank one, which may be a final ";".
  const char* final = o;
  if (in_line_) final = base + (last_ - content_ >= 2 ? last_ - 1 : line_);
  std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(out_.Hold(o, final));
  line_ -= moved;
  content_ -= moved;
  last_ -= moved;
  return true;
}

template <class Kernel>
char* FusedPass<Kernel>::EndLine(char* base, std::ptrdiff_t line, std::ptrdiff_t content, std::ptrdiff_t last) {
  if (last - content == 1) {
    // A one-byte line gets no comma; a lone ";" writes nothing.
    if (base[content] == ';') return base + line;
    base[line] = base[content];
    last = line + 1;
  } else if (base[last - 1] == ';') {
    --last;
  }
  base[last] = '\r';
  base[last + 1] = '\n';
  ++written_;
  return base + last + 2;
}

template <class Kernel>
void FusedPass<Kernel>::Finish() {
  char* base = out_.Room(2);
  char* o = base + out_.held();
  if (in_line_) o = EndLine(base, line_, content_, last_);
  out_.Hold(o, o);
}

}  // namespace fused

template <class Kernel>
void WriteFusedLines(LineReader& in, LineWriter& out, Index written) {
  fused::FusedPass<Kernel> pass(out, written);
  for (std::string_view bytes = in.ReadRaw(); !bytes.empty(); bytes = in.ReadRaw()) {
    if (!pass.Take(bytes)) return;
  }
  pass.Finish();
}

}  // namespace quorjet

#endif  // QUORJET_DATA_FUSED_LINES_H_
