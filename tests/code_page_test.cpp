#include "dbase/code_page.h"

#include <gtest/gtest.h>

namespace talvern {
namespace {

TEST(CodePage, ReadsTheFormsOtherWritersGiveACpgFile) {
  struct Case {
    std::string text;
    int codePage;  // 0: refused
  } cases[] = {
      {"1252", 1252},
      {"CP1252", 1252},
      {"cp1252\r\n", 1252},
      {" 1251 ", 1251},
      {"Windows-1250", 1250},
      {"ANSI 1251", 1251},
      {"IBM850", 850},
      {"437", 437},
      {"1258", 1258},
      {"UTF-8", kUtf8CodePage},
      {"utf8\n", kUtf8CodePage},
      {"\xEF\xBB\xBFUTF-8", kUtf8CodePage},
      {"65001", kUtf8CodePage},
      {"ISO-8859-1", 28591},
      {"8859_1", 28591},
      {"iso8859-15", 28605},
      {"28591", 28591},
      {"", 0},
      {"OEM", 0},
      {"UTF-16", 0},
      {"8859-12", 0},
      {"1249", 0},
      {"CP", 0},
      {"CP99999999", 0},
      {std::string("12\x00"
                   "52",
                   5),
       0},
  };
  for (const Case& c : cases) {
    Result<int> codePage = CodePageOfCpgText(c.text);
    if (c.codePage != 0) {
      ASSERT_TRUE(codePage.ok()) << c.text << ": " << codePage.error().text;
      EXPECT_EQ(c.codePage, *codePage) << c.text;
    } else {
      EXPECT_FALSE(codePage.ok()) << c.text << " gave " << *codePage;
    }
  }
  Result<int> refused = CodePageOfCpgText("Klingon\t\xFF\r\n");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(ErrorKind::kInput, refused.error().kind);
  EXPECT_EQ("\"Klingon\\x09\\xFF\" names no code page this program knows", refused.error().text);
}

TEST(CodePage, TakesEveryCharacterOfAFieldTheHeldBackOneAtTheEndToo) {
  struct Case {
    int codePage;
    std::string text;
    std::string cp437;  // empty: refused with `message`
    std::string message;
  } cases[] = {
      // 1255 holds a Hebrew letter back in case a point follows; 437 lacks
      // it, so it is refused, not lost.
      {1255, "ABCDEFGHIJK\xE0", "", "the character \xD7\x90 (U+05D0) has no code page 437 form"},
      {1255, "ABC", "ABC", ""},
      // 1258 holds a Latin letter back in case a tone mark follows.
      {1258, "DOC", "DOC", ""},
      {1258, "Cafe\xEC", "Caf\x82", ""},  // e and a combining acute: e acute
      {kUtf8CodePage, "Caf\xC3\xA9", "Caf\x82", ""},
      {kUtf8CodePage, "Caf\xC3", "", "byte 0xC3 is no character of UTF-8"},
      {28591, "Caf\xE9", "Caf\x82", ""},
      {1252, "\x81", "", "byte 0x81 is no character of code page 1252"},
      {437, "\xE0\xFF", "\xE0\xFF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CodePageName(c.codePage) + ": " + c.text);
    Cp437Converter converter;
    ASSERT_TRUE(converter.Open(c.codePage).ok());
    // Twice, so nothing the first field held is left for the second.
    for (int round = 0; round < 2; ++round) {
      Result<std::string> converted = converter.Convert(c.text);
      if (c.cp437.empty()) {
        ASSERT_FALSE(converted.ok()) << *converted;
        EXPECT_EQ(c.message, converted.error().text);
      } else {
        ASSERT_TRUE(converted.ok()) << converted.error().text;
        EXPECT_EQ(c.cp437, *converted);
      }
    }
  }
}

}  // namespace
}  // namespace talvern
