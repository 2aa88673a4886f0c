/*
 * Checks the readers that turn catalog text into numbers and the rounding and range test for the
 * results. ReadLeadingNumber is the reference: its table fixes the values and the count of
 * characters consumed, and ReadColumnNumber is then compared with it rather than with a table of
 * its own. ReadNumberToken gets a separate table because it stops at a blank where
 * ReadLeadingNumber reads on.
 */
#include "base/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace talvern {
namespace {

TEST(ReadLeadingNumber, ReadsNumbersWithBlanksAndCommentary) {
  struct Case {
    std::string_view text;
    double value;
    std::size_t consumed;
  };
  // The count runs up to the last character that belongs to the number, skipped blanks included: "
  // 16384 03" is three blanks, five digits, a blank and two digits, so 11. A trailing blank or an
  // exponent letter without digits is not counted, and text with no digit gives 0 and 0.
  const Case kCases[] = {
      {"43", 43, 2},
      {"43 description width", 43, 2},
      {"43  5", 435, 5},  // blanks inside a number are skipped
      {"  \t 7", 7, 5},
      {"- 12.5x", -12.5, 6},
      {"+3", 3, 2},
      {".25", 0.25, 3},
      {"5.", 5, 2},
      {"4.3E1", 43, 5},
      {"430d-1", 43, 6},
      {"0.43e+2", 43, 7},
      {"4.3 E 1", 43, 7},
      {"4 Extended lines", 4, 1},  // E without digits is commentary
      {"4 E-", 4, 1},
      {"1D", 1, 1},
      {"width 43", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {".", 0, 0},
      {"E5", 0, 0},
      // Digits alone, the catalog's common case, and more digits than a
      // double holds exactly.
      {"  1 2 3  x", 123, 7},
      {"   16384 03", 1638403, 11},
      {"0000000000000000012345", 12345, 22},
      {"123456789012345678", 123456789012345678.0, 18},
  };
  for (const Case& c : kCases) {
    // No row consumes 99, so a reader that left the count unset would fail, even in the rows that
    // expect 0.
    std::size_t consumed = 99;
    EXPECT_DOUBLE_EQ(c.value, ReadLeadingNumber(c.text, &consumed)) << c.text;
    EXPECT_EQ(c.consumed, consumed) << c.text;
  }
}

TEST(ReadLeadingNumber, HugeAndTinyValues) {
  EXPECT_TRUE(std::isinf(ReadLeadingNumber("1E400")));
  EXPECT_LT(ReadLeadingNumber("-1E400"), 0);
  EXPECT_EQ(0, ReadLeadingNumber("1E-400"));
  // The exponent here has more digits than a 32-bit integer can hold. It must still end as
  // infinity or zero, not wrap round to some ordinary value.
  EXPECT_TRUE(std::isinf(ReadLeadingNumber("0.001E99999999999")));
  EXPECT_EQ(0, ReadLeadingNumber("0.001E-99999999999"));
}

TEST(ReadColumnNumber, ReadsAsReadLeadingNumberDoes) {
  // The shortcut for blanks and digits against the full reading, bit for
  // bit (a negative zero included), over the forms a size column can hold.
  const std::string_view kTexts[] = {
      "",
      "        ",
      "       0",
      "00000000",
      "12345678",
      "     123",
      "123     ",
      "  12 345",
      "12\t3",
      "\t12",
      "  -0",
      "-0",
      "       -",
      "+12",
      "  1.5",
      "1.",
      ".5",
      "1e5",
      " 1D2",
      "1E",
      "12a",
      "a12",
      "1_000",
      "-12.5e-1",
      "1e400",
      "-1e400",
      "1e-400",
      "99999999",
      "    1234",
      " 12 3456",
      "    \t123",
      "   +1234",
      "1234567 ",
      "0000000a",
      "123456789012345",
      "1234567890123456",
      "  99999999999999999999",
  };
  for (std::string_view text : kTexts) {
    const double fast = ReadColumnNumber(text);
    const double slow = ReadLeadingNumber(text);
    EXPECT_TRUE(fast == slow || (std::isnan(fast) && std::isnan(slow))) << "'" << text << "'";
    // The == above takes 0 and -0 as equal, so the sign is compared apart; "  -0" is a row where
    // it matters.
    EXPECT_EQ(std::signbit(slow), std::signbit(fast)) << "'" << text << "'";
  }
}

TEST(ReadNumberToken, StopsAtTheFirstByteThatCannotContinueIt) {
  struct Case {
    std::string_view text;
    double value;
    std::size_t consumed;
  };
  // "43  5" gives 43 here and 435 in ReadLeadingNumber, and " 5" gives nothing, since a token may
  // not begin with a blank.
  const Case kCases[] = {
      {"12", 12, 2},     {"12,C", 12, 2}, {"43  5", 43, 2}, {"12abc", 12, 2},
      {"1e2 x", 100, 3}, {"1E", 1, 1},    {"abc", 0, 0},    {" 5", 0, 0},
  };
  for (const Case& c : kCases) {
    std::size_t consumed = 99;
    EXPECT_DOUBLE_EQ(c.value, ReadNumberToken(c.text, &consumed)) << c.text;
    EXPECT_EQ(c.consumed, consumed) << c.text;
  }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    double rounded;
  };
  const Case kCases[] = {
      {10.5, 10}, {11.5, 12},  {12.5, 12},  {0.5, 0},   {-0.5, 0}, {-1.5, -2},
      {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7, 7},    {32767.5, 32768},
  };
  for (const Case& c : kCases) {
    // A result of -0 for -0.5 would pass as well, as it equals 0.
    EXPECT_EQ(c.rounded, RoundHalfEven(c.value)) << c.value;
  }
}

TEST(FitsInt16, Bounds) {
  EXPECT_TRUE(FitsInt16(32767));
  EXPECT_TRUE(FitsInt16(-32768));
  EXPECT_FALSE(FitsInt16(32768));
  EXPECT_FALSE(FitsInt16(-32769));
  EXPECT_FALSE(FitsInt16(INFINITY));
  // NaN compares false with every bound, so a test written as "not below and not above" would let
  // it through.
  EXPECT_FALSE(FitsInt16(NAN));
}

}  // namespace
}  // namespace talvern
