// Code page 437 bytes as Unicode characters, for drawing the PC screen on a
// UTF-8 terminal or in a text file.
#ifndef TALVERN_BASE_CP437_H_
#define TALVERN_BASE_CP437_H_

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

}  // namespace talvern

#endif  // TALVERN_BASE_CP437_H_
