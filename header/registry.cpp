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
    // The name takes slot NVar - 1; any past it are the file before's.
    state.VarNames.KeepFirst(state.NVar - 1);
    state.VarNames.Add(name);
    WriteName(out, state.NVar - 1, name);
    if (separator >= last || state.NVar > kSplitLimit) return;
    rest = CopyRange(rest, separator + 2, n);
  }
}

Index FindVariable(ConversionState& state, std::string_view argument) {
  state.VarNames.KeepFirst(state.NVar);
  return state.VarNames.HighestIn(argument);
}

}  // namespace quorjet
