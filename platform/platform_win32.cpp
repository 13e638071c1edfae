// The Win32 backend of the platform seam. Only this file sees handles and
// GetLastError; partial writes and the end of a pipe end here. Names reach
// the system as the UTF-16 the search returned, by their `\\?\` paths.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h would rename the seam's WriteConsole to WriteConsoleA here.
#undef WriteConsole

#include <algorithm>
#include <cstdint>
#include <random>

#include "platform/platform.h"
#include "platform/win32.h"

namespace quorjet {
namespace win32 {

Fault FaultOf(unsigned long system_error) {
  switch (system_error) {
    case ERROR_FILE_NOT_FOUND:
      return Fault::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return Fault::kInvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Fault::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    // Another program holds the file open without sharing it, or holds a
    // lock on it: to the user, as on other systems, the file is denied.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Fault::kFileAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Fault::kDiskFull;
    default:
      return Fault::kSystemError;
  }
}

bool IsRealConsole(void* handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

ConsoleText ForConsole(std::string_view text, bool real_console) {
  ConsoleText out{real_console, Utf16FromUtf8(text), {}};
  if (real_console || out.utf16.empty()) return out;
  int wide_size = static_cast<int>(out.utf16.size());
  // No flags: what the code page cannot hold is given in its best-fit form.
  int size = WideCharToMultiByte(CP_ACP, 0, out.utf16.data(), wide_size, nullptr, 0, nullptr, nullptr);
  out.ansi.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_ACP, 0, out.utf16.data(), wide_size, out.ansi.data(), size, nullptr, nullptr);
  out.utf16.clear();
  return out;
}

Recovery RecoveryAfter(Standing at_script, bool backup_stands) {
  switch (at_script) {
    case Standing::kNew:
      return Recovery::kDone;
    case Standing::kOld:
      return Recovery::kDropNew;
    case Standing::kNothing:
      return Recovery::kPlaceNew;
    case Standing::kOther:
      // Someone else put a script there meanwhile, a whole one; the old
      // one, where it went to the backup name, is no copy of it.
      return backup_stands ? Recovery::kKeepBoth : Recovery::kDropNew;
    case Standing::kUnknown:
      break;
  }
  return Recovery::kKeepBoth;
}

}  // namespace win32

namespace {

[[noreturn]] void Fail(IoOperation operation, DWORD error) {
  throw IoError(operation, win32::FaultOf(error), static_cast<int>(error));
}

[[noreturn]] void Fail(IoOperation operation) { Fail(operation, GetLastError()); }

[[noreturn]] void Refuse(IoOperation operation) { throw IoError(operation, Fault::kFileAccessDenied); }

// ReadFile and WriteFile take at most a DWORD of bytes at a time.
DWORD ChunkSize(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

// Writes all bytes to `handle`, resuming after partial writes.
void WriteAll(HANDLE handle, const char* data, std::size_t size, IoOperation operation) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, data, ChunkSize(size), &written, nullptr)) Fail(operation);
    if (written == 0) throw IoError(operation, Fault::kDiskFull);
    data += written;
    size -= written;
  }
}

// The same for UTF-16 text on a real console.
void WriteAllToConsole(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, text.data(), ChunkSize(text.size()), &written, nullptr) || written == 0) {
      Fail(IoOperation::kConsoleWrite);
    }
    text.remove_prefix(written);
  }
}

// The exact path of `name` in the current directory. GetFullPathNameW is
// no help here: it turns `nul.qb` into the device `\\.\nul`.
std::wstring FullPath(const std::string& name, IoOperation operation) {
  std::wstring directory(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (size == 0) Fail(operation);
    bool fits = size < directory.size();
    directory.resize(size);
    if (fits) break;
  }
  return win32::ExactPath(directory, win32::Utf16FromUtf8(name));
}

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Which file an open handle is: its volume and file index.
FileIdentity IdentityOf(HANDLE handle, IoOperation operation) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) Fail(operation);
  return IdentityFrom(info);
}

class Win32File : public File {
 public:
  Win32File(HANDLE handle, IoOperation operation) : handle_(handle), identity_(IdentityOf(handle, operation)) {}
  ~Win32File() override {
    Unmap();
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, ChunkSize(capacity), &got, nullptr)) Fail(IoOperation::kRead);
    return got;
  }

  void Write(const char* data, std::size_t size) override { WriteAll(handle_, data, size, IoOperation::kWrite); }

  std::string_view MapWhole() override {
    if (view_ == nullptr) {
      LARGE_INTEGER size;
      if (!GetFileSizeEx(handle_, &size) || size.QuadPart <= 0) return {};
      // A read-only view of the file costs no memory of the program's own,
      // whatever the file's size. The view keeps the mapping open.
      HANDLE mapping = CreateFileMappingW(handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
      if (mapping == nullptr) return {};
      void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(mapping);
      if (view == nullptr) return {};
      view_ = view;
      view_size_ = static_cast<std::size_t>(size.QuadPart);
    }
    return {static_cast<const char*>(view_), view_size_};
  }

  void Close() override {
    Unmap();
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) Fail(IoOperation::kClose);
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  void Unmap() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    view_ = nullptr;
  }

  HANDLE handle_;
  void* view_ = nullptr;
  std::size_t view_size_ = 0;
  FileIdentity identity_;
};

class Win32Search : public DirectorySearch {
 public:
  explicit Win32Search(const std::string& pattern)
      : handle_(FindFirstFileW(FullPath(pattern, IoOperation::kSearch).c_str(), &entry_)) {
    if (handle_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) Fail(IoOperation::kSearch);
  }
  ~Win32Search() override {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }

  bool Next(std::string* name) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    // FindFirstFileW has already filled in the first entry.
    if (!first_ && !FindNextFileW(handle_, &entry_)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return false;
      Fail(IoOperation::kSearch);
    }
    first_ = false;
    *name = win32::Utf8FromUtf16(entry_.cFileName);
    return true;
  }

 private:
  WIN32_FIND_DATAW entry_;
  HANDLE handle_;
  bool first_ = true;
};

// Opens what stands at `path` for its attributes alone, which no share
// mode refuses: a link or a folder itself, not what it leads to. False,
// with the system's error, where nothing can be opened or told there.
bool Inspect(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info, DWORD* error) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  bool known = GetFileInformationByHandle(handle, info);
  *error = GetLastError();
  CloseHandle(handle);
  return known;
}

// What stands at `path`: its attributes and which file it is, both from
// one open, so that they are of one file. False when nothing stands there,
// also when the name has gone since the search: that is a new script.
bool StatusOf(const std::wstring& path, DWORD* attributes, FileIdentity* identity, IoOperation operation) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error;
  if (!Inspect(path, &info, &error)) {
    if (error == ERROR_FILE_NOT_FOUND) return false;
    Fail(operation, error);
  }
  *attributes = info.dwFileAttributes;
  *identity = IdentityFrom(info);
  return true;
}

// The one script under way, which the console's handler removes, and the
// lock that makes its every change one step for the handler.
class Win32Script;
SRWLOCK pending_lock = SRWLOCK_INIT;
Win32Script* pending = nullptr;

class PendingLock {
 public:
  PendingLock() { AcquireSRWLockExclusive(&pending_lock); }
  ~PendingLock() { ReleaseSRWLockExclusive(&pending_lock); }
  PendingLock(const PendingLock&) = delete;
  PendingLock& operator=(const PendingLock&) = delete;
};

// A script under way: a new file of the run's own beside the script's
// place, which takes that place at its close: by ReplaceFileW where a
// script stood, which keeps that file's attributes and security, else by
// MoveFileExW. A failure leaves one whole script under the script's name,
// or both versions under the run's own names (win32::Recovery).
class Win32Script : public File {
 public:
  Win32Script(std::wstring path, FileIdentity old, bool replaces)
      : path_(std::move(path)), old_(old), replaces_(replaces) {}
  ~Win32Script() override {
    PendingLock lock;
    if (pending == this) pending = nullptr;
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
  }

  // Creates the new file `temporary` and makes it known to the console's
  // handler, in one step; returns the system's error where it cannot be
  // created. Identify follows once it is made, and may throw.
  DWORD Start(std::wstring temporary) {
    PendingLock lock;
    // DELETE lets the handler remove the file while it is still open.
    handle_ = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return GetLastError();
    temporary_ = std::move(temporary);
    pending = this;
    return ERROR_SUCCESS;
  }
  void Identify() { identity_ = IdentityOf(handle_, IoOperation::kCreateForWriting); }

  // For the console's handler, with the lock held: the new file goes,
  // where it is still open at the process's end.
  void RemoveNow() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO gone{TRUE};
      SetFileInformationByHandle(handle_, FileDispositionInfo, &gone, sizeof gone);
    } else if (!temporary_.empty()) {
      DeleteFileW(temporary_.c_str());
    }
  }

  std::size_t Read(char*, std::size_t) override { Fail(IoOperation::kRead, ERROR_INVALID_HANDLE); }

  void Write(const char* data, std::size_t size) override { WriteAll(handle_, data, size, IoOperation::kWrite); }
  bool WritesOnAnyThread() const override { return true; }

  void Close() override {
    // The console's handler waits until the names are settled.
    PendingLock lock;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) Fail(IoOperation::kClose);
    if (replaces_) {
      Replace();
    } else if (!MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      // The move is one step: the script's name holds what it held.
      Fail(IoOperation::kClose);
    }
    temporary_.clear();
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  // Puts the new file in place of the old script. The old one goes to a
  // backup name first, so that it can be found again wherever Windows
  // stops.
  void Replace() {
    std::wstring backup = temporary_.substr(0, temporary_.size() - 3) + L"bak";
    if (ReplaceFileW(path_.c_str(), temporary_.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
      temporary_.clear();
      Remove(backup);
      return;
    }
    DWORD error = GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    DWORD found;
    bool backup_stands = Inspect(backup, &info, &found) || found != ERROR_FILE_NOT_FOUND;
    switch (win32::RecoveryAfter(StandingAt(path_), backup_stands)) {
      case win32::Recovery::kDone:
        break;
      case win32::Recovery::kDropNew:
        Remove(temporary_);
        temporary_.clear();
        if (backup_stands) Remove(backup);
        Fail(IoOperation::kClose, error);
      case win32::Recovery::kPlaceNew:
        // No overwriting: whatever came to stand there meanwhile stays.
        if (MoveFileExW(temporary_.c_str(), path_.c_str(), 0)) break;
        if (backup_stands && MoveFileExW(backup.c_str(), path_.c_str(), 0)) {
          Remove(temporary_);
          temporary_.clear();
          Fail(IoOperation::kClose, error);
        }
        [[fallthrough]];
      case win32::Recovery::kKeepBoth:
        temporary_.clear();
        Fail(IoOperation::kClose, error);
    }
    temporary_.clear();
    if (backup_stands) Remove(backup);
  }

  // Which of the two scripts, if either, stands at `path` now.
  win32::Standing StandingAt(const std::wstring& path) const {
    BY_HANDLE_FILE_INFORMATION info;
    DWORD error;
    if (!Inspect(path, &info, &error)) {
      return error == ERROR_FILE_NOT_FOUND ? win32::Standing::kNothing : win32::Standing::kUnknown;
    }
    FileIdentity found = IdentityFrom(info);
    if (found == old_) return win32::Standing::kOld;
    return found == identity_ ? win32::Standing::kNew : win32::Standing::kOther;
  }

  // Removes a file of the run's own; where it stays, the run says so.
  static void Remove(const std::wstring& path) {
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) Fail(IoOperation::kRemove);
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  FileIdentity identity_{};
  std::wstring temporary_;
  std::wstring path_;
  FileIdentity old_;
  bool replaces_;
};

// Ctrl+C, Ctrl+Break and closing the console remove the script under
// way; the system's own handler then ends the process as it would have.
// The lock is never given back, so that the run's thread puts nothing in
// place and starts no new file after this.
BOOL WINAPI RemoveOnInterrupt(DWORD /*event*/) {
  AcquireSRWLockExclusive(&pending_lock);
  if (pending != nullptr) pending->RemoveNow();
  return FALSE;
}

// A standard handle; a missing one fails `operation` rather than being used.
HANDLE StandardHandle(DWORD which, IoOperation operation) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) Fail(operation, ERROR_INVALID_HANDLE);
  return handle;
}

HANDLE CreateShared(const std::wstring& path, DWORD access, DWORD disposition, IoOperation operation) {
  HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(operation);
  return handle;
}

// A script is replaced only where it is a plain file (no folder, no link of
// any kind) that the user may write and that is not the table being read.
// False where it has gone meanwhile: the script is then a new one.
bool CheckReplaceable(const std::wstring& path, DWORD attributes, FileIdentity old, FileIdentity table) {
  constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 || old == table) {
    Refuse(kOperation);
  }
  // Replacing the file needs only the folder's permission; a script that
  // may not be written stays refused as before.
  HANDLE writable = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writable == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return false;
    Fail(kOperation);
  }
  CloseHandle(writable);
  return true;
}

class Win32Platform : public Platform {
 public:
  Win32Platform() : random_(std::random_device{}()) { SetConsoleCtrlHandler(RemoveOnInterrupt, TRUE); }

  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override {
    return std::make_unique<Win32Search>(pattern);
  }

  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    constexpr IoOperation kOperation = IoOperation::kOpenForReading;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory fails here with
    // ERROR_ACCESS_DENIED.
    HANDLE handle = CreateShared(FullPath(name, kOperation), GENERIC_READ, OPEN_EXISTING, kOperation);
    auto file = std::make_unique<Win32File>(handle, kOperation);
    if (GetFileType(handle) != FILE_TYPE_DISK) Refuse(kOperation);
    return file;
  }

  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    std::wstring path = FullPath(name, kOperation);
    DWORD attributes;
    FileIdentity old{};
    bool replaces = StatusOf(path, &attributes, &old, kOperation);
    replaces = replaces && CheckReplaceable(path, attributes, old, table.Identity());
    // Names already taken are skipped; a folder full of them is a fault.
    std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    auto script = std::make_unique<Win32Script>(std::move(path), old, replaces);
    for (int attempt = 0;; ++attempt) {
      DWORD error = script->Start(folder + L".quorjet-" + std::to_wstring(random_()) + L".tmp");
      if (error == ERROR_SUCCESS) break;
      if (error != ERROR_FILE_EXISTS || attempt == 100) Fail(kOperation, error);
    }
    script->Identify();
    return script;
  }

  void WriteConsole(std::string_view text) override {
    HANDLE output = StandardHandle(STD_OUTPUT_HANDLE, IoOperation::kConsoleWrite);
    win32::ConsoleText console = win32::ForConsole(text, win32::IsRealConsole(output));
    if (console.wide) {
      WriteAllToConsole(output, console.utf16);
    } else {
      // WriteFile passes the bytes on exactly: no text mode doubles a CR.
      WriteAll(output, console.ansi.data(), console.ansi.size(), IoOperation::kConsoleWrite);
    }
  }

  void ReadConsoleLine() override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // No standard input at all: there is nobody to wait for.
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
    for (;;) {
      char byte;
      DWORD got = 0;
      if (!ReadFile(input, &byte, 1, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return;
        Fail(IoOperation::kConsoleRead);
      }
      if (got == 0 || byte == '\r' || byte == '\n') return;
    }
  }

  std::string ProgramName() override {
    // GetModuleFileNameW cuts the path short, silently, at the buffer's end.
    std::wstring path(MAX_PATH, L'\0');
    DWORD size;
    while ((size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size()) {
      path.resize(path.size() * 2);
    }
    path.resize(size);
    return win32::Utf8FromUtf16(path.substr(path.find_last_of(L"\\/") + 1));
  }

 private:
  std::mt19937_64 random_;
};

}  // namespace

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace quorjet
