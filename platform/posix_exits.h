// Every way out of a POSIX run leaves no file of the run's own behind: the
// one new script under way is known to a signal handler, which removes it
// when the run is interrupted, terminated or hung up on, or when the table
// it reads through a mapping is cut short under it.
#ifndef QUORJET_PLATFORM_POSIX_EXITS_H_
#define QUORJET_PLATFORM_POSIX_EXITS_H_

#include <signal.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quorjet::posix {

// Installs the handlers, once, before the first file: SIGINT, SIGTERM and
// SIGHUP, each only where it is not ignored (a run started by nohup keeps
// ignoring SIGHUP), and SIGBUS.
void InstallExitHandlers();

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that a new file
// and its registration come about as one step: a handler that meets one of
// them then, on any thread, leaves it for the end of the hold, which raises
// it again. No system call: a flag the handler reads. One at a time.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

// The run's new file `name` in the folder `folder` (a descriptor that
// stays open until Forget): removed by the handlers. One at a time.
void RegisterTemporary(int folder, const std::string& name);
void ForgetTemporary();

// Removes the registered file now; false with errno set where it stands
// and cannot be removed.
bool RemoveTemporary();

// The mapped table, `size` bytes from `start`: a bus error inside it means
// that someone cut the table short while it was read.
void RegisterMapping(const void* start, std::size_t size);
void ForgetMapping();

// What the handlers write to standard output: `cut_table` before the run
// ends with exit code 1 when a mapped table was cut short, and, by the
// system's error, what names the registered file when it cannot be
// removed, which then replaces any other message.
void SetMessages(std::string cut_table, std::vector<std::pair<int, std::string>> removal);

}  // namespace quorjet::posix

#endif  // QUORJET_PLATFORM_POSIX_EXITS_H_
