// Failures injected through the platform seam: in a run over three tables,
// every call of every operation fails in turn, with every kind of fault
// code, and each failure must end the run with its one message, leaving the
// scripts finished before it whole and nothing that a buffer still held
// reaching the failing one.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "batch/batch.h"
#include "tests/test_util.h"

namespace quorjet {
namespace {

// A call of the platform seam and the table whose conversion it belongs to:
// from the table's "IN: " line to its script's close; empty between tables.
struct Call {
  IoOperation operation;
  std::string table;
  std::string console_text;  // what a console write passes on
};

struct Injection {
  IoOperation operation;
  int at;  // the failing call of `operation`, counted from 1
  Fault fault;
  int system_error;
  // Every later call of the operation fails too, as a closed console does.
  bool stays_broken = false;
  // The call runs out of memory instead.
  bool out_of_memory = false;
};

// Passes every call on to a MemoryFolder, records it and fails the one
// the fault names. A failing write passes half of its bytes on first, as a
// disk that fills up in the middle of a write does.
class FaultPlatform : public Platform {
 public:
  FaultPlatform(MemoryFolder::Files tables, std::optional<Injection> fault)
      : memory(std::move(tables)), fault_(fault) {}

  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override {
    if (Fails(IoOperation::kSearch)) Fail();
    return std::make_unique<SearchProxy>(*this, memory.Search(pattern));
  }
  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    if (Fails(IoOperation::kOpenForReading)) Fail();
    return std::make_unique<FileProxy>(*this, memory.OpenForReading(name), false);
  }
  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    if (Fails(IoOperation::kCreateForWriting)) Fail();
    return std::make_unique<FileProxy>(*this, memory.CreateForWriting(name, table), true);
  }
  void WriteConsole(std::string_view text) override {
    if (text.starts_with("IN: ")) table_ = text.substr(4, text.size() - 6);
    if (Fails(IoOperation::kConsoleWrite, text)) Fail();
    memory.WriteConsole(text);
  }
  void ReadConsoleLine() override {
    if (Fails(IoOperation::kConsoleRead)) Fail();
    memory.ReadConsoleLine();
  }
  std::string ProgramName() override { return memory.ProgramName(); }

  MemoryFolder memory;
  // Every call made, the failing ones included.
  std::vector<Call> calls;
  // What had reached the scripts' files when the first failure was thrown.
  std::optional<std::map<std::string, std::string>> scripts_at_failure;

 private:
  class SearchProxy : public DirectorySearch {
   public:
    SearchProxy(FaultPlatform& platform, std::unique_ptr<DirectorySearch> search)
        : platform_(platform), search_(std::move(search)) {}
    bool Next(std::string* name) override {
      if (platform_.Fails(IoOperation::kSearch)) platform_.Fail();
      return search_->Next(name);
    }

   private:
    FaultPlatform& platform_;
    std::unique_ptr<DirectorySearch> search_;
  };

  class FileProxy : public File {
   public:
    FileProxy(FaultPlatform& platform, std::unique_ptr<File> file, bool script)
        : platform_(platform), file_(std::move(file)), script_(script) {}
    std::size_t Read(char* buffer, std::size_t capacity) override {
      if (platform_.Fails(IoOperation::kRead)) platform_.Fail();
      return file_->Read(buffer, capacity);
    }
    void Write(const char* data, std::size_t size) override {
      if (platform_.Fails(IoOperation::kWrite)) {
        file_->Write(data, size / 2);
        platform_.Fail();
      }
      file_->Write(data, size);
    }
    void Close() override {
      if (platform_.Fails(IoOperation::kClose)) platform_.Fail();
      file_->Close();
      if (script_) platform_.table_.clear();
    }
    FileIdentity Identity() const override { return file_->Identity(); }

   private:
    FaultPlatform& platform_;
    std::unique_ptr<File> file_;
    bool script_;
  };

  // Records the call; true when it is to fail.
  bool Fails(IoOperation operation, std::string_view console_text = {}) {
    calls.push_back({operation, table_, std::string(console_text)});
    int count = ++counts_[operation];
    return fault_ && fault_->operation == operation &&
           (count == fault_->at || (fault_->stays_broken && count > fault_->at));
  }

  [[noreturn]] void Fail() {
    if (!scripts_at_failure) scripts_at_failure = memory.written();
    if (fault_->out_of_memory) throw std::bad_alloc();
    throw IoError(fault_->operation, fault_->fault, fault_->system_error);
  }

  std::optional<Injection> fault_;
  std::string table_;
  std::map<IoOperation, int> counts_;
};

// Data lines enough for a table and a script of more than 2 MiB: with the
// program's 64 KiB reads and 1 MiB blocks, many reads and three writes, the
// first, one between and the last. Each failing read converts the table up
// to it, so the cases' time grows with the square of the reads.
std::string LargeTable() {
  std::string table = Lines({"STUB=\"region\";", "HEADING=\"year\";", "VALUES(\"region\")=\"North\",\"South\";",
                             "TITLE=\"Many numbers\";", "DATA="});
  std::string numbers;
  for (int i = 0; i < 30; ++i) numbers.append(" ").append(std::to_string(1000 + i));
  for (int i = 0; i < 14000; ++i) table.append(std::to_string(i)).append(numbers).append("\r\n");
  return table;
}

const MemoryFolder::Files& ThreeTables() {
  static const MemoryFolder::Files tables = {
      {"a.qb", Lines({"STUB=\"sex\";", "VALUES(\"sex\")=\"men\",\"women\";", "NOTE=\"first\"", "\"second\";", "DATA=",
                      "10 20;"})},
      {"b.qb", LargeTable()},
      {"c.qb", "HEADING=\"x\";\rDATA=1 2\r3 4;\r"},
  };
  return tables;
}

// The run without a fault, against which every faulty run is measured.
const FaultPlatform& CleanRun() {
  static FaultPlatform run(ThreeTables(), std::nullopt);
  static const int exit_code = RunBatch(run);
  EXPECT_EQ(exit_code, 0);
  return run;
}

// Every kind of fault, and a system error reported by its number. No fault
// text ends with a full stop of its own, so each message gets exactly one
// appended: the rule that keeps a text's own full stop has no failure that
// reaches it.
const struct {
  Fault fault;
  int system_error;
  const char* text;
  const char* name;  // in the names of the tests
} kFaultTexts[] = {
    {Fault::kFileNotFound, 2, "File not found.", "FileNotFound"},
    {Fault::kInvalidFilename, 0, "Invalid filename.", "InvalidFilename"},
    {Fault::kTooManyOpenFiles, 24, "Too many open files.", "TooManyOpenFiles"},
    {Fault::kFileAccessDenied, 13, "File access denied.", "FileAccessDenied"},
    {Fault::kDiskFull, 28, "Disk full.", "DiskFull"},
    {Fault::kSystemError, 5, "I/O error 5.", "IoError5"},
};

std::string Message(IoOperation operation, const char* text) {
  return "Exception EInOutError in module quorjet at 0000000" + std::to_string(static_cast<int>(operation)) +
         ".\n" + text + "\r\n";
}

const std::string kOutOfMemory = "Exception EOutOfMemory in module quorjet at 00000009.\nOut of memory.\r\n";

const IoOperation kOperations[] = {
    IoOperation::kSearch, IoOperation::kOpenForReading, IoOperation::kCreateForWriting, IoOperation::kRead,
    IoOperation::kWrite,  IoOperation::kClose,          IoOperation::kConsoleWrite,     IoOperation::kConsoleRead,
};

// Where in the clean run the fault strikes: the index of its call.
std::size_t FailingCall(const Injection& fault) {
  const std::vector<Call>& calls = CleanRun().calls;
  int count = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].operation == fault.operation && ++count == fault.at) return i;
  }
  return calls.size();
}

int CallsOf(IoOperation operation) {
  int count = 0;
  for (const Call& call : CleanRun().calls) count += call.operation == operation;
  return count;
}

// Scripts are too long to show whole: a mismatch shows where they part.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t common = 0;
  while (common < actual.size() && common < expected.size() && actual[common] == expected[common]) ++common;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " are expected, the first " << common << " the same";
}

// Runs the three tables with `fault` and checks what the run leaves behind
// against the clean run, up to the failing call. `message` is the console's
// last text, empty when the console stays broken.
void ExpectFailedRun(const Injection& fault, const std::string& message) {
  const FaultPlatform& clean = CleanRun();
  std::size_t failing = FailingCall(fault);
  ASSERT_LT(failing, clean.calls.size()) << "the clean run has no such call";
  FaultPlatform run(ThreeTables(), fault);
  EXPECT_EQ(RunBatch(run), 1);

  // Up to the failing call the run is the clean one; what the console got
  // before it stays, then comes the message.
  std::string console;
  std::map<std::string, bool> converted;  // table: finished before the failure
  std::string failing_table = clean.calls[failing].table;
  bool created = false;  // the failing table's script was created
  for (std::size_t i = 0; i < failing; ++i) {
    const Call& call = clean.calls[i];
    console += call.console_text;
    if (!call.table.empty()) converted[call.table] = call.table != failing_table;
    created |= call.table == failing_table && call.operation == IoOperation::kCreateForWriting;
  }
  EXPECT_EQ(run.memory.console(), console + message);
  // Only the wait for Enter comes after the count.
  if (fault.operation != IoOperation::kConsoleRead) {
    EXPECT_EQ(run.memory.console().find("Nfiles:"), std::string::npos);
  }

  ASSERT_TRUE(run.scripts_at_failure.has_value());
  // Nothing reached any script after the failure: bytes the writer held
  // back are lost, not written by some later cleanup.
  EXPECT_EQ(run.memory.written().size(), run.scripts_at_failure->size());
  for (const auto& [script, bytes] : *run.scripts_at_failure) {
    EXPECT_TRUE(SameBytes(run.memory.written().at(script), bytes)) << script << " against its bytes at the failure";
  }
  // The scripts finished before the failure are in place; the failing one
  // never takes its place, whatever part of it was written.
  for (const auto& [table, content] : ThreeTables()) {
    std::string script = table + ".js";
    const std::string& complete = clean.memory.files().at(script);
    if (converted[table]) {
      EXPECT_TRUE(SameBytes(run.memory.files().at(script), complete)) << script;
    } else {
      EXPECT_EQ(run.memory.files().count(script), 0u) << script;
    }
    if (table == failing_table && created) {
      std::string_view left = run.memory.written().at(script);
      EXPECT_TRUE(SameBytes(left, std::string_view(complete).substr(0, left.size()))) << script << " as a prefix";
    }
  }
}

std::string Describe(const Injection& fault) {
  return "operation " + std::to_string(static_cast<int>(fault.operation)) + ", call " + std::to_string(fault.at) +
         ", fault " + std::to_string(static_cast<int>(fault.fault)) + (fault.stays_broken ? ", stays broken" : "");
}

TEST(FaultInjectionTest, TheCleanRunMakesEveryKindOfCall) {
  const FaultPlatform& clean = CleanRun();
  EXPECT_EQ(clean.memory.console(), "IN: a.qb\r\nIN: b.qb\r\nIN: c.qb\r\nNfiles: 3 Press Enter\r\n");
  EXPECT_EQ(clean.memory.files().size(), 6u);
  for (IoOperation operation : kOperations) EXPECT_GE(CallsOf(operation), 1) << static_cast<int>(operation);
  // The large table makes the failures strike in the middle of a file too.
  int reads_of_b = 0, writes_of_b = 0;
  for (const Call& call : clean.calls) {
    reads_of_b += call.table == "b.qb" && call.operation == IoOperation::kRead;
    writes_of_b += call.table == "b.qb" && call.operation == IoOperation::kWrite;
  }
  EXPECT_GE(reads_of_b, 4);
  EXPECT_GE(writes_of_b, 3);
}

// One test for each operation and kind of fault, so that they run side by
// side: under valgrind all of them in one would take minutes.
class FailingCallTest : public ::testing::TestWithParam<std::tuple<IoOperation, std::size_t>> {};

TEST_P(FailingCallTest, EveryFailingCallEndsTheRunWithItsMessage) {
  const auto [operation, kind] = GetParam();
  const auto& fault_text = kFaultTexts[kind];
  for (int at = 1; at <= CallsOf(operation); ++at) {
    // A failing console write leaves the console usable for the message
    // that follows it.
    Injection fault{operation, at, fault_text.fault, fault_text.system_error};
    SCOPED_TRACE(Describe(fault));
    ExpectFailedRun(fault, Message(operation, fault_text.text));
    if (HasFailure()) return;
  }
}

// The test's name for the operation it fails and the fault: Read_DiskFull.
std::string FailingCallName(const ::testing::TestParamInfo<FailingCallTest::ParamType>& info) {
  constexpr const char* kOperationNames[] = {"Search", "OpenForReading", "CreateForWriting", "Read",
                                             "Write",  "Close",          "ConsoleWrite",     "ConsoleRead"};
  const auto [operation, kind] = info.param;
  return std::string(kOperationNames[static_cast<int>(operation) - 1]) + "_" + kFaultTexts[kind].name;
}

INSTANTIATE_TEST_SUITE_P(FaultInjectionTest, FailingCallTest,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::Range<std::size_t>(0, std::size(kFaultTexts))),
                         FailingCallName);

TEST(FaultInjectionTest, RunningOutOfMemoryEndsTheRunLikeAFailure) {
  // Memory runs out where a file's lines are read and its script written.
  for (IoOperation operation : {IoOperation::kRead, IoOperation::kWrite}) {
    for (int at = 1; at <= CallsOf(operation); ++at) {
      Injection fault{operation, at, Fault::kSystemError, 0, false, true};
      SCOPED_TRACE(Describe(fault) + ", out of memory");
      ExpectFailedRun(fault, kOutOfMemory);
      if (HasFailure()) return;
    }
  }
}

TEST(FaultInjectionTest, AConsoleThatStaysBrokenEndsTheRunSilently) {
  // The message itself fails too: the exit code is all that is left.
  for (int at = 1; at <= CallsOf(IoOperation::kConsoleWrite); ++at) {
    Injection fault{IoOperation::kConsoleWrite, at, Fault::kSystemError, 32, true};
    SCOPED_TRACE(Describe(fault));
    ExpectFailedRun(fault, "");
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace quorjet
