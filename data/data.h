// Data translation: the NVAR statement and the DATA array that close every
// script.
#ifndef QUORJET_DATA_DATA_H_
#define QUORJET_DATA_DATA_H_

#include "header/conversion_state.h"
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
// the web build SIMD128; AVX2 is the one set that some lack.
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

// Writes NVAR and the DATA array: the rest of the line the header loop ended
// on, then every further line of the table file to its end, with the given
// version of the line loop (one that CanRun). Read and write failures throw
// IoError.
void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state, DataPath path);

inline void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state) {
  TranslateData(in, out, state, FastestDataPath());
}

}  // namespace quorjet

#endif  // QUORJET_DATA_DATA_H_
