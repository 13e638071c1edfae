// The data block's line loop, in its versions. A data line is stripped of
// its blanks (bytes below 33) at both ends; a line of more than one byte
// gets a comma in front when a line was written before it, then loses a
// final ";"; what is left, if anything, is written with its spaces changed
// to commas up to its first NUL byte, and CR LF.
#ifndef QUORJET_DATA_LINES_H_
#define QUORJET_DATA_LINES_H_

#include "data/data.h"
#include "text/text.h"

namespace quorjet {

// Stores the bytes from `in` on at `out`, each space as a comma, up to the
// first CR, NUL or Ctrl-Z, and returns where that byte lies. It may store
// up to kKernelOvershoot bytes past that byte's place at `out`, and read as
// far past it in `in`.
using CopyKernel = const char* (*)(const char* in, char* out);
constexpr std::size_t kKernelOvershoot = 64;

// The kernel of `path` where this build and processor run it, else null
// (always for DataPath::kPlain).
CopyKernel KernelFor(DataPath path);

// The data lines to the end of input, `written` lines having been written
// before them: line by line, the rules as they stand. The reference that
// the other versions are checked against.
void WritePlainLines(LineReader& in, LineWriter& out, Index written);

// The same in one pass over the bytes: `copy` finds line ends, NUL and
// Ctrl-Z while it stores the bytes into the writer's buffer, blanks become
// commas on the way, and the line's ending blanks and final ";" are dropped
// by moving the end of the output back.
void WriteFusedLines(LineReader& in, LineWriter& out, Index written, CopyKernel copy);

}  // namespace quorjet

#endif  // QUORJET_DATA_LINES_H_
