// The wrappers of close(2), readlink(2) and unlinkat(2) in the test binary (see
// system_call_faults.h).
#include "tests/system_call_faults.h"

#include <unistd.h>

#include <cerrno>
#include <string>

extern "C" {
int __real_close(int fd);
ssize_t __real_readlink(const char* path, char* buffer, size_t size);
int __real_unlinkat(int folder, const char* name, int flags);
}

namespace quorjet {
namespace {

struct Faults {
  std::string close_part;
  int close_error = 0;
  std::string readlink_path;
  int readlink_error = 0;
  std::string unlink_part;
  int unlink_error = 0;
};

Faults& Armed() {
  static Faults faults;
  return faults;
}

// The name of the file that `fd` holds open.
std::string NameOf(int fd) {
  char name[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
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

void ClearSystemCallFaults() { Armed() = {}; }

}  // namespace quorjet

extern "C" int __wrap_close(int fd) {
  const quorjet::Faults& faults = quorjet::Armed();
  if (faults.close_error == 0 || quorjet::NameOf(fd).find(faults.close_part) == std::string::npos) {
    return __real_close(fd);
  }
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
  if (faults.unlink_error != 0 && std::string(name).find(faults.unlink_part) != std::string::npos) {
    errno = faults.unlink_error;
    return -1;
  }
  return __real_unlinkat(folder, name, flags);
}
