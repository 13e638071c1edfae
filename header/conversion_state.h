// The state that the header and data translation share for one table file.
#ifndef QUORJET_HEADER_CONVERSION_STATE_H_
#define QUORJET_HEADER_CONVERSION_STATE_H_

#include <string>

#include "header/name_search.h"
#include "text/line_buffer.h"
#include "text/text.h"

namespace quorjet {

struct ConversionState {
  // The last line the keyword loop itself read; lines read by a handler
  // never change it. It may lie in the table's mapping, and so ends with
  // the table file (ConvertFile).
  LineBuffer CurrentLine;
  // Position of the first "=" in CurrentLine, 0 when there is none.
  Index EqualsPos = 0;
  Index LineLength = 0;
  // The key before the first "=", blanks stripped.
  std::string KeyText;
  // Keyword and argument of the last line that held an "=".
  std::string Keyword;
  std::string Argument;
  // Lines read from the table file during the header, by the loop and by
  // the handlers alike.
  Index LineCounter = 0;
  // Number of registered variable names: names 0 to NVar - 1 of VarNames
  // are the registered ones. Those past them are the file before's.
  Index NVar = 0;
  NameSearch VarNames;

  // Starts the state over for the next table file. The keyword and argument
  // go too, so that no file's script depends on the file before it;
  // VarNames keeps the file before's names, which FindVariable drops.
  void BeginTable() {
    LineCounter = 0;
    NVar = 0;
    Keyword.clear();
    Argument.clear();
  }
};

}  // namespace quorjet

#endif  // QUORJET_HEADER_CONVERSION_STATE_H_
