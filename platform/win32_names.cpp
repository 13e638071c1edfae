// Names between UTF-8 and UTF-16, and their exact paths, for the Win32
// backend. Pure code, so that the tests check it on its own.
#include "platform/win32.h"

namespace quorjet::win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates are not refused here: a lone 0xD800 goes out as ED A0 80, the form that NextCode
// takes back.
void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void AppendUtf16(char32_t code, std::wstring* out) {
  if (code < 0x10000) {
    out->push_back(static_cast<wchar_t>(code));
  } else {
    // What is left fits in 20 bits, as NextCode lets nothing past U+10FFFF through: 0x1F600 leaves
    // 0xF600, which gives D83D and DE00.
    code -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xD800 | (code >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 | (code & 0x3FF)));
  }
}

// Decodes the sequence at `text[*pos]` and moves past it. Overlong forms
// and values past U+10FFFF are refused; the surrogate range is accepted,
// since that is how a lone surrogate travels.
char32_t NextCode(std::string_view text, std::size_t* pos) {
  unsigned char lead = static_cast<unsigned char>(text[*pos]);
  ++*pos;
  if (lead < 0x80) return lead;
  // The number of bytes that must follow the lead; 0 here means a stray continuation byte, since
  // ASCII has already returned.
  int length = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (length == 0 || lead > 0xF4 || text.size() - *pos < static_cast<std::size_t>(length)) return kReplacement;
  char32_t code = lead & (0x3F >> length);
  for (int i = 0; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[*pos + i]);
    // `*pos` still stands just after the lead, so the bytes behind a broken one are decoded
    // afresh: E2 41 gives U+FFFD and then "A".
    if ((next & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // The overlong C0 80 decodes to 0, below 0x80, and so ends as two U+FFFD, one for each byte.
  if (code < kSmallest[length] || code > 0x10FFFF) return kReplacement;
  *pos += length;
  return code;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring Utf16FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) AppendUtf16(NextCode(text, &pos), &out);
  return out;
}

std::string Utf8FromUtf16(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = static_cast<char16_t>(text[i]);
    bool pair = code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000;
    // Takes the low half too, so that the loop does not meet it again: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600.
    if (pair) code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
    AppendUtf8(code, &out);
  }
  return out;
}

std::wstring ExactPath(std::wstring_view directory, std::wstring_view name) {
  std::wstring path;
  // Tested first, since this prefix also begins with the two backslashes of a network path.
  if (StartsWith(directory, L"\\\\?\\")) {
    path = directory;
  } else if (StartsWith(directory, L"\\\\")) {
    path = L"\\\\?\\UNC\\";
    // `\\server\share` becomes `\\?\UNC\server\share`.
    path += directory.substr(2);
  } else {
    path = L"\\\\?\\";
    path += directory;
  }
  // A drive's root, `C:\`, already ends in one. `path` holds at least a prefix here, so back() is
  // valid.
  if (path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

}  // namespace quorjet::win32
