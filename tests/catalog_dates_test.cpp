#include "catalog/catalog_dates.h"

#include <gtest/gtest.h>

namespace talvern {
namespace {

// The same columns read both ways: as numbers for the comparison with the
// disk, column by column (a non-digit as 0) for the record.
TEST(CatalogDates, TheTwoReadingsOfTheDateColumns) {
  struct Case {
    const char* text;
    CalendarDate compared;
    CalendarDate record;
  } cases[] = {
      {"01-05-88", {88, 1, 5}, {1988, 1, 5}}, {"12/31/99", {99, 12, 31}, {1999, 12, 31}},
      {"01-05-00", {0, 1, 5}, {1900, 1, 5}},  {"1 -05-88", {88, 1, 5}, {1988, 10, 5}},
      {" 1- 5-88", {88, 1, 5}, {1988, 1, 5}}, {" 1-x5-9A", {9, 1, 0}, {1990, 1, 5}},
      {"        ", {0, 0, 0}, {1900, 0, 0}},  {"12-3", {0, 12, 3}, {1900, 12, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CalendarDate compared = ComparedDateOf(c.text);
    EXPECT_EQ(c.compared.year, compared.year);
    EXPECT_EQ(c.compared.month, compared.month);
    EXPECT_EQ(c.compared.day, compared.day);
    const CalendarDate record = RecordDateOf(c.text);
    EXPECT_EQ(c.record.year, record.year);
    EXPECT_EQ(c.record.month, record.month);
    EXPECT_EQ(c.record.day, record.day);
  }
}

}  // namespace
}  // namespace talvern
