// The data block's line loops in the web build, which is made with
// WebAssembly's 128-bit vectors.
#include "data/kernels.h"
#include "data/lines.h"

namespace quorjet {

// Nothing here that the processor may lack.
Processor ThisProcessor() { return {}; }

LineLoop LineLoopFor(DataPath path, const Processor&) {
  switch (path) {
    case DataPath::kPlain:
      return WritePlainLines;
    case DataPath::kSwar:
      return WriteFusedLinesSwar;
    case DataPath::kSimd128:
      return WriteFusedLinesSimd128;
    case DataPath::kSse2:
    case DataPath::kAvx2:
    case DataPath::kNeon:
      return nullptr;
  }
  return nullptr;
}

}  // namespace quorjet
