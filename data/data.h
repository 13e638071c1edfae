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

// Whether this build and this processor can run `path`.
bool CanRun(DataPath path);

// The version's name in lower case: "plain", "swar", "sse2", ...
const char* DataPathName(DataPath path);

// The fastest version this processor runs, chosen once per run.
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
