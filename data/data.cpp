// The data block: blank-separated items become comma-separated array lines.
#include "data/data.h"

namespace quorjet {

void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state) {
  out.WriteLine("NVAR=" + Decimal(state.NVar) + ";");
  out.WriteLine("DATA=[");
  Index written = 0;

  // The first piece keeps a final ";" and is dropped when it has a single
  // character. Replacing blanks with commas keeps every length.
  std::string_view first = StripBlanks(CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength));
  if (first.size() >= 2) {
    ReplaceWithComma(out, first, ' ');
    out.WriteLine({});
    written = 1;
  }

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
  out.WriteLine("];");
}

}  // namespace quorjet
