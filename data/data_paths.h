// Each version of the data block's line loop by name, for the tests, the fuzz
// targets, the benchmark and the web build's comparison of the versions,
// which hold every version against the plain one or time it. The program's
// own entries (data/data.h, batch/batch.h) take the fastest, chosen once.
#ifndef QUORJET_DATA_DATA_PATHS_H_
#define QUORJET_DATA_DATA_PATHS_H_

#include "data/data.h"
#include "header/conversion_state.h"
#include "platform/platform.h"
#include "text/reader.h"
#include "text/writer.h"

namespace quorjet {

// The versions of the data block's line loop: the plain one, which states
// the rules, and the fused pass on each of its kernels: eight bytes at a
// time in a word (every processor) or a vector instruction set. Every
// version writes the same bytes.
enum class DataPath { kPlain, kSwar, kSse2, kAvx2, kNeon, kSimd128 };

// Every version, the plain one first.
inline constexpr DataPath kDataPaths[] = {DataPath::kPlain, DataPath::kSwar, DataPath::kSse2,
                                          DataPath::kAvx2,  DataPath::kNeon, DataPath::kSimd128};

// What a processor reports that the choice of a version depends on. Every
// x86-64 processor runs SSE2, every ARM64 one NEON, every engine that runs
// the web build SIMD128; AVX2 is the one set that some lack (taken
// together with BMI1, which every processor with AVX2 has).
struct Processor {
  bool avx2 = false;
};

// What the processor the program runs on reports.
Processor ThisProcessor();

// Whether this build can run `path` on `processor`.
bool CanRun(DataPath path, const Processor& processor);

inline bool CanRun(DataPath path) { return CanRun(path, ThisProcessor()); }

// The version's name in lower case: "plain", "swar", "sse2", ...
const char* DataPathName(DataPath path);

// The fastest version that this build runs on `processor`.
DataPath FastestDataPath(const Processor& processor);

// The one a run takes: the fastest on this processor, chosen once.
DataPath FastestDataPath();

// TranslateData (data/data.h) with the given version of the line loop, one
// that CanRun.
void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state, DataPath path);

// The whole run, as RunBatch (batch/batch.h), with the given version of the
// line loop, one that CanRun.
int RunBatch(Platform& platform, DataPath path);

}  // namespace quorjet

#endif  // QUORJET_DATA_DATA_PATHS_H_
