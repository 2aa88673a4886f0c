#include "catalog/catalog_dates.h"

#include <gtest/gtest.h>

namespace talvern {
namespace {

// The same columns read both ways: as numbers for the comparison with the
// disk, column by column (a non-digit as 0) for the record; the two digits
// of the year stand for 1980-2079 either way.
TEST(CatalogDates, TheTwoReadingsOfTheDateColumns) {
  struct Case {
    const char* text;
    CalendarDate compared;
    CalendarDate record;
  } cases[] = {
      {"01-05-88", {1988, 1, 5}, {1988, 1, 5}},
      {"12/31/99", {1999, 12, 31}, {1999, 12, 31}},
      {"01-05-00", {2000, 1, 5}, {2000, 1, 5}},
      {"1 -05-88", {1988, 1, 5}, {1988, 10, 5}},
      {" 1- 5-88", {1988, 1, 5}, {1988, 1, 5}},
      {" 1-x5-9A", {2009, 1, 0}, {1990, 1, 5}},
      {"        ", {2000, 0, 0}, {2000, 0, 0}},
      {"12-3", {2000, 12, 3}, {2000, 12, 30}},
      // The bytes next to the digits, and one from 0x80 up, are none.
      {"0:-05-88", {1988, 0, 5}, {1988, 0, 5}},
      {"01-0/-8\x99", {2008, 1, 0}, {1980, 1, 0}},
      // Two digits stand for 1980 to 2079.
      {"01-01-80", {1980, 1, 1}, {1980, 1, 1}},
      {"12-31-79", {2079, 12, 31}, {2079, 12, 31}},
      {"06-07-05", {2005, 6, 7}, {2005, 6, 7}},
      // A number outside 0-99 names no year.
      {"01-01--5", {-5, 1, 1}, {2005, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CalendarDate compared;
    CalendarDate record;
    ReadCatalogDates(c.text, &compared, &record);
    EXPECT_EQ(c.compared.year, compared.year);
    EXPECT_EQ(c.compared.month, compared.month);
    EXPECT_EQ(c.compared.day, compared.day);
    EXPECT_EQ(c.record.year, record.year);
    EXPECT_EQ(c.record.month, record.month);
    EXPECT_EQ(c.record.day, record.day);
  }
}

}  // namespace
}  // namespace talvern
