// The kinds of fault of the system errors that a run meets, in one table
// for every backend that meets POSIX errors: the native POSIX backend by
// their numbers, the npm package's Node.js backend by their names (Node.js
// reports an error by the name, and the number is the host system's, not
// the one this build knows), so that the same case gives the same message.
#ifndef QUORJET_BATCH_SYSTEM_ERRORS_H_
#define QUORJET_BATCH_SYSTEM_ERRORS_H_

#include <string_view>

#include "platform/platform.h"

namespace quorjet {

// The kind of fault of the errno value `number`; one without a kind of its
// own is Fault::kSystemError, reported by its number.
Fault FaultOfSystemError(int number);

// The same, by the error's name ("ENOENT").
Fault FaultOfSystemError(std::string_view name);

}  // namespace quorjet

#endif  // QUORJET_BATCH_SYSTEM_ERRORS_H_
