// The POSIX backend of the platform seam. Only this file sees file
// descriptors and errno; interrupted calls, partial writes and standard
// streams in non-blocking mode end here.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch/system_errors.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/posix_exits.h"
#include "platform/posix_walk.h"

namespace quorjet {
namespace posix {

Fault FaultOf(int error) { return FaultOfSystemError(error); }

}  // namespace posix

namespace {

// The extended attribute that holds a file's access ACL.
constexpr char kAccessAcl[] = "system.posix_acl_access";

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

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Closes a descriptor of the run's own. POSIX leaves it closed even when
// close reports an error, so retrying on EINTR could close someone else's
// descriptor.
void CloseOwn(int fd, IoOperation operation) {
  if (::close(fd) != 0 && errno != EINTR) Fail(operation);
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
      // Someone who cuts the table short now ends the run with a bus error
      // at the next page read past the new end.
      posix::RegisterMapping(mapping_, mapped_size_);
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
    if (mapping_ == nullptr) return;
    posix::ForgetMapping();
    ::munmap(mapping_, mapped_size_);
    mapping_ = nullptr;
  }

  int fd_;
  void* mapping_ = nullptr;
  std::size_t mapped_size_ = 0;
  FileIdentity identity_;
};

// What the new script carries over from the one it replaces: the
// extended attributes that belong to the file's content and its readers,
// never the system's own (security labels, capabilities).
bool CarriedOver(std::string_view name) { return name.starts_with("user.") || name == kAccessAcl; }

// The bytes of one attribute of `fd`, or of its list of names (`name`
// null), read whole even if it grows meanwhile; empty where a file system
// keeps no attributes.
std::string AttributeBytes(int fd, const char* name, IoOperation operation) {
  for (;;) {
    ssize_t size = name == nullptr ? ::flistxattr(fd, nullptr, 0) : ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0 && errno == ENOTSUP) return {};
    if (size < 0) Fail(operation);
    if (size == 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    size = name == nullptr ? ::flistxattr(fd, bytes.data(), bytes.size())
                           : ::fgetxattr(fd, name, bytes.data(), bytes.size());
    if (size >= 0) {
      bytes.resize(static_cast<std::size_t>(size));
      return bytes;
    }
    if (errno != ERANGE) Fail(operation);
  }
}

// The attributes of the old script `fd` that carry over, the access ACL
// last: it is given last, when the new file is whole.
std::vector<std::pair<std::string, std::string>> AttributesToCarry(int fd) {
  constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
  std::vector<std::pair<std::string, std::string>> carried;
  std::string names = AttributeBytes(fd, nullptr, kOperation);
  std::string acl;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    std::string name = names.c_str() + at;
    if (!CarriedOver(name)) continue;
    std::string value = AttributeBytes(fd, name.c_str(), kOperation);
    if (name == kAccessAcl) {
      acl = std::move(value);
    } else {
      carried.emplace_back(std::move(name), std::move(value));
    }
  }
  if (!acl.empty()) carried.emplace_back(kAccessAcl, std::move(acl));
  return carried;
}

// An access ACL (the system's format: a 4-byte version, then entries of a
// 2-byte tag, 2-byte permissions and 4-byte id, little-endian) whose owning
// group's entry is given the permissions of everyone else: a script that
// could not keep its group must not hand that group's rights to another.
std::string GroupAsOthers(std::string acl) {
  constexpr std::size_t kHeader = 4, kEntry = 8;
  constexpr unsigned kGroupObject = 0x04, kOther = 0x20;
  auto tag = [&acl](std::size_t at) {
    return static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8;
  };
  std::size_t group = 0, other = 0;
  for (std::size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry) {
    if (tag(at) == kGroupObject) group = at;
    if (tag(at) == kOther) other = at;
  }
  if (group != 0 && other != 0) acl.replace(group + 2, 2, acl, other + 2, 2);
  return acl;
}

// Closes the descriptors of replaced scripts on a thread of its own. The
// last descriptor of a replaced script is what makes the system free the
// file (its blocks, and where the disk is told of freed blocks, that too),
// which on a file system such as ext4 takes longer than writing a small
// script: it is done beside the run's next table rather than inside the
// rename that replaced the script. A descriptor that wrote nothing has
// nothing for its close to report.
class Closer {
 public:
  // The thread is woken for a few descriptors at a time, so that handing
  // them over costs less than closing them where freeing a file is cheap
  // (tmpfs); past twice as many not yet closed, those the thread is closing
  // among them, the caller closes its own.
  static constexpr std::size_t kBatch = 4;

  Closer() = default;
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  // Closes `fd` soon; at once where no thread can be started, or where
  // the thread lags behind, so that the run holds only a few descriptors
  // more than before.
  void Close(int fd) {
    std::size_t waiting;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (open_ >= 2 * kBatch || (!thread_.joinable() && !Start())) {
        ::close(fd);
        return;
      }
      pending_.push_back(fd);
      ++open_;
      waiting = pending_.size();
    }
    if (waiting == kBatch) ready_.notify_one();
  }

 private:
  bool Start() {
    try {
      thread_ = std::thread([this] { Run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void Run() {
    // The ending signals are the run's thread's to take.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stopping_ || pending_.size() >= kBatch; });
      if (pending_.empty()) return;
      std::vector<int> closing;
      closing.swap(pending_);
      lock.unlock();
      for (int fd : closing) ::close(fd);
      lock.lock();
      open_ -= closing.size();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<int> pending_;
  // Handed over and not yet closed: those waiting and those being closed.
  std::size_t open_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// What the scripts of one run share.
struct ScriptMaking {
  // Names new files, where they have names.
  std::mt19937_64 random{std::random_device{}()};
  // Whether a nameless file may be linked in by its descriptor: true until
  // the system refuses it once (see PosixScript::Link).
  bool link_empty_path = true;
  Closer closer;
};

// A script under way. Mostly a new file of the run's own, private until
// whole, in the folder where the script is to stand, put in place under
// that name at its close; the folder is held open from the start, so that
// the script lands in the folder that was checked, whatever is renamed
// meanwhile. Where no script stands yet, the new file has no name at all
// until it is linked in whole, so that nothing is left behind however the
// run ends, even killed outright; where one stands, or the file system
// makes no nameless files, it has a name of its own and is renamed over the
// script. Where the folder lets the old script be written but not replaced
// (a web root the user may not add files to), the old script itself,
// rewritten.
class PosixScript : public File {
 public:
  // `old` is the old script, open for writing, with its status, or -1;
  // the script takes it over, and holds it open until it is replaced.
  PosixScript(posix::Walked where, int old, const struct stat& old_info, ScriptMaking& making)
      : where_(std::move(where)), old_fd_(old), old_info_(old_info), making_(making) {}
  ~PosixScript() override {
    if (old_fd_ >= 0) ::close(old_fd_);
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) posix::RemoveTemporary();
    posix::ForgetTemporary();
  }

  // Creates the new file: where no script stands and `nameless` allows,
  // one without a name, with the mode of any new file already, which only
  // this process can reach; otherwise one readable and writable by this
  // user alone, under a name that no table pattern matches and nobody else
  // holds. Where the folder takes no new file, the old script is rewritten
  // instead.
  void Start(bool nameless, mode_t umask) {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    if (nameless && old_fd_ < 0) {
      int fd = ::openat(where_.folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = AboveStandardStreams(fd, kOperation);
        nameless_ = true;
        return;
      }
      // A file system (or a system) that makes no nameless files refuses
      // them by one of these; the named file below is made there instead.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(kOperation);
    }
    // Names already taken are skipped; a folder full of them is a fault.
    for (int attempt = 0; fd_ < 0; ++attempt) {
      std::string name = NewName();
      // The file and its registration come about as one: no signal can
      // end the run between them and leave the file behind.
      posix::HeldSignals held;
      int fd = ::openat(where_.folder(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        posix::RegisterTemporary(where_.folder(), name);
        temporary_ = name;
        fd_ = AboveStandardStreams(fd, kOperation);
      } else if ((errno == EACCES || errno == EPERM) && old_fd_ >= 0) {
        return RewriteInPlace();
      } else if (errno != EEXIST || attempt == 100) {
        Fail(kOperation);
      }
    }
    if (::fstat(fd_, &made_) != 0) Fail(kOperation);
    identity_ = IdentityOf(made_);
    if (old_fd_ >= 0) {
      old_ = old_info_;
      carried_ = AttributesToCarry(old_fd_);
    } else {
      new_mode_ = 0666 & ~umask;
    }
  }

  // Writes the script into the old one, which the user may write: from
  // its start, cut to nothing first.
  void RewriteInPlace() {
    fd_ = std::exchange(old_fd_, -1);
    if (::ftruncate(fd_, 0) != 0) Fail(IoOperation::kCreateForWriting);
    identity_ = IdentityOf(old_info_);
  }

  std::size_t Read(char*, std::size_t) override { Fail(IoOperation::kRead, EBADF); }

  void Write(const char* data, std::size_t size) override { WriteAll(fd_, data, size, IoOperation::kWrite); }
  bool WritesOnAnyThread() const override { return true; }

  void Close() override {
    constexpr IoOperation kOperation = IoOperation::kClose;
    if (nameless_) return LinkInPlace();
    if (!temporary_.empty()) GiveOldAttributes();
    int fd = std::exchange(fd_, -1);
    CloseOwn(fd, kOperation);
    if (temporary_.empty()) return;
    if (::renameat(where_.folder(), temporary_.c_str(), where_.folder(), where_.name().c_str()) != 0) {
      Fail(kOperation);
    }
    if (old_fd_ >= 0) making_.closer.Close(std::exchange(old_fd_, -1));
    temporary_.clear();
    posix::ForgetTemporary();
  }

  void Discard() override {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (temporary_.empty()) return;
    temporary_.clear();
    if (!posix::RemoveTemporary()) Fail(IoOperation::kRemove);
  }

  FileIdentity Identity() const override {
    // A nameless file's status is asked for only here, which the run never
    // needs.
    struct stat info;
    if (nameless_ && fd_ >= 0 && ::fstat(fd_, &info) == 0) return IdentityOf(info);
    return identity_;
  }

 private:
  std::string NewName() { return ".quorjet-" + std::to_string(making_.random()) + ".tmp"; }

  // Gives the whole nameless file the script's name. Where a script
  // appeared under it meanwhile (a second run's), the file is given a name
  // of its own first and renamed over it, as a named file would have been:
  // the last one wins, whole. Its close comes last, since the file has no
  // other hold; where the close reports that its bytes may not have been
  // kept, the name goes again, leaving none as there was none.
  void LinkInPlace() {
    constexpr IoOperation kOperation = IoOperation::kClose;
    const int folder = where_.folder();
    if (!Link(where_.name())) {
      if (errno != EEXIST) Fail(kOperation);
      for (int attempt = 0; temporary_.empty(); ++attempt) {
        std::string name = NewName();
        posix::HeldSignals held;
        if (Link(name)) {
          posix::RegisterTemporary(folder, name);
          temporary_ = name;
        } else if (errno != EEXIST || attempt == 100) {
          Fail(kOperation);
        }
      }
      // The destructor removes the named file where the rename fails.
      if (::renameat(folder, temporary_.c_str(), folder, where_.name().c_str()) != 0) Fail(kOperation);
      temporary_.clear();
      posix::ForgetTemporary();
    }
    if (::close(std::exchange(fd_, -1)) == 0 || errno == EINTR) return;
    int error = errno;
    if (::unlinkat(folder, where_.name().c_str(), 0) != 0 && errno != ENOENT) Fail(IoOperation::kRemove);
    Fail(kOperation, error);
  }

  // Gives the nameless file `name` in the script's folder; false with errno
  // set where that fails. The file's own descriptor serves where the system
  // lets a file be linked by the one who opened it, which spares the walk
  // of a /proc name each time; where it does not, the run goes through
  // /proc from then on.
  bool Link(const std::string& name) {
    const int folder = where_.folder();
    if (making_.link_empty_path) {
      if (::linkat(fd_, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
      if (errno != ENOENT && errno != EPERM) return false;
      making_.link_empty_path = false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  // Gives the whole new file what the old script had: its extended
  // attributes, owner and group as far as this user may give them, its
  // mode and its ACL, last; a new script the mode of any new file. Only
  // what differs is changed.
  void GiveOldAttributes() {
    constexpr IoOperation kOperation = IoOperation::kClose;
    mode_t mode = new_mode_;
    std::string acl;
    if (old_) {
      for (const auto& [name, value] : carried_) {
        if (name == kAccessAcl) {
          acl = value;
        } else if (::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0) {
          Fail(kOperation);
        }
      }
      // A refusal leaves that much as it is, and no more.
      auto give = [this](uid_t owner, gid_t group) {
        if (::fchown(fd_, owner, group) == 0) return true;
        if (errno != EPERM && errno != EINVAL) Fail(kOperation);
        return false;
      };
      bool owner_kept = old_->st_uid == made_.st_uid;
      bool group_kept = old_->st_gid == made_.st_gid;
      if (!owner_kept && give(old_->st_uid, old_->st_gid)) owner_kept = group_kept = true;
      if (!group_kept && give(static_cast<uid_t>(-1), old_->st_gid)) group_kept = true;
      mode = old_->st_mode & 07777;
      if (!owner_kept) mode &= ~S_ISUID;
      if (!group_kept) {
        mode = (mode & ~(S_ISGID | S_IRWXG)) | ((mode & S_IRWXO) << 3);
        if (!acl.empty()) acl = GroupAsOthers(std::move(acl));
      }
    }
    if (mode != (made_.st_mode & 07777) && ::fchmod(fd_, mode) != 0) Fail(kOperation);
    if (!acl.empty() && ::fsetxattr(fd_, kAccessAcl, acl.data(), acl.size(), 0) != 0) Fail(kOperation);
  }

  posix::Walked where_;
  int old_fd_;
  struct stat old_info_;
  std::string temporary_;
  int fd_ = -1;
  FileIdentity identity_{};
  // The new file's status when it was made.
  struct stat made_ {};
  // The old script's status and the attributes that carry over, where the
  // script replaces one.
  std::optional<struct stat> old_;
  std::vector<std::pair<std::string, std::string>> carried_;
  mode_t new_mode_ = 0;
  ScriptMaking& making_;
  // True where the new file has no name until it is linked in whole.
  bool nameless_ = false;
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
  PosixPlatform() : umask_(::umask(0)) {
    ::umask(umask_);
    // A closed pipe on standard output must surface as a failed write, not
    // end the process silently; so must a file-size limit, as "Disk full".
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    posix::InstallExitHandlers();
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
    // What the run learns of its folder and of the system once, at its
    // start: a nameless file is linked in through /proc, where it is the
    // system's own.
    struct statfs proc;
    nameless_ = ::statfs("/proc/self/fd", &proc) == 0 && proc.f_type == PROC_SUPER_MAGIC;
    folder_known_ = false;
    return std::make_unique<PosixSearch>(dir, pattern);
  }

  // Names are walked from the run's folder, the current one, which the
  // process holds whatever is renamed meanwhile.
  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    constexpr IoOperation kOperation = IoOperation::kOpenForReading;
    posix::Walked where = posix::Walk(AT_FDCWD, name, kOperation);
    if (!where.exists()) Fail(kOperation, ENOENT);
    // Opening anything else could wait for good (a FIFO) or do something
    // (a device); reading a directory would fail only at the first read.
    if (!S_ISREG(where.info().st_mode)) Refuse(kOperation);
    int fd = OpenOwn(where, O_RDONLY, kOperation);
    auto file = std::make_unique<PosixFile>(fd, where.info());
    Expect(fd, where.info(), kOperation);
    return file;
  }

  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    posix::Walked where = posix::Walk(AT_FDCWD, name, kOperation);
    if (where.through_link() && ::fnmatch(table_pattern_.c_str(), where.name().c_str(), FNM_CASEFOLD) == 0) {
      Refuse(kOperation);
    }
    const struct statx& folder = FolderStatus(where.folder());
    int old = -1;
    struct stat old_info = where.info();
    if (where.exists()) {
      CheckReplaceable(old_info, folder, table.Identity());
      // Opening the old script for writing asks the system whether it may
      // be written at all: its permissions, and its append-only and
      // immutable flags.
      old = OpenOwn(where, O_WRONLY, kOperation);
    }
    auto script = std::make_unique<PosixScript>(std::move(where), old, old_info, making_);
    if (old >= 0) Expect(old, old_info, kOperation);
    // A folder whose names cannot be removed or replaced takes no new
    // script by renaming: the old one is rewritten, or, where there is
    // none, nothing can reach it.
    if ((folder.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0) {
      if (old < 0) Refuse(kOperation);
      script->RewriteInPlace();
    } else {
      script->Start(nameless_, umask_);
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

  void SetFailureWording(std::function<std::string(const IoError&)> wording) override {
    // Every error unlinkat(2) may report: the handler cannot word one.
    std::vector<std::pair<int, std::string>> removal;
    for (int error : {EACCES, EPERM, EROFS, EBUSY, EIO, EISDIR, ELOOP, ENAMETOOLONG, ENOTDIR, ENOMEM, EBADF, EINVAL,
                      EFAULT}) {
      removal.emplace_back(error, wording(IoError(IoOperation::kRemove, posix::FaultOf(error), error)));
    }
    posix::SetMessages(wording(IoError(IoOperation::kRead, Fault::kReadBeyondEndOfFile)), std::move(removal));
  }

  std::string ProgramName() override {
    char path[4096];
    ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
    // Without /proc (a chroot or container that has none), the name the
    // program was started by.
    return BaseOf(size > 0 ? std::string(path, static_cast<std::size_t>(size)) : program_invocation_name);
  }

 private:
  // The status of the folder a script goes to: the run's own folder, where
  // nearly every script goes, is looked at once a run; a change its owner
  // makes meanwhile is then met by the system's own refusal at the rename,
  // reported as any failure to put a script in place.
  const struct statx& FolderStatus(int folder) {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    constexpr unsigned kMask = STATX_MODE | STATX_UID;
    if (folder != AT_FDCWD) {
      if (::statx(folder, "", AT_EMPTY_PATH, kMask, &other_folder_) != 0) Fail(kOperation);
      return other_folder_;
    }
    if (!folder_known_) {
      if (::statx(folder, "", AT_EMPTY_PATH, kMask, &run_folder_) != 0) Fail(kOperation);
      folder_known_ = true;
    }
    return run_folder_;
  }

  // Opens what the walk found, not a link that stands there now; as
  // OpenAt, with "File access denied" for a link.
  static int OpenOwn(const posix::Walked& where, int flags, IoOperation operation) {
    int fd = ::openat(where.folder(), where.name().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ELOOP) Refuse(operation);
    if (fd < 0) Fail(operation);
    return AboveStandardStreams(fd, operation);
  }

  // Checks that `fd` holds the file whose status the walk found, not one
  // swapped in meanwhile.
  static void Expect(int fd, const struct stat& expected, IoOperation operation) {
    struct stat opened;
    if (::fstat(fd, &opened) != 0) Fail(operation);
    if (!SameFile(opened, expected)) Refuse(operation);
  }

  // A script is replaced only where it is a regular file, not the table
  // being read, and, in a folder that others may write and whose names
  // only their owners may remove (a sticky one, like /tmp), this user's or
  // the folder owner's: the system's own rule for creating files there.
  static void CheckReplaceable(const struct stat& old, const struct statx& folder, FileIdentity table) {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    if (!S_ISREG(old.st_mode) || IdentityOf(old) == table) Refuse(kOperation);
    bool shared = (folder.stx_mode & S_ISVTX) != 0 && (folder.stx_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (shared && old.st_uid != ::geteuid() && old.st_uid != folder.stx_uid) Refuse(kOperation);
  }

  ScriptMaking making_;
  // The process's umask, which a new script's mode obeys as any new file's.
  mode_t umask_;
  std::string table_pattern_;
  // Whether new scripts may be made nameless this run.
  bool nameless_ = false;
  struct statx run_folder_ {};
  bool folder_known_ = false;
  struct statx other_folder_ {};
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace quorjet
