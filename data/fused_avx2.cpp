// The fused pass with AVX2, 32 bytes a step. Compiled for every x86-64
// processor, with AVX2 enabled for these functions alone, and run only
// where the processor reports AVX2.
#include <immintrin.h>

#include "data/fused_lines.h"
#include "data/kernels.h"

namespace quorjet {
namespace {

struct Avx2Kernel {
  static constexpr unsigned kWidth = 32;

  __attribute__((target("avx2"))) static unsigned Stops(const char* in, char* out) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    // Every space becomes a comma; the bytes past a stop are stored too, and
    // later output overwrites them.
    __m256i spaces = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' '));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_xor_si256(bytes, _mm256_and_si256(spaces, _mm256_set1_epi8(' ' ^ ','))));
    // The stops, CR, NUL and Ctrl-Z, by one table look-up on the low half of
    // each byte: the stop with that low half (0x0D, 0x00, 0x1A), else 0x80,
    // which no byte below 0x80 equals; bytes from 0x80 look up 0 and equal
    // nothing.
    const __m256i stop_of = _mm256_setr_epi8(0, -128, -128, -128, -128, -128, -128, -128, -128, -128, 26, -128, -128,
                                             13, -128, -128, 0, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                             26, -128, -128, 13, -128, -128);
    __m256i stops = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(stop_of, bytes), bytes);
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(stops));
    return mask != 0 ? static_cast<unsigned>(__builtin_ctz(mask)) : kWidth;
  }
};

}  // namespace

// Flattened, so that the kernel and the loop become one function.
__attribute__((target("avx2"), flatten)) void WriteFusedLinesAvx2(LineReader& in, LineWriter& out, Index written) {
  WriteFusedLines<Avx2Kernel>(in, out, written);
}

}  // namespace quorjet
