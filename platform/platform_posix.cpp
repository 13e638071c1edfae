// The POSIX backend of the platform seam. Only this file sees file
// descriptors and errno; interrupted calls, partial writes and standard
// streams in non-blocking mode end here.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "platform/posix.h"

namespace quorjet {
namespace posix {

Fault FaultOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Fault::kFileNotFound;
    case ENAMETOOLONG:
    case ELOOP:
      return Fault::kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return Fault::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return Fault::kFileAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Fault::kDiskFull;
    default:
      return Fault::kSystemError;
  }
}

}  // namespace posix

namespace {

// A name is followed through at most this many symbolic links, as the
// system itself follows them.
constexpr int kLinkLimit = 40;

[[noreturn]] void Fail(IoOperation operation, int error) { throw IoError(operation, posix::FaultOf(error), error); }

[[noreturn]] void Fail(IoOperation operation) { Fail(operation, errno); }

[[noreturn]] void Refuse(IoOperation operation) { throw IoError(operation, Fault::kFileAccessDenied); }

// Moves a descriptor that the system gave out as 0, 1 or 2 (standard input,
// output or error closed when the program started) above them, so that no
// file of the run is ever mistaken for the console, nor the console for it.
int AboveStandardStreams(int fd, IoOperation operation) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int error = errno;
  ::close(fd);
  if (moved < 0) Fail(operation, error);
  return moved;
}

// openat(2) for one of the run's own descriptors; throws on failure.
int OpenAt(int folder, const char* name, int flags, IoOperation operation) {
  int fd = ::openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) Fail(operation);
  return AboveStandardStreams(fd, operation);
}

// Waits until a standard stream that someone left in non-blocking mode is
// ready for `events`.
void AwaitReady(int fd, short events, IoOperation operation) {
  pollfd entry{fd, events, 0};
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) Fail(operation);
  }
}

// Writes all bytes to `fd`, resuming after interruptions and partial writes.
void WriteAll(int fd, const char* data, std::size_t size, IoOperation operation) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        AwaitReady(fd, POLLOUT, operation);
        continue;
      }
      Fail(operation);
    }
    if (written == 0) throw IoError(operation, Fault::kDiskFull);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool SameFile(const struct stat& a, const struct stat& b) { return IdentityOf(a) == IdentityOf(b); }

// The folder part of a path, with its final slash; empty for a bare name.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Closes a descriptor of the run's own. POSIX leaves it closed even when
// close reports an error, so retrying on EINTR could close someone else's
// descriptor.
void CloseOwn(int fd, IoOperation operation) {
  if (::close(fd) != 0 && errno != EINTR) Fail(operation);
}

// What `path` leads to when its symbolic links are followed, each only
// where the user running the program made it: a link anyone else made is
// refused, so that no neighbour in a shared folder can point the run at a
// file of their choice. `info` gets the status of what the path leads to;
// false when nothing stands there.
bool FollowOwnLinks(std::string* path, struct stat* info, bool* through_link, IoOperation operation) {
  for (int links = 0;; ++links) {
    if (::lstat(path->c_str(), info) != 0) {
      if (errno == ENOENT) return false;
      Fail(operation);
    }
    if (!S_ISLNK(info->st_mode)) return true;
    if (info->st_uid != ::geteuid()) Refuse(operation);
    if (links == kLinkLimit) Fail(operation, ELOOP);
    std::vector<char> target(static_cast<std::size_t>(info->st_size) + 1);
    ssize_t size = ::readlink(path->c_str(), target.data(), target.size());
    if (size < 0) Fail(operation);
    // A link is never changed in place: one that is no longer the link
    // whose owner was checked was swapped for another one meanwhile.
    struct stat again;
    if (static_cast<std::size_t>(size) == target.size() || ::lstat(path->c_str(), &again) != 0 ||
        !SameFile(again, *info) || again.st_uid != info->st_uid) {
      Refuse(operation);
    }
    std::string next(target.data(), static_cast<std::size_t>(size));
    *path = next.starts_with('/') ? next : FolderOf(*path) + next;
    *through_link = true;
  }
}

class PosixFile : public File {
 public:
  PosixFile(int fd, const struct stat& info) : fd_(fd), identity_(IdentityOf(info)) {}
  ~PosixFile() override {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Fail(IoOperation::kRead);
    }
  }

  void Write(const char* data, std::size_t size) override { WriteAll(fd_, data, size, IoOperation::kWrite); }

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
    CloseOwn(fd, IoOperation::kClose);
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  void Unmap() {
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
    mapping_ = nullptr;
  }

  int fd_;
  void* mapping_ = nullptr;
  std::size_t mapped_size_ = 0;
  FileIdentity identity_;
};

// A script under way: a new file of the run's own in the folder where the
// script is to stand, renamed over that name at its close. The folder is
// held open from the start, so that the script lands in the folder that
// was checked, whatever is renamed meanwhile.
class PosixScript : public File {
 public:
  PosixScript(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~PosixScript() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    ::close(folder_);
  }

  // Creates the new file under a name that no table pattern matches and
  // nobody else holds. `old` is the script it replaces, if there is one.
  void Start(std::mt19937_64& random, const struct stat* old) {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    // Names already taken are skipped; a folder full of them is a fault.
    for (int attempt = 0; fd_ < 0; ++attempt) {
      std::string name = ".quorjet-" + std::to_string(random()) + ".tmp";
      int fd = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && (errno != EEXIST || attempt == 100)) Fail(kOperation);
      if (fd < 0) continue;
      temporary_ = name;
      fd_ = AboveStandardStreams(fd, kOperation);
    }
    struct stat info;
    if (::fstat(fd_, &info) != 0) Fail(kOperation);
    identity_ = IdentityOf(info);
    if (old != nullptr) CarryOver(*old);
  }

  std::size_t Read(char*, std::size_t) override { Fail(IoOperation::kRead, EBADF); }

  void Write(const char* data, std::size_t size) override { WriteAll(fd_, data, size, IoOperation::kWrite); }
  bool WritesOnAnyThread() const override { return true; }

  void Close() override {
    int fd = fd_;
    fd_ = -1;
    CloseOwn(fd, IoOperation::kClose);
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) Fail(IoOperation::kClose);
    temporary_.clear();
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  // The old script's owner, group and permission bits, as far as this user
  // may give them: the owner only where the system lets it be given away,
  // the group where the user belongs to it.
  void CarryOver(const struct stat& old) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd_, old.st_mode & 07777) != 0) Fail(IoOperation::kCreateForWriting);
  }

  int folder_;
  std::string name_;
  std::string temporary_;
  int fd_ = -1;
  FileIdentity identity_{};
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
  PosixPlatform() : random_(std::random_device{}()) {
    // A closed pipe on standard output must surface as a failed write, not
    // end the process silently; so must a file-size limit, as "Disk full".
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
  }

  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override {
    int fd = OpenAt(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY, IoOperation::kSearch);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int error = errno;
      ::close(fd);
      Fail(IoOperation::kSearch, error);
    }
    table_pattern_ = pattern;
    return std::make_unique<PosixSearch>(dir, pattern);
  }

  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    constexpr IoOperation kOperation = IoOperation::kOpenForReading;
    std::string path = name;
    struct stat info;
    bool through_link = false;
    if (!FollowOwnLinks(&path, &info, &through_link, kOperation)) Fail(kOperation, ENOENT);
    // Opening anything else could wait for good (a FIFO) or do something
    // (a device); reading a directory would fail only at the first read.
    if (!S_ISREG(info.st_mode)) Refuse(kOperation);
    int fd = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, kOperation);
    auto file = std::make_unique<PosixFile>(fd, info);
    struct stat opened;
    if (::fstat(fd, &opened) != 0) Fail(kOperation);
    if (!SameFile(opened, info)) Refuse(kOperation);
    return file;
  }

  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    std::string path = name;
    struct stat info;
    bool through_link = false;
    FollowOwnLinks(&path, &info, &through_link, kOperation);
    if (through_link && ::fnmatch(table_pattern_.c_str(), BaseOf(path).c_str(), FNM_CASEFOLD) == 0) {
      Refuse(kOperation);
    }
    std::string folder = FolderOf(path);
    int folder_fd = OpenAt(AT_FDCWD, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY, kOperation);
    auto script = std::make_unique<PosixScript>(folder_fd, BaseOf(path));
    // What stands under the name now, in the folder now held open.
    struct stat old;
    bool replaces = ::fstatat(folder_fd, BaseOf(path).c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replaces && errno != ENOENT) Fail(kOperation);
    if (replaces) CheckReplaceable(folder_fd, BaseOf(path), old, table.Identity());
    script->Start(random_, replaces ? &old : nullptr);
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
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          AwaitReady(STDIN_FILENO, POLLIN, IoOperation::kConsoleRead);
          continue;
        }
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
    // Without /proc (a chroot or container that has none), the name the
    // program was started by.
    return BaseOf(size > 0 ? std::string(path, static_cast<std::size_t>(size)) : program_invocation_name);
  }

 private:
  // A script is replaced only where it is a regular file that the user may
  // write (the rename would need only the folder's permission) and that is
  // not the table being read.
  static void CheckReplaceable(int folder, const std::string& name, const struct stat& old, FileIdentity table) {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    if (!S_ISREG(old.st_mode) || IdentityOf(old) == table) Refuse(kOperation);
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) Fail(kOperation);
  }

  std::mt19937_64 random_;
  std::string table_pattern_;
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace quorjet
