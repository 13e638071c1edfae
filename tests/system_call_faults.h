// Failures of the system's own calls, for the POSIX backend run inside the
// test binary: its calls of close(2), fchmod(2), fchown(2), linkat(2),
// openat(2), readlink(2), statfs(2) and unlinkat(2) go through wrappers
// (linked with --wrap) that fail the one a test names and pass every other
// call on. The program itself has no such
// wrappers.
#ifndef QUORJET_TESTS_SYSTEM_CALL_FAULTS_H_
#define QUORJET_TESTS_SYSTEM_CALL_FAULTS_H_

#include <string>

namespace quorjet {

// From now on, close(2) of a descriptor whose file's name contains `part`
// closes it and then reports `error`, as a file system that reports a
// write error only at the close does.
void FailCloseOf(const std::string& part, int error);

// From now on, readlink(2) of exactly `path` fails with `error`.
void FailReadlinkOf(const std::string& path, int error);

// From now on, unlinkat(2) of a name that contains `part` fails with
// `error`, as in a folder made append-only meanwhile.
void FailUnlinkOf(const std::string& part, int error);

// From now on, every fchmod(2) and fchown(2) fails with `error`: a run
// that still succeeds made no such call.
void FailModeAndOwnerChanges(int error);

// From now on, openat(2) of a file without a name (O_TMPFILE) fails with
// `error`, as on a file system or a system that makes none.
void FailNamelessFiles(int error);

// From now on, linkat(2) of a file by its descriptor (AT_EMPTY_PATH)
// fails with `error`, as on a system that lets only a privileged process
// link a file so.
void FailLinksByDescriptor(int error);

// From now on, statfs(2) of exactly `path` fails with `error`, as where
// /proc is not mounted.
void FailStatfsOf(const std::string& path, int error);

// Every call passes again.
void ClearSystemCallFaults();

}  // namespace quorjet

#endif  // QUORJET_TESTS_SYSTEM_CALL_FAULTS_H_
