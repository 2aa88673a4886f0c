// Text of a dBASE file in the code page its language byte names, turned
// into code page 437 bytes.
#ifndef TALVERN_DBASE_CODE_PAGE_H_
#define TALVERN_DBASE_CODE_PAGE_H_

#include <iconv.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"

namespace talvern {

class Cp437Converter {
 public:
  Cp437Converter() = default;
  ~Cp437Converter();
  Cp437Converter(const Cp437Converter&) = delete;
  Cp437Converter& operator=(const Cp437Converter&) = delete;

  // Prepares conversion from the code page a dBASE header's language byte
  // names (0, none given, and 1 name 437). An input error, saying why, for
  // a byte this program does not know or a code page the system cannot
  // convert; its text names no file, so the caller puts the place first.
  Status Open(unsigned char languageByte);

  // `text` in code page 437; code page 437 text is copied as it is. An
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
