// Texts as JSON strings, in UTF-8: what a script reads from --json.
#ifndef TALVERN_BASE_JSON_TEXT_H_
#define TALVERN_BASE_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace talvern {

// Appends `cp437`, text in code page 437 (a name, a date), as a JSON
// string: in double quotes, the quote, the backslash and each control byte
// escaped, each byte from 0x80 up as the UTF-8 of the letter it stands for.
void AppendJsonCp437(std::string_view cp437, std::string* out);

// Appends a message as a JSON string: taken as UTF-8 when it is well-formed
// UTF-8 (the system's words, host paths), otherwise byte by byte as code
// page 437 (names from TALVERN.DEF or the catalog), escaped as above.
void AppendJsonMessage(std::string_view text, std::string* out);

// Appends `value` as a JSON number: digits alone for a whole number, as
// printf's %.17g gives it otherwise.
void AppendJsonNumber(double value, std::string* out);

}  // namespace talvern

#endif  // TALVERN_BASE_JSON_TEXT_H_
