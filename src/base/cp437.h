// Code page 437 and Unicode, both ways: bytes as the characters the PC
// shows, for drawing its screen on a UTF-8 terminal or in a text file, and
// UTF-8 text as code page 437 bytes, for names a Linux disk holds in UTF-8.
#ifndef TALVERN_BASE_CP437_H_
#define TALVERN_BASE_CP437_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvern {

// The character the PC shows for `byte`: the symbols for 1-31 and 127, the
// letters, box and block characters above 127. Byte 0 shows as a space.
char32_t Cp437ToUnicode(unsigned char byte);

// Appends the UTF-8 form of the PC character `byte` to `*out`.
void AppendCp437AsUtf8(unsigned char byte, std::string* out);
// Appends the UTF-8 form of every byte of `text`.
void AppendCp437AsUtf8(std::string_view text, std::string* out);
// Lines of code page 437, each ended by CR LF, as UTF-8 lines each ended by
// LF, for a terminal: every other byte, a CR or LF within a line too, is the
// character the PC shows for it, so no control byte reaches the terminal.
// The text is handed to `take` in order, in pieces of `pieceBytes` (or the
// few bytes more that end a character) but for a shorter last one, so that
// it is never held whole. False as soon as `take` returns false.
bool Cp437LinesAsUtf8(std::string_view lines, std::size_t pieceBytes,
                      const std::function<bool(std::string_view)>& take);

// The byte that stands for the Unicode character `c` in code page 437, or
// none when code page 437 lacks it. Characters below 128 are their own
// bytes; the PC's symbols for 1-31 and 127 give those bytes too.
std::optional<unsigned char> UnicodeToCp437(char32_t c);

// What a UTF-8 text comes to in code page 437.
enum class Utf8ToCp437Result {
  kConverted,         // every character has its byte
  kNotUtf8,           // the bytes are not well-formed UTF-8
  kMissingCharacter,  // well-formed, but a character code page 437 lacks
};

// Sets `*out` to the code page 437 bytes of the UTF-8 text `utf8` (one a
// character) and says whether that was possible; on kNotUtf8 and
// kMissingCharacter `*out` holds no useful text. Well-formed means the
// shortest form of each character, no UTF-16 surrogates and nothing past
// U+10FFFF.
Utf8ToCp437Result Utf8ToCp437(std::string_view utf8, std::string* out);

}  // namespace talvern

#endif  // TALVERN_BASE_CP437_H_
