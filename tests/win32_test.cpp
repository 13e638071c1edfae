// The Win32 backend: its pure parts (names between UTF-8 and UTF-16, exact
// paths, the fault-code map, what the console is given) and what a run
// does with files that Windows holds on to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h would rename the seam's WriteConsole to WriteConsoleA here.
#undef WriteConsole

#include "platform/platform.h"
#include "platform/win32.h"
#include "tests/test_util.h"

namespace quorjet::win32 {
namespace {

TEST(Win32NamesTest, TravelBetweenUtf16AndUtf8Unchanged) {
  const struct {
    std::wstring utf16;
    std::string utf8;
  } cases[] = {
      {L"road.qb", "road.qb"},
      {L"caf\u00E9 \u0141\u00F3d\u017A", "caf\xC3\xA9 \xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {L"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
      {L"\U0001F600.qb", "\xF0\x9F\x98\x80.qb"},
      // Lone surrogates, which a Windows name may hold, keep their place.
      {std::wstring(L"a") + wchar_t(0xD800) + L"b", "a\xED\xA0\x80" "b"},
      {std::wstring(L"a") + wchar_t(0xDC00), "a\xED\xB0\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
  }
}

TEST(Win32NamesTest, EachByteThatBeginsNoSequenceBecomesAReplacementCharacter) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"a\x80z", L"a\uFFFDz"},            // a continuation byte alone
      {"a\xC3", L"a\uFFFD"},              // a sequence cut short
      {"\xC0\xAF", L"\uFFFD\uFFFD"},      // an overlong slash
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE4\xB8z", L"\uFFFD\uFFFDz"},    // a sequence broken off
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

TEST(Win32NamesTest, ExactPathsBeginWithTheLongPathPrefix) {
  const struct {
    const wchar_t* directory;
    const wchar_t* path;
  } cases[] = {
      {L"C:\\tables", L"\\\\?\\C:\\tables\\nul.qb"},
      {L"C:\\", L"\\\\?\\C:\\nul.qb"},
      {L"\\\\server\\share\\tables", L"\\\\?\\UNC\\server\\share\\tables\\nul.qb"},
      {L"\\\\?\\C:\\tables", L"\\\\?\\C:\\tables\\nul.qb"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExactPath(c.directory, L"nul.qb"), c.path);
}

TEST(Win32FaultTest, SameFailureSameMessageOnEverySystem) {
  const struct {
    unsigned long system_error;
    Fault fault;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, Fault::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, Fault::kInvalidFilename},
      {ERROR_TOO_MANY_OPEN_FILES, Fault::kTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, Fault::kFileAccessDenied},
      {ERROR_DISK_FULL, Fault::kDiskFull},
      {ERROR_HANDLE_DISK_FULL, Fault::kDiskFull},
      {ERROR_INVALID_NAME, Fault::kInvalidFilename},
      {ERROR_BAD_PATHNAME, Fault::kInvalidFilename},
      {ERROR_FILENAME_EXCED_RANGE, Fault::kInvalidFilename},
      {ERROR_SHARING_VIOLATION, Fault::kFileAccessDenied},
      {ERROR_LOCK_VIOLATION, Fault::kFileAccessDenied},
      {ERROR_NO_SYSTEM_RESOURCES, Fault::kSystemError},
      // Codes that share a number with a fault text of the run-time
      // library are no such fault here.
      {ERROR_TOO_MANY_SEMAPHORES, Fault::kSystemError},
      {ERROR_SEM_USER_LIMIT, Fault::kSystemError},
  };
  for (const auto& c : cases) EXPECT_EQ(FaultOf(c.system_error), c.fault) << c.system_error;
}

// Another program's handle on a file, with the sharing it allows.
class HeldFile {
 public:
  HeldFile(const std::filesystem::path& file, DWORD sharing)
      : handle_(CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << GetLastError();
  }
  ~HeldFile() { CloseHandle(handle_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  HANDLE handle_;
};

// The names in `folder`, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Win32RunTest, AFileAnotherProgramHoldsIsDenied) {
  const std::string old_script = "old script\r\n";
  const struct {
    const char* held;
    DWORD sharing;
    const char* spot;
  } cases[] = {
      {"t.qb", 0, "00000002"},
      {"t.qb.js", 0, "00000003"},
      // Putting the new script in place needs the old one's name.
      {"t.qb.js", FILE_SHARE_READ | FILE_SHARE_WRITE, "00000006"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " at " + c.spot);
    TempDir dir;
    dir.Write("t.qb", kSmallTable);
    dir.Write("t.qb.js", old_script);
    RunResult run;
    {
      HeldFile held(dir.path() / c.held, c.sharing);
      run = RunQuorjet(dir.path());
    }
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.console, "IN: t.qb\r\n" + Failure(c.spot, "File access denied"));
    EXPECT_EQ(dir.Read("t.qb.js"), old_script);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"t.qb", "t.qb.js"})) << "a new file stayed";
  }
}

TEST(Win32ReplaceTest, AFailedReplacementLeavesAWholeScriptOrBothVersions) {
  const struct {
    Standing at_script;
    bool backup_stands;
    Recovery recovery;
  } cases[] = {
      {Standing::kNew, false, Recovery::kDone},
      {Standing::kNew, true, Recovery::kDone},
      // Refused before anything moved (1175, 32), or a copy left beside.
      {Standing::kOld, false, Recovery::kDropNew},
      {Standing::kOld, true, Recovery::kDropNew},
      // Removed while the run wrote, or moved away and the new one not
      // moved in (1177).
      {Standing::kNothing, false, Recovery::kPlaceNew},
      {Standing::kNothing, true, Recovery::kPlaceNew},
      // Another run's script came meanwhile; ours went to the backup name
      // (Wine's clash of two names that differ in letter case only).
      {Standing::kOther, false, Recovery::kDropNew},
      {Standing::kOther, true, Recovery::kKeepBoth},
      {Standing::kUnknown, false, Recovery::kKeepBoth},
      {Standing::kUnknown, true, Recovery::kKeepBoth},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecoveryAfter(c.at_script, c.backup_stands), c.recovery)
        << static_cast<int>(c.at_script) << " " << c.backup_stands;
  }
}

// The current folder, for as long as the object lives.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

TEST(Win32ScriptTest, WhatBecomesOfTheScriptsNameWhileTheNewOneIsWritten) {
  namespace fs = std::filesystem;
  const std::string old_script = "old script\r\n";
  const std::string new_script = "new script\r\n";
  const struct {
    const char* what;
    // Returns the handle it leaves open until the script is closed.
    std::function<std::unique_ptr<HeldFile>(const fs::path&)> meanwhile;
    bool placed;
  } cases[] = {
      {"nothing", [](const fs::path&) { return nullptr; }, true},
      {"removed",
       [](const fs::path& script) {
         fs::remove(script);
         return nullptr;
       },
       true},
      {"replaced",
       [](const fs::path& script) {
         std::ofstream(script, std::ios::binary) << "another\r\n";
         return nullptr;
       },
       true},
      // Held open without the sharing that a new name needs: the old
      // script stays, and nothing of the run's.
      {"held",
       [](const fs::path& script) { return std::make_unique<HeldFile>(script, FILE_SHARE_READ | FILE_SHARE_WRITE); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("t.qb", kSmallTable);
    dir.Write("t.qb.js", old_script);
    InFolder in(dir.path());
    std::unique_ptr<File> table = SystemPlatform().OpenForReading("t.qb");
    std::unique_ptr<File> script = SystemPlatform().CreateForWriting("t.qb.js", *table);
    script->Write(new_script.data(), new_script.size());
    std::unique_ptr<HeldFile> held = c.meanwhile(dir.path() / "t.qb.js");
    if (c.placed) {
      script->Close();
      EXPECT_EQ(dir.Read("t.qb.js"), new_script);
    } else {
      try {
        script->Close();
        ADD_FAILURE() << "no failure";
      } catch (const IoError& error) {
        EXPECT_EQ(error.operation(), IoOperation::kClose);
        EXPECT_EQ(error.fault(), Fault::kFileAccessDenied);
      }
      script.reset();
      held.reset();
      EXPECT_EQ(dir.Read("t.qb.js"), old_script);
    }
    script.reset();
    table->Close();
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"t.qb", "t.qb.js"})) << "a new file stayed";
  }
}

TEST(Win32ScriptDeathTest, ACtrlCRemovesTheScriptUnderWayAndEndsTheRunAsUsual) {
  namespace fs = std::filesystem;
  // The run is a second process, which starts this test anew: the folder
  // is one both find.
  const fs::path folder = fs::absolute("ctrl_c_folder");
  const std::string old_script = "old script\r\n";
  // The code of a run that could not send itself the event.
  constexpr int kNoEvent = 3;
  fs::remove_all(folder);
  fs::create_directory(folder);
  std::ofstream(folder / "t.qb", std::ios::binary) << kSmallTable;
  std::ofstream(folder / "t.qb.js", std::ios::binary) << old_script;
  EXPECT_EXIT(
      {
        InFolder in(folder);
        std::unique_ptr<File> table = SystemPlatform().OpenForReading("t.qb");
        std::unique_ptr<File> script = SystemPlatform().CreateForWriting("t.qb.js", *table);
        script->Write("new", 3);
        // A console of its own, so that the event reaches this process alone.
        FreeConsole();
        if (AllocConsole() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
          for (;;) Sleep(INFINITE);
        }
        std::exit(kNoEvent);
      },
      // The system's own handler's code: STATUS_CONTROL_C_EXIT, or 0 under
      // Wine.
      [](int code) { return code == static_cast<int>(STATUS_CONTROL_C_EXIT) || code == 0; }, "");
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"t.qb", "t.qb.js"})) << "the new file stayed";
  {
    std::ifstream script(folder / "t.qb.js", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(script), {}), old_script);
  }
  fs::remove_all(folder);
}

TEST(Win32ConsoleTest, AFileOrPipeIsNoConsole) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_FALSE(IsRealConsole(write_end));
  EXPECT_FALSE(IsRealConsole(read_end));
  CloseHandle(read_end);
  CloseHandle(write_end);
  wchar_t folder[MAX_PATH], file[MAX_PATH];
  ASSERT_TRUE(GetTempPathW(MAX_PATH, folder) && GetTempFileNameW(folder, L"qj", 0, file));
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(IsRealConsole(handle));
  CloseHandle(handle);
}

TEST(Win32ConsoleTest, AConsoleGetsUtf16AndAFileGetsTheAnsiCodePage) {
  const std::string line = "IN: caf\xC3\xA9 \xE4\xB8\xAD.qb\r\n";
  ConsoleText console = ForConsole(line, true);
  EXPECT_TRUE(console.wide);
  EXPECT_EQ(console.utf16, L"IN: caf\u00E9 \u4E2D.qb\r\n");

  ConsoleText file = ForConsole(line, false);
  EXPECT_FALSE(file.wide);
  if (GetACP() == 1252) {
    EXPECT_EQ(file.ansi, "IN: caf\xE9 ?.qb\r\n");
  } else {
    EXPECT_EQ(file.ansi.substr(0, 4), "IN: ");
  }
  EXPECT_EQ(ForConsole("Nfiles: 7 Press Enter\r\n", false).ansi, "Nfiles: 7 Press Enter\r\n");
}

}  // namespace
}  // namespace quorjet::win32
