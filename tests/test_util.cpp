// Shared test fixtures.
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "data/data_paths.h"
#include "header/header.h"
#include "text/reader.h"
#include "text/writer.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quorjet {

namespace fs = std::filesystem;

namespace {

// Translates tables in memory and runs the built program as a child process, so that tests can
// check scripts, console text and exit codes. Translate sends one table through TranslateWith
// under many buffer sizes and data paths and expects the same script each time. On Windows
// RunQuorjet drives the child itself; elsewhere StartedRun forks it and Finish collects the
// result. In both, the parent closes its copies of the child's pipe ends, since reading the
// console ends only when no writer is left.
std::string TranslateWith(std::string_view table, std::size_t read_chunk, std::size_t reader_buffer,
                          std::size_t writer_block, bool mappable, DataPath path, ConversionState* state) {
  MemoryFile input{std::string(table), read_chunk};
  input.set_mappable(mappable);
  MemoryFile output;
  LineReader in(input, reader_buffer);
  LineWriter out(output, writer_block);
  TranslateHeader(in, out, *state);
  TranslateData(in, out, *state, path);
  out.Close();
  return output.written();
}

}  // namespace

std::string Translate(std::string_view table, ConversionState* state) {
  ConversionState final_state;
  // The reference for the comparisons below: plain path, default buffers, nothing mapped. They
  // show only that the variants agree; whether the script is right is for the caller's expected
  // text.
  std::string script = TranslateWith(table, static_cast<std::size_t>(-1), LineReader::kDefaultBufferSize,
                                     LineWriter::kDefaultBlockSize, false, DataPath::kPlain, &final_state);
  // Every version of the data block's loop, and lines that cross buffer
  // edges, must come out the same, whether a long line is viewed in the
  // mapped table or gathered.
  struct Sizes {
    std::size_t chunk, reader, writer;
  };
  for (DataPath path : kDataPaths) {
    if (!CanRun(path)) continue;
    for (Sizes sizes : {Sizes{static_cast<std::size_t>(-1), LineReader::kDefaultBufferSize,
                              LineWriter::kDefaultBlockSize},
                        Sizes{1, 1, 1}, Sizes{5, 3, 7}, Sizes{2, 64, 2}}) {
      for (bool mappable : {false, true}) {
        // A fresh state for each run, as the translation works on the one passed in. Only the
        // scripts are compared, not the states.
        ConversionState other;
        EXPECT_EQ(TranslateWith(table, sizes.chunk, sizes.reader, sizes.writer, mappable, path, &other), script)
            << "data path " << DataPathName(path) << ", chunk " << sizes.chunk << ", reader " << sizes.reader
            << ", writer " << sizes.writer << (mappable ? ", mapped" : "");
      }
    }
  }
  if (state != nullptr) *state = std::move(final_state);
  return script;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

// Cuts out what stands between "IN: " and the next CR LF. In "IN: a.qb\r\nIN: b.qb\r\n" the first
// match is at 0 and its end at 8, giving the 4 characters from 4, "a.qb"; the search goes on from
// 8. Without a closing CR LF the rest of the text is the name and the loop ends.
std::vector<std::string> NamesOnConsole(const std::string& console) {
  std::vector<std::string> names;
  for (std::size_t pos = 0; (pos = console.find("IN: ", pos)) != std::string::npos;) {
    std::size_t end = console.find("\r\n", pos);
    names.push_back(console.substr(pos + 4, end - pos - 4));
    pos = end;
  }
  return names;
}

TempDir::TempDir(const std::filesystem::path& base) {
  std::random_device random;
  // create_directory returns false for a folder that already exists, so a number in use leads to
  // another draw and no two fixtures share a folder. Other errors throw.
  do {
    path_ = base / ("quorjet-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(VerbatimPath(path_), ignored);
}

void TempDir::Write(const std::string& name, std::string_view content) const {
  // Binary mode keeps CR LF and lone LF bytes as given on every system.
  std::ofstream file(VerbatimPath(path_ / NamePath(name)), std::ios::binary);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(file.good()) << name;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream file(VerbatimPath(path_ / NamePath(name)), std::ios::binary);
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function that returns a
  // string cannot do.
  EXPECT_TRUE(file.good()) << name << " is missing";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string ProgramName() { return QUORJET_EXE_NAME; }

std::string Failure(const char* spot, const char* text) {
  // The line break after the spot is a bare LF, while the message ends with CR LF; comparisons are
  // exact, so both must stay as they are.
  return "Exception EInOutError in module " + ProgramName() + " at " + spot + ".\n" + text + ".\r\n";
}

void ExpectFailure(const TempDir& dir, const RunResult& run, const std::string& failing,
                   const std::string& message) {
  EXPECT_EQ(run.exit_code, 1);
  std::vector<std::string> names = NamesOnConsole(run.console);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), failing);
  std::string lines;
  for (const std::string& name : names) lines += "IN: " + name + "\r\n";
  // The whole console is rebuilt from the names found, so text between the lines or after the
  // message fails the check too.
  EXPECT_EQ(run.console, lines + message);
  // The failing file has no finished script to compare, so it is dropped before the scripts are
  // read.
  names.pop_back();
  for (const std::string& name : names) EXPECT_EQ(dir.Read(name + ".js"), kSmallScript) << name;
}

#ifdef _WIN32
const bool kWindowsHost = true;

namespace {

// The built program lies next to the test binary.
std::wstring ProgramPath() {
  wchar_t path[MAX_PATH];
  std::wstring own(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  // The cut keeps the last separator, so the name can be appended directly.
  return own.substr(0, own.find_last_of(L"\\/") + 1) + fs::path(QUORJET_EXE_NAME).wstring();
}

}  // namespace

fs::path NamePath(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

// The prefix switches off the system's own path handling, so the path must already be absolute and
// use backslashes only.
fs::path VerbatimPath(const fs::path& path) { return L"\\\\?\\" + fs::absolute(path).make_preferred().native(); }

unsigned AnsiCodePage() { return GetACP(); }

void MarkHidden(const std::filesystem::path& file) {
  if (!SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN)) ADD_FAILURE() << "SetFileAttributes";
}

RunResult RunQuorjet(const std::filesystem::path& folder, const RunOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0) || !CreatePipe(&out_read, &out_write, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe: " << GetLastError();
  }
  // The child inherits only its own ends of the pipes.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  // If the child held a reading end of its own console pipe, closing ours would not break the pipe
  // for close_console.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);

  std::wstring program = ProgramPath();
  std::wstring command = L"\"" + program + L"\"";
  for (const std::string& arg : options.arguments) command += L" \"" + NamePath(arg).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = options.no_input ? nullptr : in_read;
  startup.hStdOutput = options.no_console ? nullptr : out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // The folder may be longer than 260 characters: only the wide call takes it.
  std::wstring directory = folder.wstring();
  // The command line is passed as a writable buffer because CreateProcessW may change it. Handle
  // inheritance must be on for the standard handles to reach the child.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(),
                      &startup, &process)) {
    ADD_FAILURE() << "CreateProcess " << fs::path(program).string() << ": " << GetLastError();
    return {-1, {}};
  }
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (options.close_console) CloseHandle(out_read);
  DWORD written;
  if (!options.input.empty()) WriteFile(in_write, options.input.data(), options.input.size(), &written, nullptr);
  if (!options.keep_input_open) CloseHandle(in_write);

  RunResult result{-1, {}};
  if (!options.close_console) {
    char buffer[65536];
    DWORD got;
    while (ReadFile(out_read, buffer, sizeof buffer, &got, nullptr) && got > 0) result.console.append(buffer, got);
    CloseHandle(out_read);
  }
  // Waiting comes after the console is read to its end: a child blocked on a full pipe would never
  // exit.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (options.keep_input_open) CloseHandle(in_write);
  return result;
}
#else
const bool kWindowsHost = false;

namespace {

// The built program lies next to the test binary.
std::string ProgramPath() {
  // The link names the running test binary whatever the current folder is.
  std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe");
  return (own.parent_path() / QUORJET_EXE_NAME).string();
}

}  // namespace

fs::path NamePath(const std::string& name) { return name; }

fs::path VerbatimPath(const fs::path& path) { return path; }

unsigned AnsiCodePage() { return 0; }

void MarkHidden(const std::filesystem::path&) {
  // A name that begins with a dot is all that hides a file here.
}

// P_tmpdir, not TMPDIR: the shared temporary folder, which every user reaches.
ProgramForAnyUser::ProgramForAnyUser() : dir_(P_tmpdir), path_(dir_.path() / QUORJET_EXE_NAME) {
  fs::copy_file(ProgramPath(), path_);
  // Mode 0755: other users need the execute bit on the folder to reach the copy, and on the copy
  // to start it. The owner keeps write access, so that the folder can be removed.
  constexpr fs::perms kAnyoneStarts = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir_.path(), kAnyoneStarts);
  fs::permissions(path_, kAnyoneStarts);
}

StartedRun::StartedRun(const std::filesystem::path& folder, const RunOptions& options) : options_(options) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  std::vector<std::string> argv_text = {options.program.empty() ? ProgramPath() : options.program.string()};
#ifdef QUORJET_EMULATOR
  // A cross build's program runs in the emulator that runs these tests.
  argv_text.insert(argv_text.begin(), QUORJET_EMULATOR);
#endif
  argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
  // These pointers lead into argv_text, which must not change from here until execv.
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // A program that ends before it reads its input must not kill the tests.
  signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ == 0) {
    // An ignored signal stays ignored across execv, so the default is restored for the program.
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    // The child must not keep in_pipe[1], or its own copy would hold its input open for good.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    if (options.no_input) close(STDIN_FILENO);
    if (options.no_console) close(STDOUT_FILENO);
    // The program starts with the standard streams alone, whatever the test
    // process has open, as it does from a shell.
    rlimit open_files{};
    getrlimit(RLIMIT_NOFILE, &open_files);
    // Marked to close at execv rather than closed now, so prepare can still use them. The cap of
    // 65536 bounds the loop where the limit is huge; marking a number that is not open just fails.
    for (rlim_t fd = STDERR_FILENO + 1; fd < std::min<rlim_t>(open_files.rlim_cur, 1 << 16); ++fd) {
      fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
    // _exit skips the exit handlers and stream flushing that the fork copied from the test
    // process. The test sees 127 for a failed chdir or execv, 126 for a refused limit.
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (options.data_limit > 0) {
      rlimit limit{options.data_limit, options.data_limit};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(126);
    }
    // Runs after the folder is entered and the limit set, so a change of user here does not affect
    // those steps.
    if (options.prepare) options.prepare();
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  input_ = in_pipe[1];
  console_ = out_pipe[0];
}

// Call it once for each run: it closes the pipe ends and reaps the child. The console is read to
// its end before the wait, as a full pipe would block the child.
RunResult StartedRun::Finish() {
  if (options_.delay.count() > 0) std::this_thread::sleep_for(options_.delay);
  if (options_.close_console) close(console_);
  // The input is small enough for the pipe's own buffer.
  const std::string& input = options_.input;
  if (!input.empty() && write(input_, input.data(), input.size()) < 0) ADD_FAILURE() << "write to pipe";
  if (!options_.keep_input_open) close(input_);

  RunResult result{-1, {}};
  if (!options_.close_console) {
    char buffer[65536];
    ssize_t got;
    while ((got = read(console_, buffer, sizeof buffer)) > 0) result.console.append(buffer, got);
    close(console_);
  }
  int status = 0;
  rusage usage{};
  // wait4 also reports the resource use of this one child, which waitpid does not.
  wait4(pid_, &status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  if (options_.keep_input_open) close(input_);
  // A death by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunQuorjet(const std::filesystem::path& folder, const RunOptions& options) {
  return StartedRun(folder, options).Finish();
}
#endif

}  // namespace quorjet
