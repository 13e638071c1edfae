// The data block's line loop, in its versions. A data line is stripped of
// its blanks (bytes below 33) at both ends; a line of more than one byte
// gets a comma in front when a line was written before it, then loses a
// final ";"; what is left, if anything, is written with its spaces changed
// to commas up to its first NUL byte, and CR LF.
#ifndef QUORJET_DATA_LINES_H_
#define QUORJET_DATA_LINES_H_

#include "data/data_paths.h"
#include "text/text.h"

namespace quorjet {

// A version of the loop: the data lines to the end of input, `written`
// lines having been written before them.
using LineLoop = void (*)(LineReader& in, LineWriter& out, Index written);

// Line by line, the rules as they stand: the reference that the other
// versions are checked against.
void WritePlainLines(LineReader& in, LineWriter& out, Index written);

// The loop of `path` where this build runs it on `processor`, else null.
LineLoop LineLoopFor(DataPath path, const Processor& processor);

inline LineLoop LineLoopFor(DataPath path) { return LineLoopFor(path, ThisProcessor()); }

}  // namespace quorjet

#endif  // QUORJET_DATA_LINES_H_
