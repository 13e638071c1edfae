// Picks the data block's line loop on x86-64 from what the processor
// reports.
#include "data/kernels.h"
#include "data/lines.h"

namespace quorjet {

Processor ThisProcessor() { return {.avx2 = __builtin_cpu_supports("avx2") != 0}; }

LineLoop LineLoopFor(DataPath path, const Processor& processor) {
  switch (path) {
    case DataPath::kPlain:
      return WritePlainLines;
    case DataPath::kSwar:
      return WriteFusedLinesSwar;
    case DataPath::kSse2:
      return WriteFusedLinesSse2;
    case DataPath::kAvx2:
      return processor.avx2 ? WriteFusedLinesAvx2 : nullptr;
    case DataPath::kNeon:
    case DataPath::kSimd128:
      return nullptr;
  }
  return nullptr;
}

}  // namespace quorjet
