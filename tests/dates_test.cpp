#include "disk/dates.h"

#include <gtest/gtest.h>

namespace talvern {
namespace {

TEST(Dates, PackDateComparesFullAndTwoDigitYearsAlike) {
  EXPECT_EQ(45070, PackDate(1, 15, 1988));
  EXPECT_EQ(PackDate(1, 15, 1988), PackDate(1, 15, 88));
  // Month 0 and day 0 wrap to 15 and 31: all of bits 8-0 set.
  EXPECT_EQ(0x1FF, PackDate(0, 0, 1900) & 0x1FF);
  // Only seven bits of the year offset survive.
  EXPECT_EQ(PackDate(1, 1, 1900), PackDate(1, 1, 2028));
  EXPECT_NE(PackDate(1, 1, 1999), PackDate(1, 1, 2000));
}

TEST(Dates, FormatDateWritesEightCharactersInPlace) {
  struct Case {
    int month, day, year;
    const char* expected;
  } cases[] = {
      {12, 31, 1999, "12/31/99"}, {1, 5, 1988, "01/05/88"},  {1, 5, 88, "01/05/88"},
      {7, 4, 2026, "07/04/26"},   {2, 29, 2000, "02/29/00"}, {0, 0, 1980, "00/00/80"},
  };
  for (const Case& c : cases) {
    std::string text(10, ' ');
    FormatDate(c.month, c.day, c.year, &text);
    EXPECT_EQ(std::string(c.expected) + "  ", text) << c.expected;
  }
}

TEST(Dates, ParseDateTakesAnySeparatorAndNonDigitsAsZero) {
  struct Case {
    const char* text;
    int month, day, year;
  } cases[] = {
      {"01-05-88", 1, 5, 1988},   {"01/05/88", 1, 5, 1988}, {"01/05/00", 1, 5, 1900},
      {"12-31-99", 12, 31, 1999}, {"        ", 0, 0, 1900}, {" 1-x5-9A", 1, 5, 1990},
      {"12-3", 12, 30, 1900},
  };
  for (const Case& c : cases) {
    CalendarDate parts = ParseDate(c.text);
    EXPECT_EQ(c.month, parts.month) << c.text;
    EXPECT_EQ(c.day, parts.day) << c.text;
    EXPECT_EQ(c.year, parts.year) << c.text;
  }
}

TEST(Dates, DateNumberAndWhichNumbersADateFieldHolds) {
  EXPECT_EQ(19880115.0, DateNumber(1, 15, 1988));
  struct Case {
    double number;
    bool storable;
  } cases[] = {
      {19880115, true},  {19000101, true},  {99991231, true},    {20000229, true},
      {19000229, false}, {19881345, false}, {19000000, false},   {18991231, false},
      {19880100, false}, {0, false},        {19880115.5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.storable, IsStorableDateNumber(c.number)) << c.number;
  }
}

}  // namespace
}  // namespace talvern
