// Fuzz target: every version of the data block's line loop that this
// processor runs against the plain one, byte for byte, on the same table
// and the same buffer sizes, with long lines gathered and viewed,
// and the writer's blocks: every write but the one at Close is a whole
// number of blocks.
//
// Input layout: byte 0 picks the reader's buffer size (1 to 256), byte 1
// the size of each read (1 to 256), the low bits of byte 2 the writer's
// block size (1 to 64); with its high bit set the table starts with "DATA="
// so that every further byte is data. The rest is the table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/data_paths.h"
#include "header/header.h"
#include "platform/platform_memory.h"

namespace quorjet {
namespace {

constexpr std::size_t kControlBytes = 3;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

struct Sizes {
  std::size_t reader, read, block;
};

std::string Convert(const std::string& table, Sizes sizes, bool mappable, DataPath path) {
  MemoryFile input(table, sizes.read);
  input.set_mappable(mappable);
  MemoryFile output;
  LineReader in(input, sizes.reader);
  LineWriter out(output, sizes.block);
  ConversionState state;
  TranslateHeader(in, out, state);
  TranslateData(in, out, state, path);
  out.Close();
  const auto& writes = output.write_sizes();
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) Check(writes[i] % sizes.block == 0, "writes of whole blocks");
  return output.written();
}

}  // namespace
}  // namespace quorjet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorjet;
  if (size < kControlBytes) return 0;
  Sizes sizes{1u + data[0], 1u + data[1], 1u + (data[2] & 63u)};
  std::string table = (data[2] & 128u) != 0 ? "DATA=" : "";
  table.append(reinterpret_cast<const char*>(data) + kControlBytes, size - kControlBytes);

  std::string plain = Convert(table, sizes, false, DataPath::kPlain);
  for (DataPath path : kDataPaths) {
    if (!CanRun(path)) continue;
    for (bool mappable : {false, true}) {
      if (Convert(table, sizes, mappable, path) == plain) continue;
      std::fprintf(stderr, "%s kernel%s: ", DataPathName(path), mappable ? ", table mapped" : "");
      Check(false, "the fused pass writes what the plain loop writes");
    }
  }
  return 0;
}
