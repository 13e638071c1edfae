// The data block's line loops on ARM64, where every processor has NEON.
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
    case DataPath::kNeon:
      return WriteFusedLinesNeon;
    case DataPath::kSse2:
    case DataPath::kAvx2:
    case DataPath::kSimd128:
      return nullptr;
  }
  return nullptr;
}

}  // namespace quorjet
