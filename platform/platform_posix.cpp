// The POSIX backend of the platform seam. Only this file sees file
// descriptors and errno; interrupted calls and partial writes end here.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace quorjet {
namespace {

// The one place where errno becomes a fault code.
int FaultCode(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kFileAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    default:
      return error;
  }
}

[[noreturn]] void Fail(IoOperation operation) {
  throw IoError(operation, FaultCode(errno));
}

// Moves a descriptor that the system gave out as 0, 1 or 2 (standard input,
// output or error closed when the program started) above them, so that no
// file of the run is ever mistaken for the console, nor the console for it.
int AboveStandardStreams(int fd, IoOperation operation) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int error = errno;
  ::close(fd);
  if (moved < 0) {
    errno = error;
    Fail(operation);
  }
  return moved;
}

// open(2) for one of the run's own files; throws on failure.
int OpenFile(const char* name, int flags, IoOperation operation) {
  int fd = ::open(name, flags | O_CLOEXEC, 0666);
  if (fd < 0) Fail(operation);
  return AboveStandardStreams(fd, operation);
}

// Writes all bytes to `fd`, resuming after interruptions and partial writes.
void WriteAll(int fd, const char* data, std::size_t size, IoOperation operation) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(operation);
    }
    if (written == 0) throw IoError(operation, kDiskFull);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Fail(IoOperation::kRead);
    }
  }

  void Write(const char* data, std::size_t size) override {
    WriteAll(fd_, data, size, IoOperation::kWrite);
  }

  std::string_view MapWhole() override {
    if (mapping_ == nullptr) {
      struct stat info;
      if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return {};
      // A read-only view of the file costs no memory of the program's own,
      // whatever the file's size.
      void* mapping = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
      if (mapping == MAP_FAILED) return {};
      ::madvise(mapping, static_cast<std::size_t>(info.st_size), MADV_SEQUENTIAL);
      mapping_ = mapping;
      mapped_size_ = static_cast<std::size_t>(info.st_size);
    }
    return {static_cast<const char*>(mapping_), mapped_size_};
  }

  void Close() override {
    Unmap();
    int fd = fd_;
    fd_ = -1;
    // POSIX leaves the descriptor closed even when close reports an error,
    // so retrying on EINTR could close someone else's descriptor.
    if (::close(fd) != 0 && errno != EINTR) Fail(IoOperation::kClose);
  }

 private:
  void Unmap() {
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
    mapping_ = nullptr;
  }

  int fd_;
  void* mapping_ = nullptr;
  std::size_t mapped_size_ = 0;
};

class PosixSearch : public DirectorySearch {
 public:
  PosixSearch(DIR* dir, std::string pattern) : dir_(dir), pattern_(std::move(pattern)) {}
  ~PosixSearch() override { ::closedir(dir_); }

  bool Next(std::string* name) override {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) {
        if (errno != 0) Fail(IoOperation::kSearch);
        return false;
      }
      if (::fnmatch(pattern_.c_str(), entry->d_name, FNM_CASEFOLD) == 0) {
        *name = entry->d_name;
        return true;
      }
    }
  }

 private:
  DIR* dir_;
  std::string pattern_;
};

class PosixPlatform : public Platform {
 public:
  PosixPlatform() {
    // A closed pipe on standard output must surface as a failed write, not
    // end the process silently.
    ::signal(SIGPIPE, SIG_IGN);
  }

  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override {
    int fd = OpenFile(".", O_RDONLY | O_DIRECTORY, IoOperation::kSearch);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int error = errno;
      ::close(fd);
      errno = error;
      Fail(IoOperation::kSearch);
    }
    return std::make_unique<PosixSearch>(dir, pattern);
  }

  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    auto file = std::make_unique<PosixFile>(OpenFile(name.c_str(), O_RDONLY, IoOperation::kOpenForReading));
    int fd = file->fd();
    // Reading a directory would fail only at the first read; refuse it at
    // the open, as the system's own file service does on Windows.
    struct stat info;
    if (::fstat(fd, &info) != 0) Fail(IoOperation::kOpenForReading);
    if (S_ISDIR(info.st_mode)) throw IoError(IoOperation::kOpenForReading, kFileAccessDenied);
    return file;
  }

  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    // Opened without O_TRUNC: whether `name` is the table itself can only be
    // told from the open file, and by then truncation would have destroyed it.
    auto script =
        std::make_unique<PosixFile>(OpenFile(name.c_str(), O_WRONLY | O_CREAT, IoOperation::kCreateForWriting));
    struct stat script_info;
    struct stat table_info;
    if (::fstat(script->fd(), &script_info) != 0 ||
        ::fstat(static_cast<const PosixFile&>(table).fd(), &table_info) != 0) {
      Fail(IoOperation::kCreateForWriting);
    }
    if (script_info.st_dev == table_info.st_dev && script_info.st_ino == table_info.st_ino) {
      throw IoError(IoOperation::kCreateForWriting, kFileAccessDenied);
    }
    // Devices and pipes have nothing to cut, as O_TRUNC would leave them, and
    // neither has a new, empty file: cutting that too would make some file
    // systems (ext4) take it for a file replaced in place and write it out
    // at its close, which costs a new script half the run's time.
    if (S_ISREG(script_info.st_mode) && script_info.st_size > 0 && ::ftruncate(script->fd(), 0) != 0) {
      Fail(IoOperation::kCreateForWriting);
    }
    return script;
  }

  void WriteConsole(std::string_view text) override {
    WriteAll(STDOUT_FILENO, text.data(), text.size(), IoOperation::kConsoleWrite);
  }

  void ReadConsoleLine() override {
    for (;;) {
      char byte;
      ssize_t got = ::read(STDIN_FILENO, &byte, 1);
      if (got == 0) return;
      if (got < 0) {
        if (errno == EINTR) continue;
        // No standard input at all: there is nobody to wait for.
        if (errno == EBADF) return;
        Fail(IoOperation::kConsoleRead);
      }
      if (byte == '\r' || byte == '\n') return;
    }
  }

  std::string ProgramName() override {
    char path[4096];
    ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
    if (size <= 0) return "quorjet";
    std::string name(path, static_cast<std::size_t>(size));
    return name.substr(name.rfind('/') + 1);
  }
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace quorjet
