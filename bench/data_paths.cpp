// The whole run of quorjet in the current folder, with the version of the
// data block's line loop named on the command line (plain, swar, sse2, ...),
// so that the benchmark can count each version's instructions.
#include <cstdio>
#include <cstring>

#include "data/data_paths.h"

int main(int argc, char** argv) {
  using quorjet::DataPath;
  for (DataPath path : quorjet::kDataPaths) {
    if (argc != 2 || std::strcmp(argv[1], quorjet::DataPathName(path)) != 0) continue;
    if (!quorjet::CanRun(path)) {
      std::fprintf(stderr, "this processor or build has no %s version\n", argv[1]);
      return 2;
    }
    return quorjet::RunBatch(quorjet::SystemPlatform(), path);
  }
  std::fprintf(stderr, "usage: data_paths plain|swar|sse2|avx2|neon|simd128\n");
  return 2;
}
