// The wrappers of close(2), fchmod(2), fchown(2), linkat(2), openat(2),
// readlink(2), statfs(2) and unlinkat(2) in the test binary (see system_call_faults.h). The build asks
// for 64-bit file offsets everywhere, so that the program calls openat and
// statfs by their 64-bit names, which are the ones wrapped.
#include "tests/system_call_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

extern "C" {
// With the linker's --wrap option, a call to close lands in __wrap_close below, while __real_close
// names the C library's own function. The wrappers must pass calls on by the __real_ names, since
// the plain ones would lead back into the wrappers.
int __real_close(int fd);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t owner, gid_t group);
int __real_linkat(int from_folder, const char* from, int to_folder, const char* to, int flags);
int __real_openat64(int folder, const char* name, int flags, ...);
int __real_statfs64(const char* path, struct statfs* info);
ssize_t __real_readlink(const char* path, char* buffer, size_t size);
int __real_unlinkat(int folder, const char* name, int flags);
}

namespace quorjet {
namespace {

// An error of 0 means that the fault is off, whatever the text beside it holds. The two _part
// fields match anywhere in a name, the two _path fields only the whole path.
struct Faults {
  std::string close_part;
  int close_error = 0;
  std::string readlink_path;
  int readlink_error = 0;
  std::string unlink_part;
  int unlink_error = 0;
  int change_error = 0;
  int nameless_error = 0;
  int link_by_descriptor_error = 0;
  std::string statfs_path;
  int statfs_error = 0;
};

// Built on first use, so a wrapped call made during static initialisation already finds it ready.
Faults& Armed() {
  static Faults faults;
  return faults;
}

// The name of the file that `fd` holds open.
std::string NameOf(int fd) {
  char name[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  // The real readlink, so that a fault armed by FailReadlinkOf cannot disturb the name lookup for
  // close. It adds no NUL, hence the string is built from the returned size.
  ssize_t size = __real_readlink(link.c_str(), name, sizeof name);
  return size > 0 ? std::string(name, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

void FailCloseOf(const std::string& part, int error) {
  Armed().close_part = part;
  Armed().close_error = error;
}

void FailReadlinkOf(const std::string& path, int error) {
  Armed().readlink_path = path;
  Armed().readlink_error = error;
}

void FailUnlinkOf(const std::string& part, int error) {
  Armed().unlink_part = part;
  Armed().unlink_error = error;
}

// One error serves both fchmod and fchown, for any descriptor.
void FailModeAndOwnerChanges(int error) { Armed().change_error = error; }

void FailNamelessFiles(int error) { Armed().nameless_error = error; }

void FailLinksByDescriptor(int error) { Armed().link_by_descriptor_error = error; }

void FailStatfsOf(const std::string& path, int error) {
  Armed().statfs_path = path;
  Armed().statfs_error = error;
}

// A fresh Faults puts every error back to 0, which disarms all the wrappers at once.
void ClearSystemCallFaults() { Armed() = {}; }

}  // namespace quorjet

extern "C" int __wrap_close(int fd) {
  const quorjet::Faults& faults = quorjet::Armed();
  // The error is tested first, so an unarmed close does no lookup in /proc. The name has to be
  // read while the descriptor is still open.
  if (faults.close_error == 0 || quorjet::NameOf(fd).find(faults.close_part) == std::string::npos) {
    return __real_close(fd);
  }
  // The descriptor is really closed, so the reported failure leaks nothing. errno is set
  // afterwards because this call may change it.
  __real_close(fd);
  errno = faults.close_error;
  return -1;
}

extern "C" ssize_t __wrap_readlink(const char* path, char* buffer, size_t size) {
  const quorjet::Faults& faults = quorjet::Armed();
  if (faults.readlink_error != 0 && faults.readlink_path == path) {
    errno = faults.readlink_error;
    return -1;
  }
  return __real_readlink(path, buffer, size);
}

extern "C" int __wrap_unlinkat(int folder, const char* name, int flags) {
  const quorjet::Faults& faults = quorjet::Armed();
  // Only the name as passed is searched; the folder behind the descriptor plays no part.
  if (faults.unlink_error != 0 && std::string(name).find(faults.unlink_part) != std::string::npos) {
    errno = faults.unlink_error;
    return -1;
  }
  return __real_unlinkat(folder, name, flags);
}

extern "C" int __wrap_linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  // Links made from a path, without AT_EMPTY_PATH, still go through while this fault is armed.
  if ((flags & AT_EMPTY_PATH) != 0 && quorjet::Armed().link_by_descriptor_error != 0) {
    errno = quorjet::Armed().link_by_descriptor_error;
    return -1;
  }
  return __real_linkat(from_folder, from, to_folder, to, flags);
}

extern "C" int __wrap_openat64(int folder, const char* name, int flags, ...) {
  // The mode is there only where the call makes a file.
  mode_t mode = 0;
  // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared: a plain open of a
  // folder shares that bit but passes no mode, and reading a missing argument is undefined.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && quorjet::Armed().nameless_error != 0) {
    errno = quorjet::Armed().nameless_error;
    return -1;
  }
  return __real_openat64(folder, name, flags, mode);
}

extern "C" int __wrap_statfs64(const char* path, struct statfs* info) {
  const quorjet::Faults& faults = quorjet::Armed();
  // Compares the text, not the file meant: armed for "/a", a call with "/a/" goes through.
  if (faults.statfs_error != 0 && faults.statfs_path == path) {
    errno = faults.statfs_error;
    return -1;
  }
  return __real_statfs64(path, info);
}

extern "C" int __wrap_fchmod(int fd, mode_t mode) {
  // Fails before the real call, so the file keeps its mode.
  if (quorjet::Armed().change_error != 0) {
    errno = quorjet::Armed().change_error;
    return -1;
  }
  return __real_fchmod(fd, mode);
}

extern "C" int __wrap_fchown(int fd, uid_t owner, gid_t group) {
  if (quorjet::Armed().change_error != 0) {
    errno = quorjet::Armed().change_error;
    return -1;
  }
  return __real_fchown(fd, owner, group);
}
