// The fused pass with SSE2, 16 bytes a step; every x86-64 processor has it.
#include <emmintrin.h>

#include "data/fused_lines.h"
#include "data/kernels.h"

namespace quorjet {
namespace {

struct Sse2Kernel {
  static constexpr unsigned kWidth = 16;

  static unsigned Stops(const char* in, char* out) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Every space becomes a comma; the bytes past a stop are stored too, and
    // later output overwrites them.
    __m128i spaces = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_xor_si128(bytes, _mm_and_si128(spaces, _mm_set1_epi8(' ' ^ ','))));
    // The stops: a line's CR, a NUL, after which spaces stay, and the
    // Ctrl-Z after the window.
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                              _mm_cmpeq_epi8(bytes, _mm_setzero_si128())),
                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8(26)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    return mask != 0 ? static_cast<unsigned>(__builtin_ctz(mask)) : kWidth;
  }
};

}  // namespace

// Flattened, so that the kernel and the loop become one function.
__attribute__((flatten)) void WriteFusedLinesSse2(LineReader& in, LineWriter& out, Index written) {
  WriteFusedLines<Sse2Kernel>(in, out, written);
}

}  // namespace quorjet
