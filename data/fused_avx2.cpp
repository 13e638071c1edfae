// The fused pass with AVX2, 32 bytes a step. Compiled for every x86-64
// processor, with AVX2 (and BMI1, which comes with it) enabled for these
// functions alone, and run only where the processor reports both.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "data/fused_lines.h"
#include "data/kernels.h"

namespace quorjet {
namespace {

struct Avx2Kernel {
  static constexpr unsigned kWidth = 32;

  // Stores the step's bytes, each space as a comma; the bytes past a stop
  // are stored too, and later output overwrites them. Returns the bytes as
  // they were read.
  __attribute__((target("avx2"))) static __m256i Store(const char* in, char* out) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i spaces = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' '));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(bytes, _mm256_set1_epi8(','), spaces));
    return bytes;
  }

  // The plain bytes, those from 27 to 127, by one signed comparison: no
  // stop (CR, NUL, Ctrl-Z) is among them, and a data line holds little
  // else.
  __attribute__((target("avx2"))) static __m256i Plain(__m256i bytes) {
    return _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(26));
  }

  // Most steps of a data line hold no byte but plain ones, which one
  // comparison and one test tell: false for those. Otherwise true, with
  // the mask of the plain bytes in `plain_bytes`.
  __attribute__((target("avx2"))) static bool MaybeStops(const char* in, char* out, std::uint32_t* plain_bytes) {
    __m256i plain = Plain(Store(in, out));
    if (_mm256_testc_si256(plain, _mm256_set1_epi8(-1))) return false;
    *plain_bytes = static_cast<std::uint32_t>(_mm256_movemask_epi8(plain));
    return true;
  }

  // The index of the first byte that is not plain, of a step that has one.
  __attribute__((target("avx2,bmi"))) static std::size_t FirstMaybeStop(std::uint32_t plain_bytes) {
    return _tzcnt_u64(~plain_bytes);
  }

  __attribute__((target("avx2"))) static unsigned Stops(const char* in, char* out) {
    __m256i bytes = Store(in, out);
    if (_mm256_testc_si256(Plain(bytes), _mm256_set1_epi8(-1))) return kWidth;
    // The stops exactly, by one table look-up on the low half of each
    // byte: the stop with that low half (0x0D, 0x00, 0x1A), else 0x80,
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
__attribute__((target("avx2,bmi"), flatten)) void WriteFusedLinesAvx2(LineReader& in, LineWriter& out, Index written) {
  WriteFusedLines<Avx2Kernel>(in, out, written);
}

}  // namespace quorjet
