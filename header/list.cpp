// Code and value lists: the items carried over as they stand, in brackets.
#include "header/header.h"

namespace quorjet {
namespace {

// A list may go on far longer than the rest of the header.
constexpr Index kListLineLimit = 10000;

// Writes a list line; the ";" that closes the list becomes "];". Returns
// whether the line closed the list.
bool WriteListLine(LineWriter& out, std::string_view line) {
  if (line.empty() || line.back() != ';') {
    out.WriteLine(line);
    return false;
  }
  out.WriteText(CopyRange(line, 1, Length(line) - 1));
  out.WriteLine("];");
  return true;
}

}  // namespace

void WriteList(LineReader& in, LineWriter& out, ConversionState& state) {
  Index k = FindVariable(state, state.Argument);
  if (k == -1) return;
  out.WriteText("VAR[" + Decimal(k) + "]." + state.Keyword + "=[");
  if (WriteListLine(out, CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength))) return;
  for (;;) {
    std::string_view line = in.ReadLine();
    ++state.LineCounter;
    if (WriteListLine(out, line) || state.LineCounter > kListLineLimit) return;
  }
}

}  // namespace quorjet
