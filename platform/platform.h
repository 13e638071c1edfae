// What quorjet needs from the operating system: a directory search, files,
// the console and its own name. Only standard headers here; each backend
// turns its own error numbers into the program's fault codes in one place.
//
// Names are byte strings: on POSIX the system's own bytes, on Windows UTF-8,
// which only the Win32 backend turns into the system's UTF-16 and back, so
// that every name the search returns opens exactly that file.
#ifndef QUORJET_PLATFORM_PLATFORM_H_
#define QUORJET_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace quorjet {

// Fault codes that the failure message knows by name. Any other code is
// reported by its number.
constexpr int kFileNotFound = 2;
constexpr int kInvalidFilename = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kFileAccessDenied = 5;
constexpr int kDiskFull = 101;

// The operation that failed; the failure message shows it as the spot of
// the failure.
enum class IoOperation {
  kSearch = 1,
  kOpenForReading,
  kCreateForWriting,
  kRead,
  kWrite,
  kClose,
  kConsoleWrite,
  kConsoleRead,
};

// The one failure of a run. Thrown where the operation fails, caught once at
// the top of the run.
class IoError : public std::exception {
 public:
  IoError(IoOperation operation, int code) : operation_(operation), code_(code) {}
  IoOperation operation() const { return operation_; }
  int code() const { return code_; }
  const char* what() const noexcept override { return "I/O failure"; }

 private:
  IoOperation operation_;
  int code_;
};

// An open file. Every failure throws IoError. Destroying a file that was not
// closed releases it without reporting anything.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `capacity` bytes into `buffer`; returns 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
  // Writes all `size` bytes or throws (a short write is "Disk full").
  virtual void Write(const char* data, std::size_t size) = 0;
  virtual void Close() = 0;
  // The whole file's bytes, read-only, valid until the file is closed or
  // destroyed; empty where the file cannot be mapped (an empty file, a
  // backend without mappings, a refusal), which is no failure: the caller
  // reads the bytes instead.
  virtual std::string_view MapWhole() { return {}; }
};

// The entries of one directory search, in the order the system returns them.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // Stores the next entry's name in `name`; false when there is none left.
  virtual bool Next(std::string* name) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Searches the current directory for names matching `pattern` (`*` and
  // `?` wildcards, letter case ignored), directories and hidden entries
  // included. A folder without matches is no failure.
  virtual std::unique_ptr<DirectorySearch> Search(const std::string& pattern) = 0;
  // Opens an existing file for reading, shared with other readers. A
  // directory fails here with kFileAccessDenied.
  virtual std::unique_ptr<File> OpenForReading(const std::string& name) = 0;
  // Creates or replaces a file for writing, shared with readers. When
  // `name` leads to the very file that `table` reads (a link either way),
  // it fails with kFileAccessDenied before anything is truncated: a script
  // must never replace its own table. `table` is a file that this platform
  // opened.
  virtual std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) = 0;
  // Writes the text to standard output. The bytes go out exactly as given,
  // except on Windows: there a real console is given the text as UTF-16,
  // a file or pipe its bytes in the ANSI code page.
  virtual void WriteConsole(std::string_view text) = 0;
  // Waits for one line on standard input: it ends at the first CR or LF,
  // or at the end of the input, which is no failure.
  virtual void ReadConsoleLine() = 0;
  // The program's own file name, without its folder.
  virtual std::string ProgramName() = 0;
};

// The backend of the system the program was built for.
Platform& SystemPlatform();

}  // namespace quorjet

#endif  // QUORJET_PLATFORM_PLATFORM_H_
