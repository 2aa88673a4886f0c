#include "dbase/record_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "model/catalog_entry.h"

namespace talvern {
namespace {

CatalogEntry Entry(std::string name, double size, CalendarDate date, std::string description) {
  CatalogEntry entry;
  entry.name = name.append(12 - name.size(), ' ');
  entry.size = size;
  entry.date = date;
  entry.description = description;
  entry.code = "CMP";
  entry.extendedLines.assign(5, "");
  return entry;
}

// The record as a string, or the error's text.
std::string Laid(RecordLayout& layout, const CatalogEntry& entry) {
  Result<std::string_view> record = layout.Lay(entry);
  return record.ok() ? std::string(*record) : "error: " + record.error().text;
}

TEST(RecordLayout, PlacesFieldsOverThePreviousRecord) {
  RecordLayout layout(5);
  CatalogEntry entry = Entry("LONGNAME.TXT", 123456789, {1988, 12, 1},
                             "A description that fills all of its columns");
  for (int i = 0; i < 5; ++i) {
    entry.extendedLines[i] = std::string(74, static_cast<char>('1' + i));
  }
  entry.offline = true;
  const std::string first = Laid(layout, entry);
  ASSERT_EQ(static_cast<size_t>(kRecordLength), first.size()) << first;

  CatalogEntry next = Entry("B.COM", 1234, {2026, 1, 1}, "short");
  next.extendedLines[0] = "ext";  // shorter than 74: keeps the rest
  next.date = {1988, 13, 45};     // no real day: the date field goes blank
  const std::string second = Laid(layout, next);
  ASSERT_EQ(static_cast<size_t>(kRecordLength), second.size()) << second;

  EXPECT_EQ(" LONGNAME.TXT12345678919881201", first.substr(0, 30));
  EXPECT_EQ(std::string(74, '5'), first.substr(372, 74));
  EXPECT_EQ('T', first[446]);
  // Name and size cover their whole fields; the description only its own
  // length, the rest is the first record's.
  EXPECT_EQ(" B.COM            1234        ", second.substr(0, 30));
  EXPECT_EQ("short" + first.substr(35, 38), second.substr(30, 43));
  EXPECT_EQ("CMP", second.substr(73, 3));
  EXPECT_EQ("ext" + std::string(71, '1'), second.substr(76, 74));
  // Empty lines are written as spaces.
  EXPECT_EQ(std::string(4 * 74, ' '), second.substr(150, 4 * 74));
  EXPECT_EQ(' ', second[446]);

  // A short line in a slot the last record blanked keeps those blanks.
  CatalogEntry third = Entry("C.COM", 1, {2026, 1, 1}, "");
  third.extendedLines[1] = "ab";
  const std::string laid = Laid(layout, third);
  EXPECT_EQ("ab" + std::string(72, ' '), laid.substr(150, 74));
  EXPECT_EQ(std::string(74, ' '), laid.substr(76, 74));
}

TEST(RecordLayout, SizeFieldText) {
  // Whole sizes in digits, a negative zero, fractions and negatives as their
  // shortest text, each right-aligned in nine columns.
  struct Case {
    double size;
    const char* field;
  } cases[] = {
      {0, "        0"},    {7, "        7"},    {10, "       10"},       {99, "       99"},
      {100, "      100"},  {1000, "     1000"}, {12345678, " 12345678"}, {100000000, "100000000"},
      {-0.0, "       -0"}, {0.5, "      0.5"},  {-5, "       -5"},       {2.25, "     2.25"},
  };
  RecordLayout layout(5);
  for (const Case& c : cases) {
    const std::string record = Laid(layout, Entry("A.TXT", c.size, {1988, 1, 15}, "d"));
    ASSERT_EQ(static_cast<size_t>(kRecordLength), record.size()) << record;
    EXPECT_EQ(c.field, record.substr(13, 9)) << c.size;
  }
}

TEST(RecordLayout, ThreeExtendedLinesLeaveTheOtherSlotsBlank) {
  RecordLayout layout(3);
  CatalogEntry entry = Entry("A.TXT", 5, {1988, 1, 15}, "d");
  entry.extendedLines.assign(5, std::string(74, 'x'));
  const std::string record = Laid(layout, entry);
  ASSERT_EQ(static_cast<size_t>(kRecordLength), record.size()) << record;
  EXPECT_EQ(std::string(3 * 74, 'x'), record.substr(76, 3 * 74));
  EXPECT_EQ(std::string(2 * 74, ' '), record.substr(298, 2 * 74));

  // Fewer lines than slots: the missing ones are blank too.
  entry.extendedLines.resize(1);
  const std::string shorter = Laid(layout, entry);
  EXPECT_EQ(std::string(74, 'x') + std::string(4 * 74, ' '), shorter.substr(76, 5 * 74));
}

TEST(RecordLayout, ASizeOfTenDigitsIsRefusedBeforeAnythingIsPlaced) {
  RecordLayout layout(5);
  const std::string first = Laid(layout, Entry("A.TXT", 5, {1988, 1, 15}, "first"));
  ASSERT_EQ(static_cast<size_t>(kRecordLength), first.size()) << first;

  CatalogEntry huge = Entry("HUGE.ISO", 1e9, {1995, 1, 1}, "big");
  Result<std::string_view> refused = layout.Lay(huge);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(ErrorKind::kOutput, refused.error().kind);
  EXPECT_EQ("Size of HUGE.ISO does not fit the 9-digit size field", refused.error().text);
  huge.size = -123456789;  // ten characters with the sign
  EXPECT_EQ("error: Size of HUGE.ISO does not fit the 9-digit size field", Laid(layout, huge));

  // The buffer still holds the record before: laying an entry that changes
  // nothing shows no field of the refused one.
  CatalogEntry same = Entry("A.TXT", 5, {1988, 1, 15}, "");
  EXPECT_EQ(first, Laid(layout, same));
  huge.size = 999999999;
  EXPECT_EQ(" HUGE.ISO    999999999", Laid(layout, huge).substr(0, 22));
}

TEST(RecordLayout, OfflineFlagAndDateField) {
  struct Case {
    CalendarDate date;
    bool offline;
    const char* dateField;
  } cases[] = {
      {{1988, 1, 15}, false, "19880115"}, {{2000, 2, 29}, true, "20000229"},
      {{1900, 1, 1}, false, "19000101"},  {{1900, 2, 29}, false, "        "},
      {{1988, 0, 0}, true, "        "},   {{1899, 12, 31}, false, "        "},
      {{88, 1, 15}, false, "        "},
  };
  RecordLayout layout(5);
  for (const Case& c : cases) {
    CatalogEntry entry = Entry("A.TXT", 5, c.date, "d");
    entry.offline = c.offline;
    const std::string record = Laid(layout, entry);
    ASSERT_EQ(static_cast<size_t>(kRecordLength), record.size()) << record;
    EXPECT_EQ(c.dateField, record.substr(22, 8)) << c.dateField;
    EXPECT_EQ(c.offline ? 'T' : ' ', record[446]) << c.dateField;
    EXPECT_EQ(' ', record[0]);
  }
}

}  // namespace
}  // namespace talvern
