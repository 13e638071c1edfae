// The part of the POSIX backend that the tests call on their own: how the
// system's error numbers become the program's kinds of fault. Only
// standard headers here, as in platform.h.
#ifndef QUORJET_PLATFORM_POSIX_H_
#define QUORJET_PLATFORM_POSIX_H_

#include "platform/platform.h"

namespace quorjet::posix {

// How an errno value becomes a kind of fault: by the table that the
// Node.js backend shares (batch/system_errors.h); one without a kind of
// its own is Fault::kSystemError, reported by its number.
Fault FaultOf(int error);

}  // namespace quorjet::posix

#endif  // QUORJET_PLATFORM_POSIX_H_
