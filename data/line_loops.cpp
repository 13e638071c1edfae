// Gives the data block's line loops that this build has and a processor
// runs: the plain one and the word at a time everywhere, the vector sets of
// the processor the build is for, AVX2 only where the processor reports it.
#include "data/kernels.h"
#include "data/lines.h"

namespace quorjet {

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
// The AVX2 pass also counts bits with BMI1, which every processor with AVX2
// has; a virtual one may still report the one without the other.
Processor ThisProcessor() {
  return {.avx2 = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0};
}
#else
// Nothing here that the processor may lack.
Processor ThisProcessor() { return {}; }
#endif

LineLoop LineLoopFor(DataPath path, [[maybe_unused]] const Processor& processor) {
  switch (path) {
    case DataPath::kPlain:
      return WritePlainLines;
    case DataPath::kSwar:
      return WriteFusedLinesSwar;
#if defined(__EMSCRIPTEN__)
    case DataPath::kSimd128:
      return WriteFusedLinesSimd128;
#elif defined(__x86_64__)
    case DataPath::kSse2:
      return WriteFusedLinesSse2;
    case DataPath::kAvx2:
      return processor.avx2 ? WriteFusedLinesAvx2 : nullptr;
#elif defined(__aarch64__)
    case DataPath::kNeon:
      return WriteFusedLinesNeon;
#endif
    default:
      return nullptr;
  }
}

}  // namespace quorjet
