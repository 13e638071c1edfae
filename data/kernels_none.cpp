// Processors other than x86-64 have no vector kernel here: the data block
// takes the plain line loop.
#include "data/lines.h"

namespace quorjet {

CopyKernel KernelFor(DataPath) { return nullptr; }

}  // namespace quorjet
