/*
 * Compares the JSON that the append helpers give for strings and numbers with the exact bytes
 * expected.
 */
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace talvern {
namespace {

TEST(JsonText, EscapesWhatJsonRequiresAndGivesCodePageLettersInUtf8) {
  struct Case {
    std::string text;
    bool message;
    const char* json;
  };
  // The control-character case passes its length, 9, because a string built from the plain literal
  // would end before the NUL it must cover.
  const Case kCases[] = {
      {"A.TXT", false, "\"A.TXT\""},
      {"SAY\"HI\\.TXT", false, "\"SAY\\\"HI\\\\.TXT\""},
      {std::string("\x1b[2J\x07\t\r\n\0", 9), false, "\"\\u001b[2J\\u0007\\t\\r\\n\\u0000\""},
      {"M\x9aLLER.TXT", false, "\"M\xc3\x9cLLER.TXT\""},
      {"\xe0\xe3\xe4.TXT", false, "\"\xce\xb1\xcf\x80\xce\xa3.TXT\""},  // alpha pi Sigma
      // A message in UTF-8 stays UTF-8; one that is not is code page 437.
      {"/home/m\xc3\xbc/cat: Permission denied", true,
       "\"/home/m\xc3\xbc/cat: Permission denied\""},
      {"search folder M\x9a\\ (line 20)", true, "\"search folder M\xc3\x9c\\\\ (line 20)\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    // Starting with a bracket shows that the helpers append and leave what the string already
    // holds.
    std::string out = "[";
    if (c.message) {
      AppendJsonMessage(c.text, &out);
    } else {
      AppendJsonCp437(c.text, &out);
    }
    EXPECT_EQ(std::string("[") + c.json, out);
  }
}

TEST(JsonText, NumbersAreWholeWhereTheyAreWhole) {
  // 123456789 has more digits than a stream's default precision of six, which would give
  // 1.23457e+08.
  const std::pair<double, const char*> kCases[] = {
      {0, "0"}, {13440, "13440"}, {123456789, "123456789"}, {-5, "-5"}, {12.5, "12.5"}};
  for (const auto& [value, json] : kCases) {
    std::string out;
    AppendJsonNumber(value, &out);
    EXPECT_EQ(json, out);
  }
}

}  // namespace
}  // namespace talvern
