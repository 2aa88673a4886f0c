// Text of a dBASE file in the code page its language byte or its .cpg file
// names, turned into code page 437 bytes.
#ifndef TALVERN_DBASE_CODE_PAGE_H_
#define TALVERN_DBASE_CODE_PAGE_H_

#include <iconv.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"

namespace talvern {

// Code pages go by their Windows numbers: 437, 1252, ..., 28591 to 28606
// for ISO-8859-1 to -16, 65001 for UTF-8.
inline constexpr int kUtf8CodePage = 65001;

// The code page a header's language byte names: 437 for 0 (none given) and
// 1; 0 for a byte this program does not know.
int CodePageOfLanguageByte(unsigned char languageByte);

// The code page the text of a .cpg file names, in the forms other writers
// give it ("1252", "CP1252", "UTF-8", "ISO-8859-1", "8859_1", ...: case,
// blanks and line ends around it do not matter). An input error quoting
// the text when it names none this program knows.
Result<int> CodePageOfCpgText(std::string_view text);

// How messages name a code page: "code page 1252", "ISO-8859-1", "UTF-8".
std::string CodePageName(int codePage);

class Cp437Converter {
 public:
  Cp437Converter() = default;
  ~Cp437Converter();
  Cp437Converter(const Cp437Converter&) = delete;
  Cp437Converter& operator=(const Cp437Converter&) = delete;

  // Prepares conversion from `codePage`, a number the two functions above
  // gave. An input error, saying why, when the system cannot convert it;
  // its text names no file, so the caller puts the place first.
  Status Open(int codePage);

  // `text`, one field's bytes, in code page 437; code page 437 text is
  // copied as it is. A character the converter holds back at the end (in
  // case a combining mark follows) is flushed and taken like any other. An
  // input error names a byte that is no character of the source code page,
  // or the first character code page 437 lacks.
  Result<std::string> Convert(std::string_view text);

 private:
  int codePage_ = 0;
  iconv_t toUnicode_ = reinterpret_cast<iconv_t>(-1);
  // Every character code page 437 has, with its byte.
  std::unordered_map<char32_t, char> cp437Bytes_;
};

}  // namespace talvern

#endif  // TALVERN_DBASE_CODE_PAGE_H_
