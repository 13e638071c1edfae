// Header translation: the keyword loop and the handlers it dispatches to.
// Every handler works on the open table file, the open script and the shared
// state; read and write failures throw IoError.
#ifndef QUORJET_HEADER_HEADER_H_
#define QUORJET_HEADER_HEADER_H_

#include <string>
#include <string_view>

#include "header/conversion_state.h"
#include "text/reader.h"
#include "text/writer.h"

namespace quorjet {

// The keyword loop and the continuation of a scalar value stop once more
// header lines than this have been counted.
constexpr Index kHeaderLineLimit = 1000;

// Reads keyword lines up to the DATA line, or until more than 1000 header
// lines have been counted, and writes their statements. Afterwards
// CurrentLine, EqualsPos and LineLength describe the last line it read.
void TranslateHeader(LineReader& in, LineWriter& out, ConversionState& state);

// STUB and HEADING: registers every name of the line and writes its NAME
// statement. Reads no further lines.
void RegisterNames(LineWriter& out, ConversionState& state);

// The highest index of a registered name that occurs inside `argument`, or
// -1 when none does. Drops the names of the file before (those at and past
// NVar) from VarNames first.
Index FindVariable(ConversionState& state, std::string_view argument);

// CODES and VALUES: writes the list statement of the named variable, reading
// the list's further lines. Writes nothing when no variable is named.
void WriteList(LineReader& in, LineWriter& out, ConversionState& state);

// Every other keyword: writes a scalar statement, reading the further lines
// of its value.
void WriteScalar(LineReader& in, LineWriter& out, ConversionState& state);

// TIMEVAL: the rest of its line, less the last byte, in single quotes.
void WriteTimeval(LineWriter& out, const ConversionState& state);

// One line of a scalar value as a double-quoted string piece: `open`, then
// `body`, a view of the line itself, then `close`. Nothing is copied, so a
// value line of any length is held only once.
struct QuotedValue {
  std::string_view open;
  std::string_view body;
  std::string_view close;

  std::size_t size() const { return open.size() + body.size() + close.size(); }
  bool EndsWithSemicolon() const;
};

QuotedValue QuoteValue(std::string_view s);

}  // namespace quorjet

#endif  // QUORJET_HEADER_HEADER_H_
