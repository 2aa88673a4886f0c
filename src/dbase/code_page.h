// Text of a dBASE file in the code page its language byte names, turned
// into code page 437 bytes.
#ifndef TALVERN_DBASE_CODE_PAGE_H_
#define TALVERN_DBASE_CODE_PAGE_H_

#include <iconv.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace talvern {

// The code page number a dBASE header's language byte (byte 29) names:
// 437 for 0 (none given) and 1; 0 for a byte this program does not know.
int CodePageOfLanguageByte(unsigned char languageByte);

// The UTF-8 form of one character, for messages.
std::string Utf8Of(char32_t character);

class Cp437Converter {
 public:
  Cp437Converter() = default;
  ~Cp437Converter();
  Cp437Converter(const Cp437Converter&) = delete;
  Cp437Converter& operator=(const Cp437Converter&) = delete;

  // Prepares conversion from `codePage` (as CodePageOfLanguageByte gives
  // it). False with *error set when the system cannot convert from it.
  [[nodiscard]] bool Open(int codePage, std::string* error);

  enum class Result {
    kOk,
    kNotInSource,  // bytes that are no character of the source code page
    kNoCp437Form,  // a character code page 437 lacks; see *character
  };
  // Converts `text` into *out. Code page 437 text is copied as it is.
  [[nodiscard]] Result Convert(std::string_view text, std::string* out, char32_t* character);

 private:
  int codePage_ = 0;
  iconv_t toUnicode_ = reinterpret_cast<iconv_t>(-1);
  // Every character code page 437 has, with its byte.
  std::unordered_map<char32_t, char> cp437Bytes_;
};

}  // namespace talvern

#endif  // TALVERN_DBASE_CODE_PAGE_H_
