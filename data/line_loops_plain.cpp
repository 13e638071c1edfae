// Processors other than x86-64 have no vector version here: the data block
// takes the plain line loop.
#include "data/lines.h"

namespace quorjet {

LineLoop LineLoopFor(DataPath path) { return path == DataPath::kPlain ? WritePlainLines : nullptr; }

}  // namespace quorjet
