#include "base/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace talvern {
namespace {

TEST(Cp437, BytesBecomeThePcCharactersInUtf8) {
  struct Case {
    unsigned char byte;
    std::string_view utf8;
  };
  const Case kCases[] = {
      {'A', "A"},      {0, " "},        {1, "\u263A"},   {127, "\u2302"},
      {130, "\u00E9"}, {186, "\u2551"}, {187, "\u2557"}, {188, "\u255D"},
      {200, "\u255A"}, {201, "\u2554"}, {205, "\u2550"}, {225, "\u00DF"},
      {179, "\u2502"}, {219, "\u2588"}, {158, "\u20A7"}, {255, "\u00A0"},
  };
  for (const Case& c : kCases) {
    std::string out;
    AppendCp437AsUtf8(c.byte, &out);
    EXPECT_EQ(c.utf8, out) << int{c.byte};
  }
}

// Only a CR LF pair ends a line; a CR or LF within one, and a last line
// without its end, are characters like any other. The text comes in pieces
// of the size asked for, a character never split, whatever the size; a
// piece refused ends it.
TEST(Cp437, LinesEndedByCrLfBecomeUtf8LinesEndedByLf) {
  struct Case {
    std::string_view lines;
    std::string_view utf8;
  };
  const Case kCases[] = {
      {"", ""},
      {"A\r\n\r\nB\r\n", "A\n\nB\n"},
      {"\x1B[2J\x81\r\n", "\u2190[2J\u00FC\n"},
      {"a\rb\nc\r\r\n", "a\u266Ab\u25D9c\u266A\n"},
      {"end\r", "end\u266A"},
  };
  for (const Case& c : kCases) {
    for (std::size_t pieceBytes : {1, 2, 5, 4096}) {
      SCOPED_TRACE(pieceBytes);
      std::vector<std::string> pieces;
      EXPECT_TRUE(Cp437LinesAsUtf8(c.lines, pieceBytes, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
      }));
      std::string whole;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Each piece ends a character, and all but the last are full.
        std::string back;
        EXPECT_EQ(Utf8ToCp437Result::kConverted, Utf8ToCp437(pieces[i], &back)) << pieces[i];
        EXPECT_LE(pieces[i].size(), pieceBytes + 2);
        if (i + 1 < pieces.size()) {
          EXPECT_GE(pieces[i].size(), pieceBytes);
        }
        whole += pieces[i];
      }
      EXPECT_EQ(c.utf8, whole) << c.lines;
    }
  }
  int taken = 0;
  EXPECT_FALSE(Cp437LinesAsUtf8("A\r\nB\r\nC\r\n", 2, [&](std::string_view) {
    ++taken;
    return false;
  }));
  EXPECT_EQ(1, taken);
}

// Every byte but 0 (shown as a blank, which is byte 32's) comes back from
// the character it shows.
TEST(Cp437, EveryCharacterShownGivesItsByteBack) {
  for (int byte = 1; byte < 256; ++byte) {
    std::string utf8;
    AppendCp437AsUtf8(static_cast<unsigned char>(byte), &utf8);
    std::string back;
    EXPECT_EQ(Utf8ToCp437Result::kConverted, Utf8ToCp437(utf8, &back)) << byte;
    EXPECT_EQ(std::string(1, static_cast<char>(byte)), back) << byte;
  }
  EXPECT_EQ(0x20, UnicodeToCp437(U' '));
  EXPECT_EQ(0x01, UnicodeToCp437(0x01));  // an ASCII control is its own byte
}

TEST(Cp437, Utf8TextBecomesCodePage437OrSaysWhyNot) {
  using R = Utf8ToCp437Result;
  struct Case {
    std::string_view utf8;
    R result;
    std::string_view cp437;  // when converted
  };
  const Case kCases[] = {
      {"", R::kConverted, ""},
      {"README.TXT", R::kConverted, "README.TXT"},
      {"M\u00DCLLER.TXT", R::kConverted, "M\x9ALLER.TXT"},
      {"\u00C4\u00D6\u00DC\u00C4\u00D6\u00DC\u00C4\u00D6.TXT", R::kConverted,
       "\x8E\x99\x9A\x8E\x99\x9A\x8E\x99.TXT"},
      {"\u00DF\u2265\u00A0\u263A\u2302", R::kConverted, "\xE1\xF2\xFF\x01\x7F"},
      // Characters code page 437 lacks, of two, three and four bytes.
      {"\u0141\u00D3D\u0179.TXT", R::kMissingCharacter, ""},
      {"\u20AC", R::kMissingCharacter, ""},
      {"\U0001F600", R::kMissingCharacter, ""},
      {"U\u0308", R::kMissingCharacter, ""},  // decomposed: a combining mark
      // Not UTF-8: code page 437 bytes, broken and overlong forms.
      {"M\x9ALLER.TXT", R::kNotUtf8, ""},
      {"\x81", R::kNotUtf8, ""},
      {"A\xC3", R::kNotUtf8, ""},
      {"\xC3(", R::kNotUtf8, ""},
      {"\xE2\x82", R::kNotUtf8, ""},
      {"\xC0\xAF", R::kNotUtf8, ""},
      {"\xE0\x80\xAF", R::kNotUtf8, ""},
      {"\xF0\x80\x80\xAF", R::kNotUtf8, ""},
      {"\xED\xA0\x80", R::kNotUtf8, ""},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", R::kNotUtf8, ""},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", R::kNotUtf8, ""},
      {"\xFF", R::kNotUtf8, ""},
      // A missing character first does not hide bytes that are not UTF-8.
      {"\u0141\x9A", R::kNotUtf8, ""},
  };
  for (const Case& c : kCases) {
    std::string out = "old";
    R result = Utf8ToCp437(c.utf8, &out);
    EXPECT_EQ(c.result, result) << c.utf8;
    if (c.result == R::kConverted) {
      EXPECT_EQ(c.cp437, out) << c.utf8;
    }
  }
}

}  // namespace
}  // namespace talvern
