// The variable registry: STUB and HEADING names, and the lookup of a
// variable by a line's argument.
#include "header/header.h"

namespace quorjet {
namespace {

// Splitting one STUB or HEADING line stops once more names than this are
// registered in the file.
constexpr Index kSplitLimit = 20;
// The script's preamble creates the objects VAR[0] to VAR[9] only.
constexpr Index kPreambleObjects = 10;

void WriteName(LineWriter& out, Index index, std::string_view name) {
  std::string var = "VAR[" + Decimal(index) + "]";
  // Without its own object, the NAME statement of a later variable would
  // stop the script with an error.
  if (index >= kPreambleObjects) out.WriteLine(var + " = new QBVAR('','','','','');");
  out.WriteText(var + ".NAME=");
  out.WriteText(name);
  out.WriteLine(";");
}

}  // namespace

void RegisterNames(LineWriter& out, ConversionState& state) {
  std::string_view rest = CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength);
  for (;;) {
    Index n = Length(rest);
    ++state.NVar;
    Index quote = PositionOf("\"", rest);
    Index last = n - 1;
    Index separator = PositionOf("\",\"", rest);
    if (separator == 0) separator = last;
    std::string_view name = CopyRange(rest, quote, separator);
    state.VarNames.resize(static_cast<std::size_t>(state.NVar));
    state.VarNames.back() = name;
    WriteName(out, state.NVar - 1, name);
    if (separator >= last || state.NVar > kSplitLimit) return;
    rest = CopyRange(rest, separator + 2, n);
  }
}

Index FindVariable(const ConversionState& state, std::string_view argument) {
  // Searching from the top finds the highest matching index first.
  for (Index i = state.NVar - 1; i >= 0; --i) {
    if (PositionOf(state.VarNames[static_cast<std::size_t>(i)], argument) > 0) return i;
  }
  return -1;
}

}  // namespace quorjet
