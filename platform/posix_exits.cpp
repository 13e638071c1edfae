// The POSIX run's signal handlers and what they clean up. Everything a
// handler touches is a lock-free atomic or bytes set before it is armed, and
// it calls only async-signal-safe functions.
#include "platform/posix_exits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quorjet::posix {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The run's new file: its folder and name, valid while `has_temporary`.
std::atomic<bool> has_temporary{false};
std::atomic<int> temporary_folder{AT_FDCWD};
char temporary_name[64];

// Set while a new file and its registration come about (HeldSignals);
// an ending signal then waits in `pending` for their end.
std::atomic<bool> holding{false};
std::atomic<int> pending{0};
// The handling of the ending signals, as installed.
struct sigaction ending_action {};

std::atomic<std::uintptr_t> mapping_start{0};
std::atomic<std::size_t> mapping_size{0};

struct Messages {
  std::string cut_table;
  std::vector<std::pair<int, std::string>> removal;
};
Messages stored_messages;
// Null while the messages change, which is never while a file is open.
std::atomic<const Messages*> messages{nullptr};

bool Remove() {
  if (!has_temporary.load()) return true;
  return ::unlinkat(temporary_folder.load(), temporary_name, 0) == 0 || errno == ENOENT;
}

void WriteMessage(const std::string& message) {
  const char* text = message.data();
  std::size_t size = message.size();
  while (size > 0) {
    ssize_t written = ::write(STDOUT_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Removes the registered file; where that fails, says so, since the file
// stays behind. True when it is gone.
bool RemoveOrReport() {
  if (Remove()) return true;
  int error = errno;
  const Messages* words = messages.load();
  if (words == nullptr) return false;
  for (const auto& [code, message] : words->removal) {
    if (code == error) WriteMessage(message);
  }
  return false;
}

void OnEndingSignal(int signal) {
  int saved = errno;
  if (holding.load()) {
    // Handled again, for the raise at the end of the hold, and for another
    // signal meanwhile.
    pending.store(signal);
    ::sigaction(signal, &ending_action, nullptr);
    errno = saved;
    return;
  }
  RemoveOrReport();
  // The default action is back (SA_RESETHAND): the signal, held until this
  // handler returns, then ends the process as it would have without us,
  // with the status that tells whoever started the run why it ended.
  ::raise(signal);
  errno = saved;
}

void OnBusError(int, siginfo_t* info, void*) {
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  std::uintptr_t start = mapping_start.load();
  if (start == 0 || at < start || at - start >= mapping_size.load()) {
    // Not the table: the faulting access, made again on return, ends the
    // process as the system would.
    ::signal(SIGBUS, SIG_DFL);
    return;
  }
  const Messages* words = messages.load();
  if (RemoveOrReport() && words != nullptr) WriteMessage(words->cut_table);
  ::_exit(1);
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void InstallExitHandlers() {
  ending_action.sa_handler = OnEndingSignal;
  // One handler at a time: a second signal waits for the first to end the
  // run.
  ending_action.sa_mask = EndingSignals();
  ending_action.sa_flags = SA_RESETHAND;
  for (int signal : kEndingSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &ending_action, nullptr);
  }
  struct sigaction bus {};
  bus.sa_sigaction = OnBusError;
  sigemptyset(&bus.sa_mask);
  bus.sa_flags = SA_SIGINFO;
  ::sigaction(SIGBUS, &bus, nullptr);
}

HeldSignals::HeldSignals() { holding.store(true); }

HeldSignals::~HeldSignals() {
  holding.store(false);
  if (int signal = pending.exchange(0); signal != 0) ::raise(signal);
}

void RegisterTemporary(int folder, const std::string& name) {
  std::size_t size = std::min(name.size(), sizeof temporary_name - 1);
  std::memcpy(temporary_name, name.data(), size);
  temporary_name[size] = '\0';
  temporary_folder.store(folder);
  has_temporary.store(true);
}

void ForgetTemporary() { has_temporary.store(false); }

bool RemoveTemporary() {
  bool removed = Remove();
  if (removed) ForgetTemporary();
  return removed;
}

void RegisterMapping(const void* start, std::size_t size) {
  mapping_size.store(size);
  mapping_start.store(reinterpret_cast<std::uintptr_t>(start));
}

void ForgetMapping() { mapping_start.store(0); }

void SetMessages(std::string cut_table, std::vector<std::pair<int, std::string>> removal) {
  messages.store(nullptr);
  stored_messages = {std::move(cut_table), std::move(removal)};
  messages.store(&stored_messages);
}

}  // namespace quorjet::posix
