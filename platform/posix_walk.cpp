// The walk of a name, one component at a time, from a folder descriptor.
#include "platform/posix_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix.h"

namespace quorjet::posix {
namespace {

// As many links as the system itself follows in one name.
constexpr int kLinkLimit = 40;

[[noreturn]] void Fail(IoOperation operation, int error) { throw IoError(operation, FaultOf(error), error); }

// Adds the components of `path` to `pending`, the last one first, so that
// the next to walk is always at the back. A name that ends in a slash asks
// for a folder: the "." after it is what the walk ends on, which is then
// never a regular file.
void Push(std::string_view path, std::vector<std::string>* pending) {
  std::vector<std::string_view> parts;
  for (std::size_t begin = 0; begin < path.size();) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  if (path.ends_with('/')) parts.push_back(".");
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) pending->emplace_back(*part);
}

// A descriptor of the walk's own, closed unless taken.
class Held {
 public:
  explicit Held(int fd) : fd_(fd) {}
  ~Held() {
    if (fd_ >= 0) ::close(fd_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  int get() const { return fd_; }
  int Take() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int OpenPath(int folder, const char* name, int flags, IoOperation operation) {
  int fd = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | flags);
  if (fd < 0) Fail(operation, errno);
  return fd;
}

}  // namespace

Walked::~Walked() {
  if (owns_folder_) ::close(folder_);
}

Walked::Walked(Walked&& other) noexcept
    : folder_(other.folder_),
      owns_folder_(std::exchange(other.owns_folder_, false)),
      name_(std::move(other.name_)),
      exists_(other.exists_),
      info_(other.info_),
      through_link_(other.through_link_) {}

Walked Walk(int start, const std::string& path, IoOperation operation) {
  Walked at(start, false);
  // The folder the walk stands in becomes `fd`, a descriptor of its own.
  auto enter = [&at](int fd) {
    if (at.owns_folder_) ::close(at.folder_);
    at.folder_ = fd;
    at.owns_folder_ = true;
  };
  std::vector<std::string> pending;
  Push(path, &pending);
  if (pending.empty()) Fail(operation, ENOENT);
  // The last component always ends the walk, unless it is a link, whose
  // target then gives the components to walk next.
  for (int links = 0;;) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    struct stat info;
    if (last) {
      // The common case, a name that is no link, costs one call.
      if (::fstatat(at.folder_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) Fail(operation, errno);
        at.name_ = std::move(name);
        return at;
      }
      if (!S_ISLNK(info.st_mode)) {
        at.name_ = std::move(name);
        at.exists_ = true;
        at.info_ = info;
        return at;
      }
    }
    // From here on every decision is taken on what this descriptor holds,
    // never on the name looked up again.
    Held held(OpenPath(at.folder_, name.c_str(), 0, operation));
    if (::fstat(held.get(), &info) != 0) Fail(operation, errno);
    if (S_ISLNK(info.st_mode)) {
      // The kernel's rule for links in shared folders, everywhere: no other
      // user's link can lead the run to a file of their choice.
      if (info.st_uid != ::geteuid() && info.st_uid != 0) throw IoError(operation, Fault::kFileAccessDenied);
      if (++links > kLinkLimit) Fail(operation, ELOOP);
      char target[PATH_MAX + 1];
      ssize_t size = ::readlinkat(held.get(), "", target, sizeof target);
      if (size < 0) Fail(operation, errno);
      if (static_cast<std::size_t>(size) == sizeof target) Fail(operation, ENAMETOOLONG);
      std::string_view next(target, static_cast<std::size_t>(size));
      if (next.empty()) Fail(operation, ENOENT);
      if (next.starts_with('/')) enter(OpenPath(AT_FDCWD, "/", O_DIRECTORY, operation));
      Push(next, &pending);
      at.through_link_ = true;
      continue;
    }
    if (last) {
      // No link any more: swapped for what now stands there, which the
      // caller opens and checks to be this very file.
      at.name_ = std::move(name);
      at.exists_ = true;
      at.info_ = info;
      return at;
    }
    if (!S_ISDIR(info.st_mode)) Fail(operation, ENOTDIR);
    enter(held.Take());
  }
}

}  // namespace quorjet::posix
