// The fused pass with WebAssembly's 128-bit vectors, 16 bytes a step: the
// web build's, for every browser with SIMD.
#include <wasm_simd128.h>

#include "data/fused_lines.h"
#include "data/kernels.h"

namespace quorjet {
namespace {

struct Simd128Kernel {
  static constexpr unsigned kWidth = 16;

  static unsigned Stops(const char* in, char* out) {
    v128_t bytes = wasm_v128_load(in);
    // Every space becomes a comma; the bytes past a stop are stored too, and
    // later output overwrites them.
    v128_t spaces = wasm_i8x16_eq(bytes, wasm_i8x16_splat(' '));
    wasm_v128_store(out, wasm_v128_xor(bytes, wasm_v128_and(spaces, wasm_i8x16_splat(' ' ^ ','))));
    // The stops: a line's CR, a NUL, after which spaces stay, and the
    // Ctrl-Z after the window.
    v128_t stops = wasm_v128_or(wasm_v128_or(wasm_i8x16_eq(bytes, wasm_i8x16_splat('\r')),
                                             wasm_i8x16_eq(bytes, wasm_i8x16_splat(0))),
                                wasm_i8x16_eq(bytes, wasm_i8x16_splat(26)));
    unsigned mask = static_cast<unsigned>(wasm_i8x16_bitmask(stops));
    return mask != 0 ? static_cast<unsigned>(__builtin_ctz(mask)) : kWidth;
  }
};

}  // namespace

// Flattened, so that the kernel and the loop become one function.
__attribute__((flatten)) void WriteFusedLinesSimd128(LineReader& in, LineWriter& out, Index written) {
  WriteFusedLines<Simd128Kernel>(in, out, written);
}

}  // namespace quorjet
