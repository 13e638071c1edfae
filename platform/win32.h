// The parts of the Win32 backend that the Windows build's tests call on
// their own: names between UTF-8 and UTF-16, the exact path of a name, the
// kinds of fault and what the console is given. Only standard headers here,
// as in platform.h.
#ifndef QUORJET_PLATFORM_WIN32_H_
#define QUORJET_PLATFORM_WIN32_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quorjet::win32 {

// Names travel above the seam as UTF-8. A lone surrogate, which a Windows
// name may hold, goes in as its three-byte form and comes back unchanged,
// so that every name the search returns opens exactly that file. Each byte
// that begins no valid sequence becomes one U+FFFD.
std::wstring Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::wstring_view text);

// `name` in the folder `directory` (as GetCurrentDirectoryW gives it) as a
// `\\?\` path, which the system takes as it is: no length limit of 260, and
// `nul.qb` or `con.qb` are files, not devices.
std::wstring ExactPath(std::wstring_view directory, std::wstring_view name);

// The one place where a system error code becomes a kind of fault; one
// without a kind of its own is Fault::kSystemError, reported by its number.
Fault FaultOf(unsigned long system_error);

// Whether `handle` is a real console, which takes UTF-16 text, rather than
// a file or pipe, which take bytes.
bool IsRealConsole(void* handle);

// What standard output is given for `text` (UTF-8): to a real console,
// its UTF-16 form; to a file or pipe, its bytes in the ANSI code page, with
// the best-fit form of whatever that code page cannot hold.
struct ConsoleText {
  bool wide;
  std::wstring utf16;
  std::string ansi;
};
ConsoleText ForConsole(std::string_view text, bool real_console);

}  // namespace quorjet::win32

#endif  // QUORJET_PLATFORM_WIN32_H_
