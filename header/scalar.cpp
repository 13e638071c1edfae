// Scalar keyword statements: a string assigned to a variable's field or to a
// global named after the keyword, and the short form of TIMEVAL.
#include "header/header.h"

namespace quorjet {
namespace {

void WritePiece(LineWriter& out, std::string_view prefix, const QuotedValue& piece) {
  out.WriteText(prefix);
  out.WriteText(piece.open);
  out.WriteText(piece.body);
  out.WriteLine(piece.close);
}

}  // namespace

bool QuotedValue::EndsWithSemicolon() const {
  for (std::string_view part : {close, body, open}) {
    if (!part.empty()) return part.back() == ';';
  }
  return false;
}

QuotedValue QuoteValue(std::string_view s) {
  s = StripBlanks(s);
  if (s.empty() || s == "\"") return {};
  if (s == ";" || s == "\";") return {{}, ";", {}};
  QuotedValue quoted{s.front() == '"' ? "" : "\"", s, {}};
  // The byte before a final ";" once the opening quote is in place.
  char before_last = s.size() >= 2 ? s[s.size() - 2] : quoted.open.back();
  if (s.back() == ';' && before_last != '"') {
    // A closing quote goes in before the semicolon.
    quoted.body.remove_suffix(1);
    quoted.close = "\";";
  } else if (s.back() != ';' && s.back() != '"') {
    quoted.close = "\"";
  }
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
    QuotedValue first = QuoteValue(value);
    WritePiece(out, {}, first);
    prefix = "+";
    if (first.EndsWithSemicolon()) return;
  }
  for (;;) {
    QuotedValue piece = QuoteValue(in.ReadLine());
    ++state.LineCounter;
    // An empty piece or a lone ";" continues nothing.
    if (piece.size() <= 1) prefix = {};
    WritePiece(out, prefix, piece);
    prefix = "+";
    if (piece.EndsWithSemicolon() || state.LineCounter > kHeaderLineLimit) return;
  }
}

void WriteTimeval(LineWriter& out, const ConversionState& state) {
  std::string_view value = CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength);
  out.WriteText("TIMEVAL='");
  out.WriteText(CopyRange(value, 1, Length(value) - 1));
  out.WriteLine("';");
}

}  // namespace quorjet
