// The Win32 backend of the platform seam. Only this file sees handles and
// GetLastError; partial writes and the end of a pipe end here.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "platform/platform.h"

namespace quorjet {
namespace {

// The system's error codes go into the fault table as they are.
[[noreturn]] void Fail(IoOperation operation) {
  throw IoError(operation, static_cast<int>(GetLastError()));
}

// ReadFile and WriteFile take at most a DWORD of bytes at a time.
DWORD ChunkSize(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

// Writes all bytes to `handle`, resuming after partial writes.
void WriteAll(HANDLE handle, const char* data, std::size_t size, IoOperation operation) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, data, ChunkSize(size), &written, nullptr)) Fail(operation);
    if (written == 0) throw IoError(operation, kDiskFull);
    data += written;
    size -= written;
  }
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, ChunkSize(capacity), &got, nullptr)) Fail(IoOperation::kRead);
    return got;
  }

  void Write(const char* data, std::size_t size) override { WriteAll(handle_, data, size, IoOperation::kWrite); }

  HANDLE handle() const { return handle_; }

  void Close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) Fail(IoOperation::kClose);
  }

 private:
  HANDLE handle_;
};

class Win32Search : public DirectorySearch {
 public:
  explicit Win32Search(const std::string& pattern) : handle_(FindFirstFileA(pattern.c_str(), &entry_)) {
    if (handle_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) Fail(IoOperation::kSearch);
  }
  ~Win32Search() override {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }

  bool Next(std::string* name) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    // FindFirstFileA has already filled in the first entry.
    if (!first_ && !FindNextFileA(handle_, &entry_)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return false;
      Fail(IoOperation::kSearch);
    }
    first_ = false;
    *name = entry_.cFileName;
    return true;
  }

 private:
  WIN32_FIND_DATAA entry_;
  HANDLE handle_;
  bool first_ = true;
};

// Whether `name` leads to the file open as `file`: the same volume and file
// index. The name is opened for its attributes only, which no share mode
// refuses; a name that cannot be opened so is no file that exists.
bool IsSameFile(const std::string& name, HANDLE file) {
  HANDLE other = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  bool same = GetFileInformationByHandle(other, &a) && GetFileInformationByHandle(file, &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
              a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(other);
  return same;
}

// A standard handle; a missing one fails `operation` rather than being used.
HANDLE StandardHandle(DWORD which, IoOperation operation) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) throw IoError(operation, ERROR_INVALID_HANDLE);
  return handle;
}

std::unique_ptr<File> CreateShared(const std::string& name, DWORD access, DWORD disposition,
                                   IoOperation operation) {
  HANDLE handle =
      CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(operation);
  return std::make_unique<Win32File>(handle);
}

class Win32Platform : public Platform {
 public:
  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override {
    return std::make_unique<Win32Search>(pattern);
  }

  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory fails here with
    // ERROR_ACCESS_DENIED.
    return CreateShared(name, GENERIC_READ, OPEN_EXISTING, IoOperation::kOpenForReading);
  }

  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    if (IsSameFile(name, static_cast<const Win32File&>(table).handle())) {
      throw IoError(IoOperation::kCreateForWriting, kFileAccessDenied);
    }
    return CreateShared(name, GENERIC_WRITE, CREATE_ALWAYS, IoOperation::kCreateForWriting);
  }

  void WriteConsole(std::string_view text) override {
    // WriteFile passes the bytes on exactly: no text mode doubles a CR.
    WriteAll(StandardHandle(STD_OUTPUT_HANDLE, IoOperation::kConsoleWrite), text.data(), text.size(),
             IoOperation::kConsoleWrite);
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
    char path[MAX_PATH];
    DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, size);
    return name.substr(name.find_last_of("\\/") + 1);
  }
};

}  // namespace

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace quorjet
