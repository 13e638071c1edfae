// The whole run of quorjet in the current folder, with the version of the
// data block's line loop named on the command line (plain, sse2 or avx2),
// so that the benchmark can count each version's instructions.
#include <cstdio>
#include <cstring>

#include "batch/batch.h"

int main(int argc, char** argv) {
  using quorjet::DataPath;
  struct {
    const char* name;
    DataPath path;
  } const paths[] = {{"plain", DataPath::kPlain}, {"sse2", DataPath::kSse2}, {"avx2", DataPath::kAvx2}};
  for (const auto& named : paths) {
    if (argc != 2 || std::strcmp(argv[1], named.name) != 0) continue;
    if (!quorjet::CanRun(named.path)) {
      std::fprintf(stderr, "this processor or build has no %s version\n", named.name);
      return 2;
    }
    return quorjet::RunBatch(quorjet::SystemPlatform(), named.path);
  }
  std::fprintf(stderr, "usage: data_paths plain|sse2|avx2\n");
  return 2;
}
