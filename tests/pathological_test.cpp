// The built program on folders that push its limits: a line of more than
// 1 GiB and a table of 2 GiB in one line, each in 64 MiB of memory, a list that never ends in a million lines, more files than a run
// takes, and names that a shell or a code page could trip over. None may
// crash or hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace quorjet {
namespace {

namespace fs = std::filesystem;


// The memory a run may take for its data, as `ulimit -d 65536` sets it:
// heap and private mappings, not the table's own pages, which a read-only
// view of it maps. AddressSanitizer reserves terabytes of shadow memory at
// the start, which no limit admits: its builds run without one.
#if QUORJET_SANITIZED
constexpr std::size_t kDataLimit = 0;
#else
constexpr std::size_t kDataLimit = std::size_t{64} << 20;
#endif

// A run in the data limit, its peak memory shown.
RunResult RunInDataLimit(const fs::path& folder) {
  RunOptions options;
  options.data_limit = kDataLimit;
  RunResult run = RunQuorjet(folder, options);
  std::printf("peak resident memory %.1f MiB, the table's mapped pages included; data limit %s\n",
              static_cast<double>(run.peak_kib) / 1024, kDataLimit > 0 ? "64 MiB" : "none (sanitizers)");
  return run;
}

// Reads `file` a piece at a time: the scripts are as large as their tables.
class PieceReader {
 public:
  explicit PieceReader(const fs::path& path) : file_(path, std::ios::binary) {}
  std::string Next(std::size_t size) {
    std::string piece(size, '\0');
    file_.read(piece.data(), static_cast<std::streamsize>(size));
    piece.resize(static_cast<std::size_t>(file_.gcount()));
    return piece;
  }

 private:
  std::ifstream file_;
};

// `piece` `count` times over.
std::string Repeat(const std::string& piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(PathologicalTest, ALineOfMoreThanOneGibibyte) {
  // One mebibyte of blank-separated numbers, written 1025 times after
  // "DATA=": the file is a single line without a line end, and its data
  // line is longer than the 1 GiB that one system write call may take.
  const std::string numbers = Repeat("123 45 6 789 10 ", 1 << 16);
  const std::string with_commas = Repeat("123,45,6,789,10,", 1 << 16);
  constexpr int kCount = 1025;
  TempDir dir;
  {
    std::ofstream table(dir.path() / "big.qb", std::ios::binary);
    table << "DATA=";
    for (int i = 0; i < kCount; ++i) table.write(numbers.data(), static_cast<std::streamsize>(numbers.size()));
    table << ";";
    ASSERT_TRUE(table.good());
  }
  RunResult run = RunInDataLimit(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, "IN: big.qb\r\nNfiles: 1 Press Enter\r\n");

  PieceReader script(dir.path() / "big.qb.js");
  const std::string head = kPreamble + "NVAR=0;\r\nDATA=[\r\n";
  ASSERT_EQ(script.Next(head.size()), head);
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(script.Next(with_commas.size()) == with_commas) << "mebibyte " << i;
  EXPECT_EQ(script.Next(100), ";\r\n];\r\n");
}

TEST(PathologicalTest, ATableOfTwoGibibytesInOneLine) {
  // Lines ended by bare LF, as a Unix system writes them, make one line of
  // the whole table: the value of its first keyword, a scalar statement.
  const std::string numbers = Repeat("123 45 6 789 10\n", 1 << 16);
  const std::string head = "CHARSET=\"ANSI\";\nSTUB=\"row\";\nDATA=\n";
  constexpr int kCount = 2048;
  TempDir dir;
  {
    std::ofstream table(dir.path() / "lf.qb", std::ios::binary);
    table << head;
    for (int i = 0; i < kCount; ++i) table.write(numbers.data(), static_cast<std::streamsize>(numbers.size()));
    table << ";\n";
    ASSERT_TRUE(table.good());
  }
  RunResult run = RunInDataLimit(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, "IN: lf.qb\r\nNfiles: 1 Press Enter\r\n");
  fs::remove(dir.path() / "lf.qb");

  // The value keeps its LF bytes; its blanks at the end go, and a closing
  // quote goes in before its ";". No DATA keyword is seen: the array is
  // empty.
  PieceReader script(dir.path() / "lf.qb.js");
  ASSERT_EQ(script.Next(kPreamble.size() + head.size()), kPreamble + head);
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(script.Next(numbers.size()) == numbers) << "mebibyte " << i;
  EXPECT_EQ(script.Next(100), "\";\r\nNVAR=0;\r\nDATA=[\r\n];\r\n");
}

TEST(PathologicalTest, AListThatNeverEndsInAMillionLines) {
  // The list takes lines up to the 10001st; every later line is data.
  std::vector<std::string> table = {"STUB=\"x\";", "VALUES(\"x\")=\"v0\","};
  std::vector<std::string> script = {"VAR[0].NAME=\"x\";", "VAR[0].VALUES=[\"v0\","};
  for (int i = 1; i < 999999; ++i) {
    std::string item = std::string("\"v").append(std::to_string(i)).append("\",");
    table.push_back(item);
    if (i == 10000) script.insert(script.end(), {"NVAR=1;", "DATA=[", "\"v0\","});
    script.push_back(i < 10000 ? item : std::string(",").append(item));
  }
  script.push_back("];");
  ASSERT_EQ(table.size(), 1000000u);
  TempDir dir;
  dir.Write("list.qb", Lines(table));
  RunResult run = RunQuorjet(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, "IN: list.qb\r\nNfiles: 1 Press Enter\r\n");
  EXPECT_TRUE(dir.Read("list.qb.js") == kPreamble + Lines(script));
}

TEST(PathologicalTest, ARunTakesAtMost10001Files) {
  if (kWindowsHost) {
    GTEST_SKIP() << "under Wine, 20000 files take minutes; the stop is the portable loop's, which "
                    "ConvertFileTest.ARunStopsAfter10001Files checks here, and tests/many_files.cmake runs "
                    "the program over a folder of many tables";
  }
  // One folder for both runs, the second with one more table.
  TempDir dir;
  for (int i = 0; i < 10001; ++i) dir.Write(std::to_string(i).append(".qb"), kSmallTable);
  for (int files : {10001, 10002}) {
    SCOPED_TRACE(std::to_string(files) + " files");
    if (files == 10002) {
      // Marks the first run's scripts, so that those of the second show.
      for (int i = 0; i < 10001; ++i) dir.Write(std::to_string(i).append(".qb.js"), "old");
      dir.Write("10001.qb", kSmallTable);
    }
    RunResult run = RunQuorjet(dir.path());
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_TRUE(run.console.ends_with("\r\nNfiles: 10001 Press Enter\r\n"));
    std::vector<std::string> names = NamesOnConsole(run.console);
    std::set<std::string> named(names.begin(), names.end());
    EXPECT_EQ(names.size(), 10001u);
    EXPECT_EQ(named.size(), 10001u);
    // The table left over keeps its old script, if it has one.
    for (int i = 0; i < files; ++i) {
      std::string table = std::to_string(i).append(".qb");
      if (named.count(table)) {
        EXPECT_EQ(dir.Read(table + ".js"), kSmallScript) << table;
      } else if (i < 10001) {
        EXPECT_EQ(dir.Read(table + ".js"), "old") << table;
      } else {
        EXPECT_FALSE(fs::exists(dir.path() / (table + ".js"))) << table;
      }
    }
  }
}

TEST(PathologicalTest, NamesAreTakenAsTheyStand) {
  TempDir dir;
  // The longest name that leaves room for its script's: names may be 255
  // long (bytes on POSIX, UTF-16 units on Windows).
  std::vector<std::string> names = {"with blank.qb", " leading blank.qb", "-v.qb", "--help.qb",
                                    std::string(255 - 3 - 3, 'n') + ".qb"};
  if (!kWindowsHost) {
    // Any bytes make a name here; Windows names are UTF-16, which the
    // Unicode names of the batch tests cover.
    names.insert(names.end(), {"\xe4\xf6\xfc.qb", "\x80\x81\xff.qb", "\xc3\xa4 utf-8.qb"});
  }
  for (const std::string& name : names) dir.Write(name, kSmallTable);
  RunResult run = RunQuorjet(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> named = NamesOnConsole(run.console);
  EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), std::set<std::string>(names.begin(), names.end()));
  EXPECT_EQ(named.size(), names.size());
  for (const std::string& name : names) EXPECT_EQ(dir.Read(name + ".js"), kSmallScript) << name;
}

TEST(PathologicalTest, ANameWithNoRoomForItsScriptEndsTheRun) {
  if (kWindowsHost) {
    GTEST_SKIP() << "Wine reports a name longer than 255 characters as not found (2), not as an invalid "
                    "name: no one name fails alike under Wine and on Windows";
  }
  // 255 bytes is as long as a name can be; the script's name is 3 longer.
  std::string name = std::string(252, 'n') + ".qb";
  TempDir dir;
  dir.Write(name, kSmallTable);
  RunResult run = RunQuorjet(dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.console, "IN: " + name + "\r\nException EInOutError in module " + ProgramName() +
                             " at 00000003.\nInvalid filename.\r\n");
}

}  // namespace
}  // namespace quorjet
