// Whole runs that a case folder of tests/cli cannot hold: the built program
// in a fresh folder given names, marks, links or standard streams that git
// does not keep or that depend on the system; and the per-file cycle in
// memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>

#include "batch/batch.h"
#include "text/reader.h"
#include "tests/test_util.h"

namespace quorjet {
namespace {

namespace fs = std::filesystem;

const std::string kRoadTable = Lines({
    "CHARSET=\"ANSI\";",
    "LAST-UPDATE=\"2001\";",
    "DECIMALS=0;",
    "STUB=\"region\";",
    "HEADING=\"sex\";",
    "VALUES(\"region\")=\"North\",\"South\";",
    "VALUES(\"sex\")=\"men\",\"women\";",
    "CODES(\"region\")=\"01\",\"02\";",
    "ELIMINATION(\"sex\")=YES;",
    "NOTE=\"first part \"",
    "\"second part\";",
    "TIMEVAL(\"year\")=\"2000\",\"2001\";",
    "DATA=",
    "10 20",
    "30 40;",
});

const std::string kRoadScript = kPreamble + Lines({
                                                "CHARSET=\"ANSI\";",
                                                "LAST_UPDATE=\"2001\";",
                                                "DECIMALS=\"0\";",
                                                "VAR[0].NAME=\"region\";",
                                                "VAR[1].NAME=\"sex\";",
                                                "VAR[0].VALUES=[\"North\",\"South\"];",
                                                "VAR[1].VALUES=[\"men\",\"women\"];",
                                                "VAR[0].CODES=[\"01\",\"02\"];",
                                                "VAR[1].ELIMINATION=\"YES\";",
                                                "NOTE=\"first part \"",
                                                "+\"second part\";",
                                                "TIMEVAL='\"2000\",\"2001\"';",
                                                "NVAR=2;",
                                                "DATA=[",
                                                "10,20",
                                                ",30,40",
                                                "];",
                                            });

TEST(BatchRunTest, ReadOnlyAndHiddenTablesAreConverted) {
  // Marks that git does not keep, and so no case folder of tests/cli holds.
  TempDir dir;
  for (const char* name : {"c.Qb", ".hidden.qb"}) dir.Write(name, kSmallTable);
  MarkHidden(dir.path() / ".hidden.qb");
  fs::permissions(dir.path() / "c.Qb", fs::perms::owner_read);

  RunResult run = RunQuorjet(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> names = NamesOnConsole(run.console);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"c.Qb", ".hidden.qb"}));
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(run.console.ends_with("\r\nNfiles: 2 Press Enter\r\n")) << run.console;
  for (const std::string& name : names) EXPECT_EQ(dir.Read(name + ".js"), kSmallScript) << name;
  // Windows cannot remove a read-only file.
  fs::permissions(dir.path() / "c.Qb", fs::perms::owner_write, fs::perm_options::add);
}

TEST(BatchRunTest, EveryNameIsItsOwnFile) {
  // Names that a code page would fold into one another or lose, and device
  // names. Each table holds its own number, so that no script can pass for
  // another's. The scripts are the same bytes on every system.
  const struct {
    const char* name;
    const char* shown_in_1252;  // on the console of the Windows build, in code page 1252
  } cases[] = {
      {"\u03A9mega.qb", "Omega.qb"},         {"Omega.qb", "Omega.qb"},
      {"\u4E2D\u6587.qb", "??.qb"},          {"\u0141\u00F3d\u017A.qb", "L\xF3" "dz.qb"},
      {"caf\u00E9.qb", "caf\xE9.qb"},        {"nul.qb", "nul.qb"},
      {"con.qb", "con.qb"},
  };
  TempDir dir;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    dir.Write(cases[i].name, "DATA=" + std::to_string(i) + ";\r\n");
  }
  RunResult run = RunQuorjet(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.console.ends_with("\r\nNfiles: 7 Press Enter\r\n")) << run.console;
  std::vector<std::string> named = NamesOnConsole(run.console);
  std::multiset<std::string> expected;
  for (const auto& c : cases) expected.insert(kWindowsHost ? c.shown_in_1252 : c.name);
  if (!kWindowsHost || AnsiCodePage() == 1252) {
    EXPECT_EQ(std::multiset<std::string>(named.begin(), named.end()), expected);
  } else {
    EXPECT_EQ(named.size(), std::size(cases));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(dir.Read(std::string(cases[i].name) + ".js"),
              kPreamble + Lines({"NVAR=0;", "DATA=[", std::to_string(i) + ";", "];"}))
        << cases[i].name;
  }
}

TEST(BatchRunTest, ATablePastThe260CharacterLimit) {
  // The folder stays below 260 characters, as the folder a program starts
  // in must on Windows (and under Wine); the table's and the script's full
  // paths go past it.
  TempDir dir;
  std::string folder(230 - dir.path().native().size(), 'f');
  fs::create_directory(dir.path() / folder);
  std::string name = std::string(80, 't') + ".qb";
  ASSERT_GT((dir.path() / folder / name).native().size(), 300u);
  dir.Write(folder + "/" + name, kRoadTable);
  RunResult run = RunQuorjet(dir.path() / folder);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, "IN: " + name + "\r\nNfiles: 1 Press Enter\r\n");
  EXPECT_EQ(dir.Read(folder + "/" + name + ".js"), kRoadScript);
}

TEST(BatchRunTest, TheWaitEndsAtEnterWhileTheInputStaysOpen) {
  for (const char* enter : {"\n", "\r\n", "\r", "typed text\n"}) {
    TempDir dir;
    RunResult run = RunQuorjet(dir.path(), {.input = enter, .keep_input_open = true});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.console, "Nfiles: 0 Press Enter\r\n");
  }
}

TEST(BatchRunTest, AScriptNeverReplacesItsOwnTable) {
  using Links = void (*)(const TempDir& dir);
  const struct {
    const char* name;
    const char* holder;  // the file that holds the table's bytes
    Links make;
  } cases[] = {
      {"the script's name links to the table", "t.qb",
       [](const TempDir& dir) { fs::create_symlink("t.qb", dir.path() / "t.qb.js"); }},
      {"the table links to the script's name", "t.qb.js",
       [](const TempDir& dir) { fs::create_symlink("t.qb.js", dir.path() / "t.qb"); }},
      {"a hard link", "t.qb",
       [](const TempDir& dir) { fs::create_hard_link(dir.path() / "t.qb", dir.path() / "t.qb.js"); }},
      {"an absolute link", "t.qb",
       [](const TempDir& dir) { fs::create_symlink(fs::absolute(dir.path() / "t.qb"), dir.path() / "t.qb.js"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* name : {"a.qb", "b.qb"}) dir.Write(name, kSmallTable);
    dir.Write(c.holder, kRoadTable);
    try {
      c.make(dir);
    } catch (const fs::filesystem_error& error) {
      // The Windows build's library makes no symbolic links; the hard link
      // still runs there.
      if (kWindowsHost) continue;
      throw;
    }
    RunResult run = RunQuorjet(dir.path());
    ExpectFailure(dir, run, "t.qb", Failure("00000003", "File access denied"));
    EXPECT_EQ(dir.Read(c.holder), kRoadTable);
  }
}

TEST(BatchRunTest, AScriptHardLinkedToAnotherTableLeavesThatTable) {
  // The script's name gets a new file of its own; the file's other name
  // keeps its bytes.
  TempDir dir;
  dir.Write("a.qb", kSmallTable);
  dir.Write("b.qb", kRoadTable);
  fs::create_hard_link(dir.path() / "b.qb", dir.path() / "a.qb.js");
  RunResult run = RunQuorjet(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("a.qb.js"), kSmallScript);
  EXPECT_EQ(dir.Read("b.qb"), kRoadTable);
  EXPECT_EQ(dir.Read("b.qb.js"), kRoadScript);
}

TEST(BatchRunTest, NoStandardInputEndsTheWait) {
  TempDir dir;
  dir.Write("road.qb", kRoadTable);
  RunResult run = RunQuorjet(dir.path(), {.no_input = true});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, "IN: road.qb\r\nNfiles: 1 Press Enter\r\n");
  EXPECT_EQ(dir.Read("road.qb.js"), kRoadScript);
}

TEST(BatchRunTest, NoStandardOutputTouchesNoTable) {
  TempDir dir;
  dir.Write("road.qb", kRoadTable);
  RunResult run = RunQuorjet(dir.path(), {.no_console = true});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir.path() / "road.qb.js"));
  EXPECT_EQ(dir.Read("road.qb"), kRoadTable);
}

TEST(BatchRunTest, AClosedConsoleIsAFailureNotASignal) {
  TempDir dir;
  dir.Write("a.qb", kSmallTable);
  RunResult run = RunQuorjet(dir.path(), {.close_console = true});
  EXPECT_EQ(run.exit_code, 1);
}

TEST(FailureMessageTest, NamesTheSpotAndTheFault) {
  struct {
    IoOperation operation;
    Fault fault;
    int system_error;
    const char* message;
  } cases[] = {
      {IoOperation::kOpenForReading, Fault::kFileNotFound, 2, "at 00000002.\nFile not found.\r\n"},
      {IoOperation::kOpenForReading, Fault::kInvalidFilename, 36, "at 00000002.\nInvalid filename.\r\n"},
      {IoOperation::kCreateForWriting, Fault::kTooManyOpenFiles, 24, "at 00000003.\nToo many open files.\r\n"},
      {IoOperation::kCreateForWriting, Fault::kFileAccessDenied, 0, "at 00000003.\nFile access denied.\r\n"},
      {IoOperation::kWrite, Fault::kDiskFull, 27, "at 00000005.\nDisk full.\r\n"},
      // A system error's number never borrows the text of a fault that
      // happens to share it.
      {IoOperation::kRead, Fault::kSystemError, 5, "at 00000004.\nI/O error 5.\r\n"},
      {IoOperation::kClose, Fault::kSystemError, 101, "at 00000006.\nI/O error 101.\r\n"},
      {IoOperation::kConsoleWrite, Fault::kSystemError, 32, "at 00000007.\nI/O error 32.\r\n"},
      {IoOperation::kConsoleRead, Fault::kSystemError, 1450, "at 00000008.\nI/O error 1450.\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureMessage("quorjet.exe", IoError(c.operation, c.fault, c.system_error)),
              std::string("Exception EInOutError in module quorjet.exe ") + c.message);
  }
  EXPECT_EQ(OutOfMemoryMessage("quorjet"), "Exception EOutOfMemory in module quorjet at 00000009.\nOut of memory.\r\n");
}

TEST(ConvertFileTest, NoScriptDependsOnTheFileBeforeIt) {
  // A first line without "=" is skipped, whether or not the file before
  // ended its header with DATA.
  const std::string second = "x 1\r\nDATA=\r\n3 4;";
  const std::string alone = kPreamble + Lines({"NVAR=0;", "DATA=[", "3,4", "];"});
  MemoryFolder folder({{"first.qb", "STUB=\"a\",\"b\";\r\nDATA=1 2;"}, {"second.qb", second}});
  EXPECT_EQ(RunBatch(folder), 0);
  EXPECT_EQ(folder.files().at("second.qb.js"), alone);
  EXPECT_EQ(folder.console(), "IN: first.qb\r\nIN: second.qb\r\nNfiles: 2 Press Enter\r\n");
}

TEST(ConvertFileTest, TheCurrentLineEndsWithItsTable) {
  // A DATA line of some buffers' length is viewed where the table maps;
  // once the table is gone, the state holds nothing of it. Reading a view
  // of the freed bytes is what AddressSanitizer reports.
  const std::string data_line = "DATA=" + std::string(3 * LineReader::kDefaultBufferSize, '7');
  for (const std::string& table : {Lines({"STUB=\"a\";", data_line, "1 2;"}), "STUB=\"a\";\r\n" + data_line}) {
    MemoryFolder folder({{"t.qb", table}});
    ConversionState state;
    ConvertFile(folder, "t.qb", state);
    ASSERT_EQ(folder.Take("t.qb"), table);
    // Copied, so that every byte of the line is read.
    EXPECT_TRUE(std::string(std::string_view(state.CurrentLine)).empty()) << table.size();
  }
}

TEST(ConvertFileTest, ARunStopsAfter10001Files) {
  std::vector<std::pair<std::string, std::string>> tables;
  for (int i = 0; i < 10003; ++i) tables.emplace_back(std::to_string(i) + ".qb", "");
  MemoryFolder folder(tables);
  EXPECT_EQ(RunBatch(folder), 0);
  // In name order, the last two are left: 9998.qb and 9999.qb.
  EXPECT_EQ(folder.files().size(), 10003u + 10001u);
  EXPECT_EQ(folder.files().count("10000.qb.js"), 1u);
  EXPECT_EQ(folder.files().count("9998.qb.js"), 0u);
  EXPECT_EQ(folder.console().substr(folder.console().size() - 27), "Nfiles: 10001 Press Enter\r\n");
}

}  // namespace
}  // namespace quorjet
