// The fused passes of the data block's line loop, one for each kernel (see
// LineLoop in data/lines.h). Each is built only where its processor is the
// build's target, and LineLoopFor gives it only where the processor runs it.
#ifndef QUORJET_DATA_KERNELS_H_
#define QUORJET_DATA_KERNELS_H_

#include "text/reader.h"
#include "text/text.h"
#include "text/writer.h"

namespace quorjet {

// Eight bytes at a time in a 64-bit word: every processor.
void WriteFusedLinesSwar(LineReader& in, LineWriter& out, Index written);
// x86-64: every such processor has SSE2; AVX2 only where it reports it.
void WriteFusedLinesSse2(LineReader& in, LineWriter& out, Index written);
void WriteFusedLinesAvx2(LineReader& in, LineWriter& out, Index written);
// ARM64: every such processor has NEON.
void WriteFusedLinesNeon(LineReader& in, LineWriter& out, Index written);
// WebAssembly with its 128-bit vectors.
void WriteFusedLinesSimd128(LineReader& in, LineWriter& out, Index written);

}  // namespace quorjet

#endif  // QUORJET_DATA_KERNELS_H_
