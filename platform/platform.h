// What quorjet needs from the operating system: a directory search, files,
// the console and its own name. Only standard headers here; each backend
// turns its own error numbers into the program's kinds of fault in one
// place.
//
// Names are byte strings: on POSIX the system's own bytes, on Windows UTF-8,
// which only the Win32 backend turns into the system's UTF-16 and back, so
// that every name the search returns opens exactly that file.
#ifndef QUORJET_PLATFORM_PLATFORM_H_
#define QUORJET_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorjet {

// What kind of fault a failure is. The failure message has a text for
// each; a system error without a kind of its own is reported by the
// system's number.
enum class Fault {
  kFileNotFound,
  kInvalidFilename,
  kTooManyOpenFiles,
  kFileAccessDenied,
  kDiskFull,
  // The table ended before the bytes the run was reading: someone cut it
  // short while it was read.
  kReadBeyondEndOfFile,
  kSystemError,
};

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
  // Removing a failed script's new file, which then stays behind; past
  // the spot of a run out of memory (batch.h).
  kRemove = 10,
};

// The one failure of a run. Thrown where the operation fails, caught once at
// the top of the run. `system_error` is the system's own error number, 0
// where the program itself found the fault.
class IoError : public std::exception {
 public:
  IoError(IoOperation operation, Fault fault, int system_error = 0)
      : operation_(operation), fault_(fault), system_error_(system_error) {}
  IoOperation operation() const { return operation_; }
  Fault fault() const { return fault_; }
  int system_error() const { return system_error_; }
  const char* what() const noexcept override { return "I/O failure"; }

 private:
  IoOperation operation_;
  Fault fault_;
  int system_error_;
};

// Which file an open file is, whatever names lead to it: on POSIX its
// device and inode, on Windows its volume and file index.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
  bool operator==(const FileIdentity&) const = default;
};

// An open file. Every failure throws IoError. Destroying a file that was not
// closed releases it without reporting anything.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;
  // Reads up to `capacity` bytes into `buffer`; returns 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
  // Writes all `size` bytes or throws (a short write is "Disk full").
  virtual void Write(const char* data, std::size_t size) = 0;
  virtual void Close() = 0;
  // Removes what a file that is not to be closed made (a script's new
  // file), before it is destroyed; throws IoError where that fails, so
  // that the run reports what it leaves behind. A file that made nothing
  // has nothing to remove.
  virtual void Discard() {}
  // The whole file's bytes, read-only, valid until the file is closed or
  // destroyed; empty where the file cannot be mapped (an empty file, a
  // backend without mappings, a refusal), which is no failure: the caller
  // reads the bytes instead.
  virtual std::string_view MapWhole() { return {}; }
  // True where Write may be called on another thread than the file's other
  // calls, never two at once: a script's writer then passes its blocks on
  // from a thread of its own while the run goes on.
  virtual bool WritesOnAnyThread() const { return false; }
  virtual FileIdentity Identity() const = 0;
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
  // Opens an existing regular file for reading, shared with other readers.
  // Anything else (a directory, a FIFO, a device, a socket) fails here with
  // Fault::kFileAccessDenied, without waiting on it; so does a name that
  // leads through a symbolic link made by another user, at any step.
  virtual std::unique_ptr<File> OpenForReading(const std::string& name) = 0;
  // Starts the script `name`: a new file of the run's own beside where the
  // script will stand, private to the user until whole, which takes that
  // place whole, in one step, at its Close; until then whoever reads `name`
  // finds what stood there before. A script that is destroyed unclosed is
  // removed, leaving `name` as it was. Symbolic links on the way made by
  // the user running the program (or the system's administrator) are
  // followed; one made by anyone else, at any step, is refused. Fails with
  // Fault::kFileAccessDenied, before anything is written, when the file to
  // replace may not be written, is no regular file, is the very file that
  // `table` reads, is reached through a link and named like a table, or
  // cannot be put in place. An existing script's permissions, extended
  // attributes (and owner and group, where they may be set) carry over to
  // the new one. Where the system lets the script be written but not
  // replaced, it is rewritten in place, and a failed run leaves it cut off.
  virtual std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) = 0;
  // Writes the text to standard output. The bytes go out exactly as given,
  // except on Windows: there a real console is given the text as UTF-16,
  // a file or pipe its bytes in the ANSI code page. An output that is in
  // non-blocking mode is waited on as a blocking one would be.
  virtual void WriteConsole(std::string_view text) = 0;
  // Waits for one line on standard input: it ends at the first CR or LF,
  // or at the end of the input, which is no failure. An input that is in
  // non-blocking mode is waited on as a blocking one would be.
  virtual void ReadConsoleLine() = 0;
  // The program's own file name, without its folder.
  virtual std::string ProgramName() = 0;
  // How the run words the message of a failure, for the failures that a
  // backend reports on its own where no IoError can be thrown: a table
  // read through a mapping and cut short meanwhile (the run then ends with
  // exit code 1), a new file that a signal's handler could not remove.
  // Set before the first file; a backend that meets neither has no use
  // for it.
  virtual void SetFailureWording(std::function<std::string(const IoError&)> /*wording*/) {}
};

// The backend of the system the program was built for.
Platform& SystemPlatform();

}  // namespace quorjet

#endif  // QUORJET_PLATFORM_PLATFORM_H_
