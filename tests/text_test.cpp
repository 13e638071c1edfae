// The string operations and their clamping rules.
#include <gtest/gtest.h>

#include "text/text.h"

namespace quorjet {
namespace {

using namespace std::string_literals;

// Pins the edge cases of the string helpers with literal inputs and results. Positions count from
// 1. Slice takes a start and a count, CopyRange a start and an inclusive end. CopyRange's results
// match Slice with count b - a + 1, taken before a low start is raised to 1: for 0 and 1 the count
// is 2, giving "ab".
TEST(TextTest, SliceAndCopyRangeClamp) {
  struct Case {
    const char* s;
    Index a, b;
    const char* slice;  // Slice(s, a, b)
    const char* range;  // CopyRange(s, a, b)
  } cases[] = {
      {"abc", 2, 1, "b", ""},      {"abc", 0, 1, "a", "ab"},  {"abc", 2, 9, "bc", "bc"},
      {"abc", 4, 5, "", ""},       {"abc", 1, 3, "abc", "abc"}, {"abc", -2, 2, "ab", "abc"},
      {"abc", 1, -1, "", ""},      {"abc", 3, 0, "", ""},     {"", 1, 1, "", ""},
      {"abc", 0, 0, "", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Slice(c.s, c.a, c.b), c.slice) << c.s << " " << c.a << " " << c.b;
    EXPECT_EQ(CopyRange(c.s, c.a, c.b), c.range) << c.s << " " << c.a << " " << c.b;
  }
}

TEST(TextTest, StripBlanksRemovesEveryByteBelow33AtTheEnds) {
  struct Case {
    // std::string, so that a case can hold NUL bytes.
    std::string in, out;
  } cases[] = {
      {"\t x \t", "x"},
      {"\n\r\x1f" "a b\x01", "a b"},
      {"\0x\0"s, "x"},
      {" \t\n", ""},
      {"", ""},
      {"a\0b"s, "a\0b"s},
      {"\x80!\xff", "\x80!\xff"},
  };
  // Bytes from 0x80 up must stay, so they have to compare as unsigned.
  for (const Case& c : cases) EXPECT_EQ(StripBlanks(c.in), c.out);
}

TEST(TextTest, PositionOfIsOneBasedAndZeroForNothing) {
  EXPECT_EQ(PositionOf("=", "A=B=C"), 2);
  // The comma at 3 lacks its quotes; the full pattern begins at 5.
  EXPECT_EQ(PositionOf("\",\"", "\"a,b\",\"c\""), 5);
  EXPECT_EQ(PositionOf("", "abc"), 0);
  EXPECT_EQ(PositionOf("x", ""), 0);
  EXPECT_EQ(PositionOf("abcd", "abc"), 0);
  EXPECT_EQ(PositionOf("\0"s, "a\0b"s), 2);
}

TEST(TextTest, AsciiUpperChangesOnlyAToZ) {
  // The characters { ` @ border the letter ranges and catch a bound off by one.
  EXPECT_EQ(AsciiUpper("values(\"x\")az{`@"), "VALUES(\"X\")AZ{`@");
  EXPECT_EQ(AsciiUpper("\xe4\xf6\xfc"), "\xe4\xf6\xfc");
}

TEST(TextTest, DecimalHasNoPadding) {
  EXPECT_EQ(Decimal(0), "0");
  EXPECT_EQ(Decimal(10001), "10001");
  EXPECT_EQ(Decimal(-1), "-1");
}

}  // namespace
}  // namespace quorjet
