// The parts of the Win32 backend that the Windows build's tests call on
// their own: names between UTF-8 and UTF-16, the exact path of a name, the
// kinds of fault, what follows a failed replacement and what the console is
// given. Only standard headers here, as in platform.h.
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

// What stands under the script's name once ReplaceFileW has failed, told
// by which file it is: the old script, the new one, another (someone
// else's), or nothing; unknown where it cannot be opened.
enum class Standing { kNothing, kOld, kNew, kOther, kUnknown };

// What is done after ReplaceFileW failed, so that one whole script stands
// under the script's name, or the failure is reported with both versions
// still on the disk under the run's own names. Windows' codes do not say
// where the files ended up (under Wine a name clash in letter case removes
// the old script and still says 1176), so the choice is taken on what is
// found under the names.
enum class Recovery {
  // The new script stands after all: the old one under the backup name,
  // if there, is removed and the run goes on.
  kDone,
  // The old script stands as it was: the new file and any backup copy are
  // removed and the failure is reported.
  kDropNew,
  // The name is vacant: the new script is moved in and the run goes on;
  // where that fails too, the old one is moved back from the backup name,
  // the new one removed and the failure reported.
  kPlaceNew,
  // No name is proven to hold a whole script that stays: both files stay
  // under the run's names and the failure is reported.
  kKeepBoth,
};

// `backup_stands`: whether the backup name that ReplaceFileW was given
// holds a file, the old script that it moved there.
Recovery RecoveryAfter(Standing at_script, bool backup_stands);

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
