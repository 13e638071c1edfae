// The search of all registered names at once, held against the plain search
// of one name after another.
#include <gtest/gtest.h>

#include <random>

#include "header/name_search.h"
#include "tests/test_util.h"

namespace quorjet {
namespace {

using namespace std::string_literals;

// The registry's rule, one name at a time: the highest number of a name
// that occurs in `text`.
Index PlainSearch(const std::vector<std::string>& names, std::string_view text) {
  for (Index i = static_cast<Index>(names.size()) - 1; i >= 0; --i) {
    if (PositionOf(names[static_cast<std::size_t>(i)], text) > 0) return i;
  }
  return -1;
}

TEST(NameSearchTest, FindsTheHighestNumberOfANameInTheText) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string text;
    Index found;
  } cases[] = {
      {"no names", {}, "a", -1},
      {"an empty text", {"a"}, "", -1},
      {"an empty name never occurs", {"a", ""}, "a", 0},
      {"only empty names", {"", ""}, "x", -1},
      {"the same name twice: the later", {"a", "a"}, "xa", 1},
      {"a later suffix", {"ab", "b"}, "ab", 1},
      {"an earlier suffix", {"b", "ab"}, "ab", 1},
      {"a later prefix", {"ab", "a"}, "ab", 1},
      {"an earlier prefix", {"a", "ab"}, "ab", 1},
      {"the earlier name only", {"a", "b"}, "aa", 0},
      {"overlapping occurrences", {"aba", "bab"}, "abab", 1},
      {"a name that starts inside a failed one", {"aab"}, "aaab", 0},
      {"a suffix found where a longer name fails", {"abcd", "bc"}, "abce", 1},
      {"a name through the failure of another", {"bcd", "abcx"}, "abcd", 0},
      {"a name longer than the text", {"abc"}, "ab", -1},
      {"quotes are part of the name", {"\"age\"", "\"age group\""}, "\"age group\"", 1},
      {"a shorter quoted name is no prefix", {"\"age\"", "\"age group\""}, "\"age\"", 0},
      {"not without its quotes", {"\"age\""}, "age", -1},
      {"names of quotes", {"\"a\"", "\"\""}, "\"\"a\"", 1},
      {"quotes in a quoted run", {"\"x\""}, "\"\"\"\"\"", -1},
      {"NUL and high bytes", {"\xff\0"s, "\0\xff"s}, "a\xff\0b"s, 0},
  };
  for (const Case& c : cases) {
    NameSearch search;
    for (const std::string& name : c.names) search.Add(name);
    EXPECT_EQ(search.HighestIn(c.text), c.found) << c.what;
    EXPECT_EQ(PlainSearch(c.names, c.text), c.found) << c.what;
  }
}

TEST(NameSearchTest, KeepFirstDropsTheLaterNames) {
  NameSearch search;
  for (const char* name : {"a", "b", "c"}) search.Add(name);
  EXPECT_EQ(search.HighestIn("abc"), 2);
  search.KeepFirst(2);
  EXPECT_EQ(search.HighestIn("abc"), 1);
  EXPECT_EQ(search.HighestIn("c"), -1);
  search.Add("d");
  EXPECT_EQ(search.HighestIn("cd"), 2);
  search.KeepFirst(0);
  EXPECT_EQ(search.HighestIn("abcd"), -1);
  search.Add("c");
  EXPECT_EQ(search.HighestIn("abcd"), 0);
}

// Names and texts over a few bytes, so that they overlap a lot, or over all
// 256, so that a state has many children; names are often cut from the
// texts, so that they occur. Names are added, searched for and dropped in
// a random order, and every search is held against the plain one.
void ExpectSameAsPlainSearch(const std::string& alphabet, std::size_t max_name, std::size_t max_text,
                             unsigned seed) {
  std::mt19937 random(seed);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto text_of = [&](std::size_t length) {
    std::string text;
    while (text.size() < length) text += alphabet[below(alphabet.size())];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    NameSearch search;
    std::vector<std::string> names;
    std::string last_text = text_of(max_text);
    for (int step = 0; step < 80; ++step) {
      std::size_t what = below(20);
      if (what < 9) {
        std::size_t length = below(max_name + 1);
        std::string name = below(2) != 0 && length <= last_text.size()
                               ? last_text.substr(below(last_text.size() - length + 1), length)
                               : text_of(length);
        names.push_back(name);
        search.Add(name);
      } else if (what < 19) {
        // Now and then a text far longer than the names, which lets the
        // automata be rebuilt as one.
        last_text = text_of(below(4) != 0 ? below(max_text + 1) : 10 * max_text);
        ASSERT_EQ(search.HighestIn(last_text), PlainSearch(names, last_text))
            << "seed " << seed << ", round " << round << ", step " << step;
      } else {
        std::size_t count = below(names.size() + 2);
        names.resize(std::min(count, names.size()));
        search.KeepFirst(static_cast<Index>(count));
      }
    }
  }
}

TEST(NameSearchTest, AgreesWithThePlainSearchOverFewBytes) {
  ExpectSameAsPlainSearch("ab", 6, 12, 1);
  ExpectSameAsPlainSearch("ab\"", 5, 16, 2);
  ExpectSameAsPlainSearch("abcd", 8, 40, 3);
}

TEST(NameSearchTest, AgreesWithThePlainSearchOverAllBytes) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  ExpectSameAsPlainSearch(bytes, 3, 100, 4);
}

// Each benchmark shape at a small size, through the whole header, against
// the plain search of the names it registers.
TEST(NameSearchTest, TheBenchmarkShapesFindWhatThePlainSearchFinds) {
  struct Shape {
    const char* what;
    std::vector<std::string> lines;  // before the argument line
    std::vector<std::string> names;  // that those lines register
    std::string argument;
  };
  std::vector<Shape> shapes;
  const std::string m(50, 'a');
  shapes.push_back({"one long name", {"STUB=" + m + "b;"}, {m + "b;"}, m + m});
  Shape quotes{"names \"x\" against quotes", {}, {}, std::string(300, '"')};
  for (int line = 0; line < 3; ++line) {
    std::string stub = "STUB=\"x\"";
    for (int i = 1; i < 21; ++i) stub += ",\"x\"";
    quotes.lines.push_back(stub + ";");
  }
  quotes.names.assign(23, "\"x\"");
  shapes.push_back(quotes);
  Shape family{"names inside one another", {}, {}, {}};
  for (int length = 1; length <= 30; ++length) {
    family.lines.push_back("STUB=" + std::string(length, 'a'));
    family.names.push_back(std::string(length, 'a'));
  }
  while (family.argument.size() < 200) family.argument += std::string(29, 'a') + 'b';
  shapes.push_back(family);

  for (Shape& shape : shapes) {
    Index found = PlainSearch(shape.names, shape.argument);
    std::string statement = (found >= 0 ? "VAR[" + Decimal(found) + "]." : "") + "X=\"1\";\r\n";
    shape.lines.push_back("X(" + shape.argument + ")=1;");
    shape.lines.push_back("DATA=");
    EXPECT_NE(Translate(Lines(shape.lines)).find("\r\n" + statement), std::string::npos) << shape.what;
  }
  EXPECT_EQ(PlainSearch(shapes[2].names, shapes[2].argument), 28);
}

}  // namespace
}  // namespace quorjet
