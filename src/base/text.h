// Small text helpers every layer uses.
#ifndef TALVERN_BASE_TEXT_H_
#define TALVERN_BASE_TEXT_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace talvern {

// The letters a to z upper-cased; every other byte stays, as names are
// compared on a DOS disk.
inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` without its trailing spaces.
inline std::string_view TrimSpacesRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// A byte value for a message: "0x1A".
inline std::string HexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// `value` in double quotes for a message, bytes outside printable ASCII as
// \xNN: "12\x00a".
std::string QuotedText(std::string_view value);

// Appends the UTF-8 form of the Unicode character `c` (one to four bytes).
void AppendUtf8(char32_t c, std::string* out);

}  // namespace talvern

#endif  // TALVERN_BASE_TEXT_H_
