// The header keyword loop: splits each keyword line into keyword, argument
// and value position, and dispatches it to its handler.
#include "header/header.h"

namespace quorjet {
namespace {

// Sets Keyword and Argument from KeyText: a key with "(" is upper-cased up to
// it and its argument runs to the ")" (empty without one); a key without "("
// is the keyword as it stands.
void SplitKey(ConversionState& state) {
  Index open = PositionOf("(", state.KeyText);
  Index close = PositionOf(")", state.KeyText);
  if (open > 0) {
    state.Keyword = AsciiUpper(Slice(state.KeyText, 1, open - 1));
    state.Argument = CopyRange(state.KeyText, open + 1, close - 1);
  } else {
    state.Keyword = state.KeyText;
    state.Argument.clear();
  }
  std::size_t dash = state.Keyword.find('-');
  if (dash != std::string::npos) state.Keyword[dash] = '_';
}

void Dispatch(LineReader& in, LineWriter& out, ConversionState& state) {
  const std::string& keyword = state.Keyword;
  if (keyword == "DATA") return;
  if (keyword == "STUB" || keyword == "HEADING") {
    RegisterNames(out, state);
  } else if (keyword == "CODES" || keyword == "VALUES") {
    WriteList(in, out, state);
  } else if (keyword == "TIMEVAL") {
    WriteTimeval(out, state);
  } else {
    WriteScalar(in, out, state);
  }
}

}  // namespace

void TranslateHeader(LineReader& in, LineWriter& out, ConversionState& state) {
  for (;;) {
    in.ReadLine(state.CurrentLine);
    ++state.LineCounter;
    state.EqualsPos = PositionOf("=", state.CurrentLine);
    state.LineLength = Length(state.CurrentLine);
    if (state.EqualsPos > 0) {
      state.KeyText = StripBlanks(Slice(state.CurrentLine, 1, state.EqualsPos - 1));
      SplitKey(state);
      Dispatch(in, out, state);
    }
    // Also after a line without "=", with the keyword of the last keyword line.
    if (state.Keyword == "DATA" || state.LineCounter > kHeaderLineLimit) return;
  }
}

}  // namespace quorjet
