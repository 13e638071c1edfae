// The Win32 backend of the platform seam. Only this file sees handles and
// GetLastError; partial writes and the end of a pipe end here. Names reach
// the system as the UTF-16 the search returned, by their `\\?\` paths.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h would rename the seam's WriteConsole to WriteConsoleA here.
#undef WriteConsole

#include <algorithm>

#include "platform/platform.h"
#include "platform/win32.h"

namespace quorjet {
namespace win32 {

int FaultCode(unsigned long system_error) {
  switch (system_error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFull;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kInvalidFilename;
    default:
      return static_cast<int>(system_error);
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

}  // namespace win32

namespace {

[[noreturn]] void Fail(IoOperation operation) {
  throw IoError(operation, win32::FaultCode(GetLastError()));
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

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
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

  HANDLE handle() const { return handle_; }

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

 private:
  void Unmap() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    view_ = nullptr;
  }

  HANDLE handle_;
  void* view_ = nullptr;
  std::size_t view_size_ = 0;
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

// Whether `path` leads to the file open as `file`: the same volume and file
// index. The name is opened for its attributes only, which no share mode
// refuses; a name that cannot be opened so is no file that exists.
bool IsSameFile(const std::wstring& path, HANDLE file) {
  HANDLE other = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

std::unique_ptr<File> CreateShared(const std::wstring& path, DWORD access, DWORD disposition,
                                   IoOperation operation) {
  HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(operation);
  return std::make_unique<Win32File>(handle);
}

class Win32Platform : public Platform {
 public:
  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override {
    return std::make_unique<Win32Search>(pattern);
  }

  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    constexpr IoOperation kOperation = IoOperation::kOpenForReading;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory fails here with
    // ERROR_ACCESS_DENIED.
    return CreateShared(FullPath(name, kOperation), GENERIC_READ, OPEN_EXISTING, kOperation);
  }

  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    constexpr IoOperation kOperation = IoOperation::kCreateForWriting;
    std::wstring path = FullPath(name, kOperation);
    if (IsSameFile(path, static_cast<const Win32File&>(table).handle())) {
      throw IoError(kOperation, kFileAccessDenied);
    }
    return CreateShared(path, GENERIC_WRITE, CREATE_ALWAYS, kOperation);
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
};

}  // namespace

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace quorjet
