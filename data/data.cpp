// The data block: blank-separated items become comma-separated array lines.
#include "data/data.h"

namespace quorjet {

void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state) {
  out.WriteLine("NVAR=" + Decimal(state.NVar) + ";");
  out.WriteLine("DATA=[");
  Index written = 0;

  // Reused for every line, so that long data blocks allocate nothing.
  std::string line(StripBlanks(CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength)));
  ReplaceWithComma(line, ' ');
  // The first piece keeps a final ";" and is dropped when it has a single
  // character.
  if (line.size() >= 2) {
    out.WriteLine(line);
    written = 1;
  }

  while (!in.AtEndOfInput()) {
    line.assign(StripBlanks(in.ReadLine()));
    ReplaceWithComma(line, ' ');
    // The comma test measures the line before its ";" is dropped.
    bool comma = written > 0 && line.size() > 1;
    if (!line.empty() && line.back() == ';') line.pop_back();
    if (line.empty()) continue;
    if (comma) out.WriteText(",");
    out.WriteLine(line);
    ++written;
  }
  out.WriteLine("];");
}

}  // namespace quorjet
