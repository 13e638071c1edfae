// The fused pass's kernel with SSE2, 16 bytes a step.
#include <emmintrin.h>

#include "data/vector_kernels.h"

namespace quorjet {

const char* CopyUntilStopSse2(const char* in, char* out) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i space_to_comma = _mm_set1_epi8(' ' ^ ',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i ctrl_z = _mm_set1_epi8(26);
  const __m128i nul = _mm_setzero_si128();
  for (;; in += 16, out += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Every space becomes a comma; the bytes past a stop are stored too, and
    // later output overwrites them.
    __m128i spaces = _mm_cmpeq_epi8(bytes, space);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(bytes, _mm_and_si128(spaces, space_to_comma)));
    // The stops: a line's CR, a NUL, after which spaces stay, and a Ctrl-Z,
    // the end of input or of the reader's bytes.
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, nul)),
                                 _mm_cmpeq_epi8(bytes, ctrl_z));
    if (int mask = _mm_movemask_epi8(stops)) return in + __builtin_ctz(static_cast<unsigned>(mask));
  }
}

}  // namespace quorjet
