// The NVAR statement and the DATA array.
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "data/kernels.h"
#include "data/lines.h"
#include "tests/test_util.h"

namespace quorjet {
namespace {

using namespace std::string_literals;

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

TEST(DataTest, BlanksNulCtrlZAndLineEnds) {
  const std::string blanks(300, ' ');
  struct {
    const char* name;
    std::string table;
    std::vector<std::string> data;
  } cases[] = {
      {"spaces after a NUL stay", Lines({"DATA=", "1 2\0 3 4"s, "5 6\0 7;"s}), {"1,2\0 3 4"s, ",5,6\0 7"s}},
      {"NUL bytes at either end are blanks", Lines({"DATA=", "\0 1 2 \0"s, "\0;\0"s}), {"1,2"}},
      {"a bare LF stays inside a line", "DATA=\r\n1\n2 3\n\r\n\n4 5\r", {"1\n2,3", ",4,5"}},
      {"CR alone and CR CR LF end lines", "DATA=\r1 2\r\r\n3 4\r", {"1,2", ",3,4"}},
      {"Ctrl-Z ends the line it is in", "DATA=\r\n1 2\r\n3 4 \x1a 5\r\n", {"1,2", ",3,4"}},
      {"Ctrl-Z in the blanks before a line", "DATA=\r\n1 2\r\n  \x1a" "3\r\n", {"1,2"}},
      {"no line end at the end", "DATA=\r\n1 2\r\n3 4 ;  ", {"1,2", ",3,4,"}},
      {"long blank runs inside and before the final ;",
       Lines({"DATA=", "1" + blanks + "2" + blanks + ";" + std::string(100, '\t'), "3"}),
       {"1" + std::string(300, ',') + "2" + std::string(300, ','), "3"}},
      {"a one-byte line after long blanks", Lines({"DATA=", "1 2", blanks + "7" + blanks}), {"1,2", "7"}},
      {"two semicolons", Lines({"DATA=", "1 2", ";;", "; ;"}), {"1,2", ",;", ",;,"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Translate(c.table), "NVAR=0;\r\nDATA=[\r\n" + Lines(c.data) + "];\r\n") << c.name;
  }
}

// Translate checks every version of the loop with buffers of 1, 3 and 64
// bytes against the plain one; here each ending falls at every offset of
// those buffers' edges.
TEST(DataTest, LineEndsAtEveryOffset) {
  for (const std::string& ending : {"\r"s, "\r\n"s, " \r\n"s, ";\r\n"s, "\r\r\n"s, "\0\r"s}) {
    for (std::size_t shift = 0; shift < 70; ++shift) {
      std::string table = "DATA=\r\n" + std::string(shift, 'x');
      for (int i = 0; i < 5; ++i) table += std::string(i, ' ') + "1 23 4" + ending;
      Translate(table);
    }
  }
}

TEST(DataTest, EveryKindOfLineAfterEveryOther) {
  EXPECT_EQ(Translate("DATA=\r\n1 2\r\n7\r\n8 9;\r\n 3 4 \r\n;\r\n5 6"),
            Lines({"NVAR=0;", "DATA=[", "1,2", "7", ",8,9", ",3,4", ",5,6", "];"}));
  // The fused pass takes runs of ordinary lines in a loop of its own and
  // leaves every other kind to its general steps: each kind after each
  // other, with each line ending, in every version and buffer size. A
  // vector kernel may stop its ordinary lines at any control byte or byte
  // from 0x80 on, none of which ends a line: such bytes inside a line, in
  // its first step and past it.
  const std::string past_a_step = std::string(40, '5') + " \xe4\x1f 6\t7 \n8";
  const std::vector<std::string> kinds = {"1 23 4", "7",          "8 9;", "4 5 \t", " \t6 7",    ";",
                                          "1\0 2"s, "",           "ab;c", "1\t2",   "3 \xff\x01 4", past_a_step};
  for (const char* ending : {"\r\n", "\r", "\r\r\n", "\r\n\n"}) {
    std::string table = "DATA=\r\n";
    for (const std::string& a : kinds) {
      for (const std::string& b : kinds) table += a + ending + b + ending + "12 34" + ending;
    }
    Translate(table);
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

// The kernels this build has, each under its version.
const std::pair<DataPath, LineLoop> kBuiltKernels[] = {
    {DataPath::kPlain, WritePlainLines},
    {DataPath::kSwar, WriteFusedLinesSwar},
#if defined(__x86_64__)
    {DataPath::kSse2, WriteFusedLinesSse2},
    {DataPath::kAvx2, WriteFusedLinesAvx2},
#elif defined(__aarch64__)
    {DataPath::kNeon, WriteFusedLinesNeon},
#endif
};

TEST(KernelChoiceTest, EachProcessorGetsTheFastestKernelItRuns) {
#if defined(__x86_64__)
  const DataPath with_avx2 = DataPath::kAvx2, without_avx2 = DataPath::kSse2;
#elif defined(__aarch64__)
  const DataPath with_avx2 = DataPath::kNeon, without_avx2 = DataPath::kNeon;
#else
  const DataPath with_avx2 = DataPath::kSwar, without_avx2 = DataPath::kSwar;
#endif
  EXPECT_EQ(FastestDataPath({.avx2 = true}), with_avx2);
  EXPECT_EQ(FastestDataPath({.avx2 = false}), without_avx2);
  // A version, forced, runs its own kernel, on a processor that has it.
  for (DataPath path : kDataPaths) {
    LineLoop expected = nullptr;
    for (const auto& [built, kernel] : kBuiltKernels) {
      if (built == path) expected = kernel;
    }
    EXPECT_EQ(LineLoopFor(path, {.avx2 = true}), expected) << DataPathName(path);
  }
  EXPECT_FALSE(CanRun(DataPath::kAvx2, {.avx2 = false}));
}

TEST(KernelChoiceTest, ThisProcessorGetsItsFastestKernel) {
  EXPECT_EQ(FastestDataPath(), FastestDataPath(ThisProcessor()));
  EXPECT_NE(FastestDataPath(), DataPath::kPlain);
#if defined(__x86_64__) && defined(__linux__)
  // The processor's flags as the system lists them, not as the program
  // asks the processor: with AVX2 (and BMI1, which comes with it) a run
  // never takes SSE2.
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string flags;
  for (std::string line; flags.empty() && std::getline(cpuinfo, line);) {
    if (line.starts_with("flags")) flags = line + " ";
  }
  ASSERT_FALSE(flags.empty());
  const bool avx2 = flags.find(" avx2 ") != std::string::npos && flags.find(" bmi1 ") != std::string::npos;
  EXPECT_EQ(ThisProcessor().avx2, avx2);
  EXPECT_EQ(FastestDataPath(), avx2 ? DataPath::kAvx2 : DataPath::kSse2);
  EXPECT_EQ(LineLoopFor(FastestDataPath()), avx2 ? &WriteFusedLinesAvx2 : &WriteFusedLinesSse2);
#endif
}

}  // namespace
}  // namespace quorjet
