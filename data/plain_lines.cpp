// The data block's line loop as the rules state it, one line at a time.
#include "data/lines.h"

namespace quorjet {

void WritePlainLines(LineReader& in, LineWriter& out, Index written) {
  while (!in.AtEndOfInput()) {
    std::string_view line = StripBlanks(in.ReadLine());
    // The comma test measures the line before its ";" is dropped.
    bool comma = written > 0 && line.size() > 1;
    if (!line.empty() && line.back() == ';') line.remove_suffix(1);
    if (line.empty()) continue;
    if (comma) out.WriteText(",");
    ReplaceWithComma(out, line, ' ');
    out.WriteLine({});
    ++written;
  }
}

}  // namespace quorjet
