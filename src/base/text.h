// Small text helpers every layer uses.
#ifndef TALVERN_BASE_TEXT_H_
#define TALVERN_BASE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace talvern {

// The letters a to z upper-cased; every other byte stays, as names are
// compared on a DOS disk.
inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Eight bytes of text at once, as a word holds them: the letters a to z
// upper-cased (a byte from 0x80 up stays as it is).
inline std::uint64_t UpperAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  // A byte's high bit set when its low seven bits are at least 'a', and
  // when they are above 'z'; no sum carries into the next byte.
  const std::uint64_t fromA = (word & kLow) + (0x80 - 'a') * kOnes;
  const std::uint64_t aboveZ = (word & kLow) + (0x80 - 'z' - 1) * kOnes;
  return word - ((fromA & ~aboveZ & ~word & (0x80 * kOnes)) >> 2);
}

// The twelve bytes of a name (8.3 at most) at `from` into `to`, the
// letters a to z upper-cased a word at a time; true when any byte changed.
// `from` and `to` may be the same.
inline bool UpperTwelveBytes(const char* from, char* to) {
  std::uint64_t low;
  std::uint32_t high;
  std::memcpy(&low, from, sizeof low);
  std::memcpy(&high, from + sizeof low, sizeof high);
  const std::uint64_t upperLow = UpperAsciiWord(low);
  const auto upperHigh = static_cast<std::uint32_t>(UpperAsciiWord(high));
  std::memcpy(to, &upperLow, sizeof upperLow);
  std::memcpy(to + sizeof upperLow, &upperHigh, sizeof upperHigh);
  return upperLow != low || upperHigh != high;
}

// The bytes of `word` that are `byte`: the high bit of each such byte set,
// every other bit clear.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  const std::uint64_t x = word ^ (byte * kOnes);
  return ~(((x & kLow) + kLow) | x) & (0x80 * kOnes);
}

// `text` without its trailing spaces.
inline std::string_view TrimSpacesRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// Whether `c` separates folders in a search folder as TALVERN.DEF writes
// it: "\\" as DOS has it, "/" as the host does.
inline bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

// Where the folder part of a path text ends: just after its last
// separator, 0 when it has none.
inline std::size_t FolderPartLength(std::string_view text) {
  for (std::size_t i = text.size(); i > 0; --i) {
    if (IsPathSeparator(text[i - 1])) {
      return i;
    }
  }
  return 0;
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

// The items as a sentence lists them: "A", "A and B", "A, B and C".
std::string JoinedList(std::span<const std::string> items);

// Appends the UTF-8 form of the Unicode character `c` (one to four bytes).
void AppendUtf8(char32_t c, std::string* out);

}  // namespace talvern

#endif  // TALVERN_BASE_TEXT_H_
