// Shared test fixtures: the in-memory platform, the translation of one
// table in memory, a scoped temporary folder and a launcher for the built
// program.
#ifndef QUORJET_TESTS_TEST_UTIL_H_
#define QUORJET_TESTS_TEST_UTIL_H_

#include <cstddef>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "header/conversion_state.h"
#include "platform/platform.h"
#include "platform/platform_memory.h"

namespace quorjet {

// The five lines that begin every script, each ended with CR LF.
inline const std::string kPreamble =
    "/* JavaScript version of QUORBEL file. Created with Quorjet.exe from Velmora (Orrikan). */ \r\n"
    "var VAR = new Array(10); \r\n"
    "function QBVAR(n,v,c,d,e) {this.NAME=n; this.VALUES=v; this.CODES=c; this.DOMAIN=d; this.ELIMINATION=e; } \r\n"
    "for (i=0;i<10;i++) { VAR[i] = new QBVAR('','','','',''); } \r\n"
    "/***************************************************************/ \r\n";

// A small table and its script.
inline const std::string kSmallTable = "DATA=1 2;\r\n";
inline const std::string kSmallScript = kPreamble + "NVAR=0;\r\nDATA=[\r\n1,2;\r\n];\r\n";

// The script statements that the header and data translation write for
// `table` (everything after the preamble), with one-byte and odd-sized
// buffers checked to give the same bytes. `state` receives the final state.
std::string Translate(std::string_view table, ConversionState* state = nullptr);

// Lines joined with CR LF, each one ended.
std::string Lines(const std::vector<std::string>& lines);

// The names of a run's "IN: " lines, in console order.
std::vector<std::string> NamesOnConsole(const std::string& console);

// A fresh folder below `base`, the system's temporary folder unless told,
// removed with all it holds when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, std::string_view content) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int exit_code;
  std::string console;
  // The program's peak resident memory in KiB, mapped table pages included
  // (POSIX only; 0 elsewhere).
  long peak_kib = 0;
};

struct RunOptions {
  // What the pipe on standard input holds.
  std::string input{};
  // Keeps the pipe open until the program has ended, so that only the bytes
  // of `input` can end its wait.
  bool keep_input_open = false;
  // Closes the console pipe before the program writes to it.
  bool close_console = false;
  // Starts the program with no standard input, or no standard output, at all.
  bool no_input = false;
  bool no_console = false;
  std::vector<std::string> arguments{};
  // Bytes of data memory (heap and private mappings) the program may take,
  // as `ulimit -d` sets it; 0 for no limit. POSIX only.
  std::size_t data_limit = 0;
#ifndef _WIN32
  // Runs in the started process just before the program replaces it: its
  // limits, the modes of its standard streams, the user it runs as.
  std::function<void()> prepare{};
  // How long to wait before the input is written and the console read.
  std::chrono::milliseconds delay{0};
  // The program to start instead of the built one (ProgramForAnyUser).
  std::filesystem::path program{};
#endif
};

// Whether the tests run on Windows, where some failures cannot be had.
extern const bool kWindowsHost;

// A file name as the program sees it (UTF-8 on Windows, the system's bytes
// elsewhere) as a path.
std::filesystem::path NamePath(const std::string& name);

// `path` as the system takes it exactly: on Windows with the `\\?\` prefix,
// so that `nul.qb` is a file and no length limit applies.
std::filesystem::path VerbatimPath(const std::filesystem::path& path);

// The ANSI code page in which the Windows build writes names to a file or
// pipe; 0 elsewhere, where names go out as they are.
unsigned AnsiCodePage();

// The built program's file name, as its failure message names it.
std::string ProgramName();

// Gives `file` the system's hidden mark, where it has one.
void MarkHidden(const std::filesystem::path& file);

// The failure message of the built program for the `spot` and fault text.
std::string Failure(const char* spot, const char* text);

// Checks the console of a failed run: the "IN: " lines, then `message`; the
// failing file named last; every file named before it converted completely
// to kSmallScript.
void ExpectFailure(const TempDir& dir, const RunResult& run, const std::string& failing, const std::string& message);

// Runs the built quorjet in `folder`.
RunResult RunQuorjet(const std::filesystem::path& folder, const RunOptions& options = {});

#ifndef _WIN32
// A copy of the built program that any user may start, for a run as another
// user: the build may lie in a folder private to its owner, TMPDIR may name
// one. Removed when the object goes.
class ProgramForAnyUser {
 public:
  ProgramForAnyUser();
  const std::filesystem::path& path() const { return path_; }

 private:
  TempDir dir_;
  std::filesystem::path path_;
};

// A run of the built quorjet that goes on while the test does something
// else; Finish waits for its end.
class StartedRun {
 public:
  StartedRun(const std::filesystem::path& folder, const RunOptions& options);
  pid_t pid() const { return pid_; }
  RunResult Finish();

 private:
  RunOptions options_;
  pid_t pid_;
  int input_;
  int console_;
};
#endif

}  // namespace quorjet

#endif  // QUORJET_TESTS_TEST_UTIL_H_
