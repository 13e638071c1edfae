// Picks the fused pass's kernels on x86-64 from what the processor reports.
#include "data/lines.h"
#include "data/vector_kernels.h"

namespace quorjet {

CopyKernel KernelFor(DataPath path) {
  switch (path) {
    case DataPath::kSse2:
      return CopyUntilStopSse2;
    case DataPath::kAvx2:
      return __builtin_cpu_supports("avx2") ? CopyUntilStopAvx2 : nullptr;
    case DataPath::kPlain:
      break;
  }
  return nullptr;
}

}  // namespace quorjet
