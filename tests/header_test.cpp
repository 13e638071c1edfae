// The keyword loop, the variable registry and the scalar and list handlers,
// run on table files in memory.
#include <gtest/gtest.h>

#include "batch/batch.h"
#include "header/header.h"
#include "tests/test_util.h"

namespace quorjet {
namespace {

// Feeds small table files, held in memory, to the header translation and compares the script text
// it gives, byte for byte. Most tests hand a list of cases to ExpectStatements, which closes each
// table with a DATA line, translates it and puts the NVAR line and an empty data block behind the
// expected statements. Tests about line limits, leftover names or several files in one run call
// Translate, FindVariable or RunBatch themselves, because they need an exact line count or the
// state between steps. Within a case the order of lines matters: a variable must be registered by
// STUB or HEADING before an argument can find it.
struct Case {
  const char* name;
  std::vector<std::string> table;       // lines, joined with CR LF
  std::vector<std::string> statements;  // header statements written
};

std::string TableText(const std::vector<std::string>& lines) { return Lines(lines); }

// Runs each table with a closing "DATA=" line and checks the header
// statements in front of the data block.
void ExpectStatements(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<std::string> table = c.table;
    // Without this line the loop would go on reading empty lines past the end, and a value left
    // open would take them as pieces.
    table.push_back("DATA=");
    ConversionState state;
    std::string script = Translate(TableText(table), &state);
    // NVAR comes from the state the run has just filled, so a case lists only the statements in
    // front of it.
    std::string expected = Lines(c.statements) + "NVAR=" + Decimal(state.NVar) + ";\r\nDATA=[\r\n];\r\n";
    EXPECT_EQ(script, expected) << c.name;
  }
}

// The split is at the first "=", and the argument counts only if "(" comes before ")" in the key.
// So NOTE(x=y)=1; has the key "NOTE(x", which has no argument, and the value "y)=1;". Handlers are
// chosen by the exact keyword: "VALUES " with its blank and lower-case "values" are both written
// as scalars, not as lists.
TEST(KeywordLoopTest, SplitsKeyArgumentAndValue) {
  ExpectStatements({
      {"lower-case data is no DATA", {"data=1;"}, {"data=\"1\";"}},
      {"a key with an argument is upper-cased",
       {"STUB=\"sex\";", "values(\"sex\")=\"m\",\"f\";"},
       {"VAR[0].NAME=\"sex\";", "VAR[0].VALUES=[\"m\",\"f\"];"}},
      {"a key without argument keeps its case", {"values=\"a\";"}, {"values=\"a\";"}},
      {"a blank before ( stays in the keyword",
       {"STUB=\"sex\";", "VALUES (\"sex\")=\"m\";"},
       {"VAR[0].NAME=\"sex\";", "VAR[0].VALUES =\"m\";"}},
      {"the first dash becomes an underscore", {"LAST-UPDATE=\"2001\";", "A-B-C=1;"},
       {"LAST_UPDATE=\"2001\";", "A_B-C=\"1\";"}},
      {"( without ) has no argument", {"STUB=\"sex\";", "NOTE(\"sex\" =1;"},
       {"VAR[0].NAME=\"sex\";", "NOTE=\"1\";"}},
      {") before ( has no argument", {"STUB=\"sex\";", "NOTE)\"sex\"(=1;"},
       {"VAR[0].NAME=\"sex\";", "NOTE)\"SEX\"=\"1\";"}},
      {"= inside the parentheses splits there", {"NOTE(x=y)=1;"}, {"NOTE=\"y)=1\";"}},
      {"a line beginning with = has the empty keyword", {"=abc;"}, {"=\"abc\";"}},
      {"lines without = are skipped", {"junk", "", "  more junk;", "A=1;"}, {"A=\"1\";"}},
      {"blanks around the key", {"  TITLE  =x;"}, {"TITLE=\"x\";"}},
  });
}

TEST(KeywordLoopTest, ReachesDataWithinTheFirst1001Lines) {
  for (int filler : {999, 1000}) {
    std::vector<std::string> table(static_cast<std::size_t>(filler), "no keyword");
    table.push_back("DATA=1 2;");
    EXPECT_EQ(Translate(TableText(table)), "NVAR=0;\r\nDATA=[\r\n1,2;\r\n];\r\n") << filler;
  }
  // Further down, the data starts with the 1001st line itself.
  std::vector<std::string> table(1001, "x y");
  table.push_back("DATA=1 2;");
  EXPECT_EQ(Translate(TableText(table)), "NVAR=0;\r\nDATA=[\r\nx,y\r\n,DATA=1,2\r\n];\r\n");
}

TEST(KeywordLoopTest, AHandlerCarriesTheCountPastTheLimit) {
  std::vector<std::string> table(998, "X=1;");
  for (const char* line : {"NOTE=abc def", "ghi", "jkl", "DATA=", "1 2;"}) table.push_back(line);
  std::string script = Translate(TableText(table));
  std::string tail = "NOTE=\"abc def\"\r\n+\"ghi\"\r\n+\"jkl\"\r\nNVAR=0;\r\nDATA=[\r\nabc,def\r\n,DATA=\r\n,1,2\r\n];\r\n";
  // If the script were shorter than the tail, the unsigned subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(script.size(), tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
}

TEST(KeywordLoopTest, AHeaderWithoutDataReadsPastTheEnd) {
  // Past the end the loop reads empty lines until more than 1000 are counted.
  EXPECT_EQ(Translate("A=1;\r\nB=2;"), "A=\"1\";\r\nB=\"2\";\r\nNVAR=0;\r\nDATA=[\r\n];\r\n");
  // A scalar value that never ends: one empty piece per line past the end,
  // and the data's first piece is the one-byte "x", which is dropped.
  EXPECT_EQ(Translate("A=x"), "A=\"x\"\r\n" + Lines(std::vector<std::string>(1000, "")) +
                                  "NVAR=0;\r\nDATA=[\r\n];\r\n");
  // A list that never ends goes on until more than 10000 lines are counted.
  EXPECT_EQ(Translate("STUB=\"a\";\r\nVALUES(\"a\")=1,"),
            "VAR[0].NAME=\"a\";\r\nVAR[0].VALUES=[1,\r\n" + Lines(std::vector<std::string>(9999, "")) +
                "NVAR=1;\r\nDATA=[\r\n1,\r\n];\r\n");
}

// Names keep their quotes, and the separator is quote, comma, quote, so the comma within "a,b"
// does not split. A second line of names such as "c"; has no "=", so the keyword loop skips it.
TEST(RegistryTest, RegisterNames) {
  ExpectStatements({
      {"STUB and HEADING count on",
       {"STUB=\"region\",\"sex\";", "HEADING=\"year\";"},
       {"VAR[0].NAME=\"region\";", "VAR[1].NAME=\"sex\";", "VAR[2].NAME=\"year\";"}},
      {"a blank after =", {"STUB= \"a\";"}, {"VAR[0].NAME=\"a\";"}},
      {"only the three-byte separator splits", {"STUB=\"a,b\",\"c\";"},
       {"VAR[0].NAME=\"a,b\";", "VAR[1].NAME=\"c\";"}},
      {"further lines are not registered", {"STUB=\"a\",\"b\",", "\"c\";"},
       {"VAR[0].NAME=\"a\";", "VAR[1].NAME=\"b\";"}},
      {"a blank after the semicolon", {"STUB=\"a\"; "}, {"VAR[0].NAME=\"a\";;"}},
      {"no quotes: the cut starts at position 0", {"STUB=region;"}, {"VAR[0].NAME=region;;"}},
      {"an empty value", {"STUB="}, {"VAR[0].NAME=;"}},
  });
}

// Names "v0", "v1", ... as one STUB line.
std::string StubLine(int count) {
  std::string line = "STUB=";
  // StubLine(3) gives STUB="v0","v1","v2"; with no separator before the first name.
  for (int i = 0; i < count; ++i) line += (i ? ",\"v" : "\"v") + std::to_string(i) + "\"";
  return line + ";";
}

TEST(RegistryTest, VariablesPastTheTenthGetTheirOwnObjects) {
  ConversionState state;
  std::string script = Translate(Lines({StubLine(12), "VALUES(\"v11\")=1;", "DATA="}), &state);
  EXPECT_EQ(state.NVar, 12);
  EXPECT_NE(script.find("VAR[9].NAME=\"v9\";\r\nVAR[10] = new QBVAR('','','','','');\r\nVAR[10].NAME=\"v10\";\r\n"
                        "VAR[11] = new QBVAR('','','','','');\r\nVAR[11].NAME=\"v11\";\r\nVAR[11].VALUES=[1];\r\n"),
            std::string::npos)
      << script;
  // The constructor line begins with index 10, the eleventh variable; index 9 must not get one.
  EXPECT_EQ(script.find("VAR[9] = new"), std::string::npos);
}

// Of 25 names v0 to v20 are registered and v21 to v24 are dropped. HEADING therefore continues at
// index 21, and both DOMAIN lines must still find their variables on either side of that step.
TEST(RegistryTest, SplittingStopsPastTwentyNamesAndLaterLinesCountOn) {
  ConversionState state;
  std::string script =
      Translate(Lines({StubLine(25), "HEADING=\"h\";", "DOMAIN(\"h\")=d;", "DOMAIN(\"v20\")=e;", "DATA="}), &state);
  // 21 names from the STUB line, then the HEADING name.
  EXPECT_EQ(state.NVar, 22);
  EXPECT_NE(script.find("VAR[20].NAME=\"v20\";\r\nVAR[21] = new QBVAR('','','','','');\r\nVAR[21].NAME=\"h\";\r\n"
                        "VAR[21].DOMAIN=\"d\";\r\nVAR[20].DOMAIN=\"e\";\r\nNVAR=22;"),
            std::string::npos)
      << script;
}

// A name matches when it occurs anywhere in the argument, its quotes included. So x "age" y finds
// "age", while age without quotes does not. Of the two equal names at 0 and 3 the later wins, and
// the empty name at 2 matches nothing.
TEST(RegistryTest, FindVariableGivesTheHighestMatchingIndex) {
  ConversionState state;
  // The names go straight into the list here, so the count that bounds the search has to be set by
  // hand.
  state.NVar = 4;
  for (const char* name : {"\"age\"", "\"age group\"", "", "\"age\""}) state.VarNames.Add(name);
  EXPECT_EQ(FindVariable(state, "\"age group\""), 1);
  EXPECT_EQ(FindVariable(state, "\"age\""), 3);
  EXPECT_EQ(FindVariable(state, "x \"age\" y"), 3);
  EXPECT_EQ(FindVariable(state, "age"), -1);
  EXPECT_EQ(FindVariable(state, ""), -1);
  // Slots past NVar are left over from an earlier file and never consulted.
  state.NVar = 2;
  // All four names are still in the list, but with NVar at 2 the match at index 3 is out of reach
  // and the one at 0 is found.
  EXPECT_EQ(FindVariable(state, "\"age\""), 0);
  state.NVar = 0;
  EXPECT_EQ(FindVariable(state, "\"age\""), -1);
}

TEST(RegistryTest, NoFileFindsTheNamesOfTheFileBefore) {
  // The first file's names are searched, so the second's search starts
  // from what the first left.
  const std::string first = Lines({"STUB=\"a\",\"b\";", "HEADING=\"c\";", "DOMAIN(\"c\")=x;", "DATA=1 2;"});
  const std::string second = Lines({"STUB=\"x\";", "DOMAIN(\"b\")=y;", "DOMAIN(\"x\")=z;", "DATA=1 2;"});
  const std::string third = Lines({"DOMAIN(\"a\")=w;", "DATA=1 2;"});
  MemoryFolder folder({{"1.qb", first}, {"2.qb", second}, {"3.qb", third}});
  ASSERT_EQ(RunBatch(folder), 0);
  EXPECT_NE(folder.files().at("1.qb.js").find("VAR[2].DOMAIN=\"x\";"), std::string::npos);
  // The line end in front matters: "VAR[0].DOMAIN=" also contains "DOMAIN=", so only a match at
  // the start of a line proves that the global was written.
  EXPECT_NE(folder.files().at("2.qb.js").find("\r\nDOMAIN=\"y\";\r\nVAR[0].DOMAIN=\"z\";"), std::string::npos);
  EXPECT_NE(folder.files().at("3.qb.js").find("\r\nDOMAIN=\"w\";"), std::string::npos);
}

// At most one quote at each end and one closing semicolon are set apart from the body: x;; gives
// "x;"; and the quote inside a"b stays. Leading blanks go, but a blank before the semicolon is
// kept, as in "12 ";. A value with nothing left gets no quotes.
TEST(ScalarTest, QuoteValue) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"abc", "\"abc\""},  {"abc;", "\"abc\";"}, {"\"abc\";", "\"abc\";"}, {"\"abc\"", "\"abc\""},
      {"\"abc", "\"abc\""}, {"abc\"", "\"abc\""}, {"  12 ;", "\"12 \";"},  {"a\"b", "\"a\"b\""},
      {"\"", ""},          {";", ";"},          {"\";", ";"},             {"", ""},
      {" \t ", ""},        {"\"\"", "\"\""},    {"x;;", "\"x;\";"},      {"\"x;", "\"x\";"},
  };
  for (const auto& c : cases) {
    QuotedValue quoted = QuoteValue(c.in);
    std::string text = std::string(quoted.open) + std::string(quoted.body) + std::string(quoted.close);
    EXPECT_EQ(text, c.out) << c.in;
    EXPECT_EQ(quoted.size(), text.size()) << c.in;
    // The empty check must come first, since back() on an empty string is undefined.
    EXPECT_EQ(quoted.EndsWithSemicolon(), !text.empty() && text.back() == ';') << c.in;
  }
}

// An empty value and a blank one differ. After UNITS= the next line's piece joins the same output
// line, but the blanks after X= already count as the first piece, so "a" follows on a new line
// with a "+".
TEST(ScalarTest, WriteScalar) {
  ExpectStatements({
      {"a global", {"DECIMALS=0;", "CHARSET=\"ANSI\";"}, {"DECIMALS=\"0\";", "CHARSET=\"ANSI\";"}},
      {"a field of a registered variable",
       {"STUB=\"region\",\"sex\";", "ELIMINATION(\"sex\")=YES;", "DOMAIN(\"region\")=\"reg\";"},
       {"VAR[0].NAME=\"region\";", "VAR[1].NAME=\"sex\";", "VAR[1].ELIMINATION=\"YES\";",
        "VAR[0].DOMAIN=\"reg\";"}},
      {"an unknown argument gives the global", {"NOTE(\"other\")=x;"}, {"NOTE=\"x\";"}},
      {"pieces joined by +", {"NOTE=\"first part \"", "\"second part\";"},
       {"NOTE=\"first part \"", "+\"second part\";"}},
      {"the first piece joins the target's line", {"UNITS=", "persons;"}, {"UNITS=\"persons\";"}},
      {"every piece quoted on its own", {"TITLE=Population by", "region;"},
       {"TITLE=\"Population by\"", "+\"region\";"}},
      {"a lone ; gets no +", {"A=x", ";"}, {"A=\"x\"", ";"}},
      {"blanks only after =", {"X=   ", "a", "b;"}, {"X=", "+\"a\"", "+\"b\";"}},
      {"an empty further line gets no +", {"A=x", "", "y;"}, {"A=\"x\"", "", "+\"y\";"}},
  });
  // A value that does not end takes keyword lines as its pieces, DATA included.
  std::string head = "A=\"x\"\r\n+\"DATA=1 2\";\r\n";
  // The semicolon of the DATA line ends the value of A, so no DATA keyword is left. Only the start
  // is compared, as the loop then runs on past the end.
  EXPECT_EQ(Translate(Lines({"A=x", "DATA=1 2;"})).substr(0, head.size()), head);
}

// The last byte is cut whatever it is: "x; " loses its blank and keeps the semicolon, and "a,"
// loses its comma. The argument does not appear in the output.
TEST(ScalarTest, WriteTimeval) {
  ExpectStatements({
      {"the value less its last byte", {"TIMEVAL(\"year\")=\"2000\",\"2001\";"}, {"TIMEVAL='\"2000\",\"2001\"';"}},
      {"an empty value", {"TIMEVAL="}, {"TIMEVAL='';"}},
      {"a blank after the semicolon", {"TIMEVAL=x; "}, {"TIMEVAL='x;';"}},
      {"further lines are left to the loop", {"TIMEVAL=a,", "b;", "C=1;"}, {"TIMEVAL='a';", "C=\"1\";"}},
  });
}

// Items are copied unchanged, and the list ends only at a line whose last byte is a semicolon, so
// A="02", inside it is an item and no keyword. Where a scalar with an unknown argument falls back
// to a global, a list without a matching variable writes nothing.
TEST(ListTest, WriteList) {
  ExpectStatements({
      {"one line", {"STUB=\"region\";", "VALUES(\"region\")=\"North\",\"South\";"},
       {"VAR[0].NAME=\"region\";", "VAR[0].VALUES=[\"North\",\"South\"];"}},
      {"over several lines, = and blank lines inside",
       {"STUB=\"r\";", "CODES(\"r\")=\"01\",", "", "A=\"02\",", "\"03\";"},
       {"VAR[0].NAME=\"r\";", "VAR[0].CODES=[\"01\",", "", "A=\"02\",", "\"03\"];"}},
      {"no such variable, or no argument: nothing",
       {"STUB=\"r\";", "CODES(\"other\")=\"1\",\"2\";", "VALUES=\"a\",\"b\";"},
       {"VAR[0].NAME=\"r\";"}},
      {"unquoted items stay", {"HEADING=\"year\";", "VALUES(\"year\")=2000,2001;"},
       {"VAR[0].NAME=\"year\";", "VAR[0].VALUES=[2000,2001];"}},
      {"an empty list", {"STUB=\"r\";", "VALUES(\"r\")=;"}, {"VAR[0].NAME=\"r\";", "VAR[0].VALUES=[];"}},
      {"a blank after the semicolon does not end it", {"STUB=\"r\";", "VALUES(\"r\")=\"a\"; ", "\"b\";"},
       {"VAR[0].NAME=\"r\";", "VAR[0].VALUES=[\"a\"; ", "\"b\"];"}},
  });
}

}  // namespace
}  // namespace quorjet
