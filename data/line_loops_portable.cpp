// The data block's line loops on every other processor: the plain one and
// the fused pass eight bytes at a time.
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
    case DataPath::kSse2:
    case DataPath::kAvx2:
    case DataPath::kNeon:
    case DataPath::kSimd128:
      return nullptr;
  }
  return nullptr;
}

}  // namespace quorjet
