/*
 * Checks by tables of sample dates how a date is printed, how a year becomes an offset from 1900,
 * and which dates are real days that a date field can store.
 */
#include "dates/dates.h"

#include <gtest/gtest.h>

namespace talvern {
namespace {

TEST(Dates, DateTextWritesTwoDigitsOfEachPart) {
  struct Case {
    CalendarDate date;
    const char* expected;
  } cases[] = {
      {{1999, 12, 31}, "12/31/99"},
      {{1988, 1, 5}, "01/05/88"},
      {{88, 1, 5}, "01/05/88"},
      {{2026, 7, 4}, "07/04/26"},
      {{2000, 2, 29}, "02/29/00"},
      {{1980, 0, 0}, "00/00/80"},
      // Parts past two digits keep the form: the offset 126 shows as 26.
      {{2026, 112, 131}, "12/31/26"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, DateText(c.date)) << c.expected;
  }
}

// 1900 is taken off years from 1900 on: 2026 gives 126, while 88 and 1899 come back unchanged, so
// 1988 and 88 share one offset.
TEST(Dates, YearOffsetTakesFullAndTwoDigitYearsAlike) {
  EXPECT_EQ(88, YearOffset(1988));
  EXPECT_EQ(88, YearOffset(88));
  EXPECT_EQ(0, YearOffset(1900));
  EXPECT_EQ(126, YearOffset(2026));
  EXPECT_EQ(1899, YearOffset(1899));
}

// Storable means a real day in the years 1900 to 9999. February 29 fails in 1900, a century not
// divisible by 400, but passes in 2000.
TEST(Dates, WhichDaysADateFieldHolds) {
  struct Case {
    CalendarDate date;
    bool storable;
  } cases[] = {
      {{1988, 1, 15}, true},  {{1900, 1, 1}, true},    {{9999, 12, 31}, true},
      {{2000, 2, 29}, true},  {{1900, 2, 29}, false},  {{1988, 13, 45}, false},
      {{1900, 0, 0}, false},  {{1899, 12, 31}, false}, {{1988, 1, 0}, false},
      {{0, 0, 0}, false},     {{88, 1, 15}, false},    {{10000, 1, 1}, false},
      {{1988, 4, 31}, false}, {{2024, 2, 29}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.storable, IsStorableDate(c.date))
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
  // Any year of the calendar is a day; only the field stops at 1900.
  EXPECT_TRUE(IsCalendarDay(88, 1, 15));
  EXPECT_FALSE(IsCalendarDay(0, 1, 1));
}

}  // namespace
}  // namespace talvern
