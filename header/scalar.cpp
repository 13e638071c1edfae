// Scalar keyword statements: a string assigned to a variable's field or to a
// global named after the keyword, and the short form of TIMEVAL.
#include "header/header.h"

namespace quorjet {
namespace {

constexpr Index kHeaderLineLimit = 1000;

bool EndsWithSemicolon(std::string_view s) { return !s.empty() && s.back() == ';'; }

}  // namespace

std::string QuoteValue(std::string_view s) {
  s = StripBlanks(s);
  if (s.empty() || s == "\"") return {};
  if (s == ";" || s == "\";") return ";";
  std::string quoted;
  quoted.reserve(s.size() + 3);
  if (s.front() != '"') quoted += '"';
  quoted += s;
  std::size_t n = quoted.size();
  // A closing quote goes in before a final semicolon.
  if (quoted[n - 1] == ';' && quoted[n - 2] != '"') quoted.insert(n - 1, 1, '"');
  char last = quoted.back();
  if (last != ';' && last != '"') quoted += '"';
  return quoted;
}

void WriteScalar(LineReader& in, LineWriter& out, ConversionState& state) {
  std::string_view value = CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength);
  Index k = FindVariable(state, state.Argument);
  if (k >= 0) out.WriteText("VAR[" + Decimal(k) + "].");
  out.WriteText(state.Keyword);
  out.WriteText("=");

  // The text written before each further line of the value. Without a value
  // on the keyword line, the first piece joins the target's line.
  std::string_view prefix;
  if (!value.empty()) {
    std::string first = QuoteValue(value);
    out.WriteLine(first);
    prefix = "+";
    if (EndsWithSemicolon(first)) return;
  }
  for (;;) {
    std::string piece = QuoteValue(in.ReadLine());
    ++state.LineCounter;
    // An empty piece or a lone ";" continues nothing.
    if (piece.size() <= 1) prefix = {};
    out.WriteText(prefix);
    out.WriteLine(piece);
    prefix = "+";
    if (EndsWithSemicolon(piece) || state.LineCounter > kHeaderLineLimit) return;
  }
}

void WriteTimeval(LineWriter& out, const ConversionState& state) {
  std::string_view value = CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength);
  out.WriteText("TIMEVAL='");
  out.WriteText(CopyRange(value, 1, Length(value) - 1));
  out.WriteLine("';");
}

}  // namespace quorjet
