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

std::atomic<std::uintptr_t> mapping_start{0};
std::atomic<std::size_t> mapping_size{0};

std::string cut_table_message;
std::atomic<const char*> cut_table_text{nullptr};
std::atomic<std::size_t> cut_table_size{0};

bool Remove() {
  if (!has_temporary.load()) return true;
  return ::unlinkat(temporary_folder.load(), temporary_name, 0) == 0 || errno == ENOENT;
}

void OnEndingSignal(int signal) {
  int saved = errno;
  Remove();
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
  Remove();
  const char* text = cut_table_text.load();
  std::size_t size = cut_table_size.load();
  while (text != nullptr && size > 0) {
    ssize_t written = ::write(STDOUT_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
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
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  // One handler at a time: a second signal waits for the first to end the
  // run.
  ending.sa_mask = EndingSignals();
  ending.sa_flags = SA_RESETHAND;
  for (int signal : kEndingSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &ending, nullptr);
  }
  struct sigaction bus {};
  bus.sa_sigaction = OnBusError;
  sigemptyset(&bus.sa_mask);
  bus.sa_flags = SA_SIGINFO;
  ::sigaction(SIGBUS, &bus, nullptr);
}

HeldSignals::HeldSignals() {
  sigset_t set = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &before_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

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

void SetCutTableMessage(std::string message) {
  cut_table_text.store(nullptr);
  cut_table_message = std::move(message);
  cut_table_size.store(cut_table_message.size());
  cut_table_text.store(cut_table_message.data());
}

}  // namespace quorjet::posix
