// The fused passes of the data block's line loop on x86-64, one for each
// instruction set (see LineLoop in data/lines.h).
#ifndef QUORJET_DATA_FUSED_X86_H_
#define QUORJET_DATA_FUSED_X86_H_

#include "text/reader.h"
#include "text/text.h"
#include "text/writer.h"

namespace quorjet {

// Every x86-64 processor has SSE2.
void WriteFusedLinesSse2(LineReader& in, LineWriter& out, Index written);
// Only where the processor reports AVX2.
void WriteFusedLinesAvx2(LineReader& in, LineWriter& out, Index written);

}  // namespace quorjet

#endif  // QUORJET_DATA_FUSED_X86_H_
