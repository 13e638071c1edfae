// The fused pass with NEON, 16 bytes a step; every ARM64 processor has it.
#include <arm_neon.h>

#include "data/fused_lines.h"
#include "data/kernels.h"

namespace quorjet {
namespace {

struct NeonKernel {
  static constexpr unsigned kWidth = 16;

  static unsigned Stops(const char* in, char* out) {
    uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(in));
    // Every space becomes a comma; the bytes past a stop are stored too, and
    // later output overwrites them.
    uint8x16_t spaces = vceqq_u8(bytes, vdupq_n_u8(' '));
    vst1q_u8(reinterpret_cast<std::uint8_t*>(out), veorq_u8(bytes, vandq_u8(spaces, vdupq_n_u8(' ' ^ ','))));
    // The stops: a line's CR, a NUL, after which spaces stay, and the
    // Ctrl-Z after the window.
    uint8x16_t stops = vorrq_u8(vorrq_u8(vceqq_u8(bytes, vdupq_n_u8('\r')), vceqzq_u8(bytes)),
                                vceqq_u8(bytes, vdupq_n_u8(26)));
    // NEON has no byte mask: shifting each 16-bit lane right by 4 and
    // narrowing it leaves four bits for each byte, in order, in 64 bits.
    std::uint64_t mask = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(stops), 4)), 0);
    return mask != 0 ? static_cast<unsigned>(__builtin_ctzll(mask)) / 4 : kWidth;
  }
};

}  // namespace

// Flattened, so that the kernel and the loop become one function.
__attribute__((flatten)) void WriteFusedLinesNeon(LineReader& in, LineWriter& out, Index written) {
  WriteFusedLines<NeonKernel>(in, out, written);
}

}  // namespace quorjet
