# Cross-compiling to WebAssembly with the emscripten found on PATH: the
# toolchain file that emscripten ships, found beside its compiler.
find_program(QUORJET_EMCC emcc REQUIRED)
file(REAL_PATH ${QUORJET_EMCC} emcc_path)
get_filename_component(emscripten_root ${emcc_path} DIRECTORY)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
