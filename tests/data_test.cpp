// The NVAR statement and the DATA array.
#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace quorjet {
namespace {

TEST(DataTest, TranslateData) {
  struct {
    const char* name;
    std::vector<std::string> table;
    std::vector<std::string> data;  // the lines between "DATA=[" and "];"
  } cases[] = {
      {"lines after the first get a comma", {"DATA=", "10 20", "30 40;"}, {"10,20", ",30,40"}},
      {"the first piece keeps its semicolon", {"DATA=1 2 3;"}, {"1,2,3;"}},
      {"a one-byte first piece is dropped", {"DATA=5", "6 7;"}, {"6,7"}},
      {"a lone ; and blank lines write nothing", {"DATA=", "1 2", ";", "", " \t "}, {"1,2"}},
      {"a one-byte line gets no comma", {"DATA=", "10 20", "7"}, {"10,20", "7"}},
      {"the comma test counts the ;", {"DATA=", "10 20", "5;"}, {"10,20", ",5"}},
      {"spaces become commas, tabs stay", {"DATA=", "\t1  2\t3 \t"}, {"1,,2\t3"}},
      {"symbols stand as they are", {"DATA=\"..\" 5"}, {"\"..\",5"}},
      {"lines after the closing ; are data too", {"DATA=1 2;", "X=3 4;"}, {"1,2;", ",X=3,4"}},
      {"the first piece after the first =", {"DATA=a=b c"}, {"a=b,c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Translate(Lines(c.table)), "NVAR=0;\r\nDATA=[\r\n" + Lines(c.data) + "];\r\n") << c.name;
  }
}

TEST(DataTest, NvarCountsTheRegisteredVariables) {
  EXPECT_EQ(Translate(Lines({"STUB=\"a\",\"b\";", "HEADING=\"c\";", "DATA=", "1 2;"})),
            Lines({"VAR[0].NAME=\"a\";", "VAR[1].NAME=\"b\";", "VAR[2].NAME=\"c\";", "NVAR=3;", "DATA=[", "1,2", "];"}));
}

TEST(DataTest, AnEmptyTableStillClosesTheScript) {
  EXPECT_EQ(Translate(""), "NVAR=0;\r\nDATA=[\r\n];\r\n");
}

TEST(DataTest, NothingAfterCtrlZ) {
  EXPECT_EQ(Translate("DATA=\r\n1 2\r\n3\x1a 4;\r\n5 6;"), "NVAR=0;\r\nDATA=[\r\n1,2\r\n3\r\n];\r\n");
}

}  // namespace
}  // namespace quorjet
