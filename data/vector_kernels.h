// The vector kernels of the data block's fused pass, built for x86-64 only
// (see CopyKernel in data/lines.h).
#ifndef QUORJET_DATA_VECTOR_KERNELS_H_
#define QUORJET_DATA_VECTOR_KERNELS_H_

namespace quorjet {

// 16 bytes a step; every x86-64 processor has SSE2.
const char* CopyUntilStopSse2(const char* in, char* out);
// 32 bytes a step; only where the processor reports AVX2.
const char* CopyUntilStopAvx2(const char* in, char* out);

}  // namespace quorjet

#endif  // QUORJET_DATA_VECTOR_KERNELS_H_
