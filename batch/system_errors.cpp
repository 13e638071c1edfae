// The table of the system errors' kinds of fault.
#include "batch/system_errors.h"

#include <cerrno>

namespace quorjet {
namespace {

// Sorts a POSIX error, given as an errno number or as its symbolic name, into a kind of fault by
// scanning one constant table from the top.
struct SystemError {
  int number;
  std::string_view name;
  Fault fault;
};

// Nothing checks that a row's number and name belong to the same error, so a new row must pair
// them correctly.
constexpr SystemError kSystemErrors[] = {
    {ENOENT, "ENOENT", Fault::kFileNotFound},
    {ENOTDIR, "ENOTDIR", Fault::kFileNotFound},
    {ENAMETOOLONG, "ENAMETOOLONG", Fault::kInvalidFilename},
    {ELOOP, "ELOOP", Fault::kInvalidFilename},
    {EMFILE, "EMFILE", Fault::kTooManyOpenFiles},
    {ENFILE, "ENFILE", Fault::kTooManyOpenFiles},
    {EACCES, "EACCES", Fault::kFileAccessDenied},
    {EPERM, "EPERM", Fault::kFileAccessDenied},
    {EISDIR, "EISDIR", Fault::kFileAccessDenied},
    {EROFS, "EROFS", Fault::kFileAccessDenied},
    {ENOSPC, "ENOSPC", Fault::kDiskFull},
    {EDQUOT, "EDQUOT", Fault::kDiskFull},
    {EFBIG, "EFBIG", Fault::kDiskFull},
};

}  // namespace

Fault FaultOfSystemError(int number) {
  for (const SystemError& error : kSystemErrors) {
    if (error.number == number) return error.fault;
  }
  // An unlisted number, such as EIO, ends here, and FaultText then words it as "I/O error" with
  // the number.
  return Fault::kSystemError;
}

Fault FaultOfSystemError(std::string_view name) {
  for (const SystemError& error : kSystemErrors) {
    // The match is exact and case-sensitive: "enoent" finds no row.
    if (error.name == name) return error.fault;
  }
  return Fault::kSystemError;
}

}  // namespace quorjet
