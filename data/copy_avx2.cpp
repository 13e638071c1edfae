// The fused pass's kernel with AVX2, 32 bytes a step. Compiled for every
// x86-64 processor, with AVX2 enabled for this function alone, and called
// only where the processor reports AVX2.
#include <immintrin.h>

#include "data/vector_kernels.h"

namespace quorjet {

__attribute__((target("avx2"))) const char* CopyUntilStopAvx2(const char* in, char* out) {
  const __m256i space = _mm256_set1_epi8(' ');
  const __m256i space_to_comma = _mm256_set1_epi8(' ' ^ ',');
  // The stops, CR, NUL and Ctrl-Z, by one table look-up on the low half of
  // each byte: the stop with that low half (0x0D, 0x00, 0x1A), else 0x80,
  // which no byte below 0x80 equals; bytes from 0x80 look up 0 and equal
  // nothing.
  const __m256i stop_of = _mm256_setr_epi8(0, -128, -128, -128, -128, -128, -128, -128, -128, -128, 26, -128, -128,
                                           13, -128, -128, 0, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                           26, -128, -128, 13, -128, -128);
  for (;; in += 32, out += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i spaces = _mm256_cmpeq_epi8(bytes, space);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_xor_si256(bytes, _mm256_and_si256(spaces, space_to_comma)));
    __m256i stops = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(stop_of, bytes), bytes);
    if (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(stops))) return in + __builtin_ctz(mask);
  }
}

}  // namespace quorjet
