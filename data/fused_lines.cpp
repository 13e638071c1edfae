// The data block's line loop in one pass over the bytes, built on a vector
// kernel. The rules are those of plain_lines.cpp; each step says which one
// it carries out.
#include <cstddef>

#include "data/lines.h"

namespace quorjet {
namespace {

constexpr char kCtrlZ = 26;

bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

// Back from `end` over blanks, no further than `start`.
const char* StripEnd(const char* start, const char* end) {
  while (end > start && IsBlank(end[-1])) --end;
  return end;
}

// After a line's first NUL byte its spaces stay: the bytes as they stand, up
// to the line's CR or a Ctrl-Z.
const char* CopyRaw(const char* in, char* out) {
  while (*in != '\r' && *in != kCtrlZ) *out++ = *in++;
  return in;
}

class FusedPass {
 public:
  FusedPass(LineWriter& out, Index written, CopyKernel copy) : out_(out), written_(written), copy_(copy) {}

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

  LineWriter& out_;
  Index written_;
  CopyKernel copy_;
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

bool FusedPass::Take(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // No byte gives more than two of output: the line "ab" and its CR become
  // ",ab" CR LF.
  char* const base = out_.Room(2 * bytes.size() + kKernelOvershoot + 2);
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
    const char* q = replacing_ ? copy_(p, dest + (p - start)) : CopyRaw(p, dest + (p - start));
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

char* FusedPass::EndLine(char* base, std::ptrdiff_t line, std::ptrdiff_t content, std::ptrdiff_t last) {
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

void FusedPass::Finish() {
  char* base = out_.Room(2);
  char* o = base + out_.held();
  if (in_line_) o = EndLine(base, line_, content_, last_);
  out_.Hold(o, o);
}

}  // namespace

void WriteFusedLines(LineReader& in, LineWriter& out, Index written, CopyKernel copy) {
  FusedPass pass(out, written, copy);
  for (std::string_view bytes = in.ReadRaw(); !bytes.empty(); bytes = in.ReadRaw()) {
    if (!pass.Take(bytes)) return;
  }
  pass.Finish();
}

}  // namespace quorjet
