/*
 * Checks the catalog text that CatalogWriter makes from one record. Each test builds a Definition
 * with Layout, gives it to a writer, fills the record through Fields and compares what WriteEntry
 * returns, whole lines or chosen columns. Lines end in CR LF, and an entry's continuation lines
 * stand above its main line. A field that is too long comes back as an error whose text names the
 * field and its limit.
 */
#include "catalog/catalog_writer.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace talvern {
namespace {

// The standard field table with the given description width and
// extended-line count.
Definition Layout(int descriptionWidth, int extendedLineCount) {
  Definition definition;
  definition.descriptionWidth = descriptionWidth;
  definition.extendedLineCount = extendedLineCount;
  // Row widths are copied unchanged: descriptionWidth reaches the writer only through its own
  // member, not through this list.
  for (const FieldRow& row : kStandardFields) {
    definition.fields.push_back({row.name, row.type, row.width});
  }
  return definition;
}

// The rows that are not parameters get values that suit a 43-column description. The extended rows
// are blank, so an entry has no continuation lines until a test fills a slot.
RecordFields Fields(std::string name, std::string size, std::string date, std::string offline) {
  RecordFields fields;
  fields[kNameRow] = std::move(name);
  fields[kSizeRow] = std::move(size);
  fields[kDateRow] = std::move(date);
  fields[kDescriptionRow] = Padded("Text", 43);
  fields[kCodeRow] = "DOC";
  for (int i = 0; i < kExtendedFields; ++i) {
    fields[kFirstExtendedRow + i] = std::string(74, ' ');
  }
  fields[kOfflineRow] = std::move(offline);
  return fields;
}

TEST(CatalogWriter, WritesContinuationLinesAboveTheMainLineUpToTheLastUsedSlot) {
  CatalogWriter writer(Layout(43, 5));
  RecordFields fields = Fields(Padded("LT31.LBR", 12), "    64768", "19920319", "T");
  fields[kDescriptionRow] = Padded("Automatically extracts \x82", 43);
  fields[kFirstExtendedRow] = Padded("| one", 74);
  // The second slot stays blank between two used ones and must still take a line, or "| three"
  // would move up a slot when read back. Slots four and five are blank after the last used one and
  // give no line.
  fields[kFirstExtendedRow + 2] = Padded("| three", 74);
  Result<CatalogLines> lines = writer.WriteEntry(fields);
  ASSERT_TRUE(lines.ok()) << lines.error().text;
  EXPECT_EQ(3, lines->continuationLines);
  EXPECT_EQ(
      CrLf({
          Padded("  | three", 79),
          std::string(79, ' '),
          Padded("  | one", 79),
          "LT31.LBR         64768 03-19-92 *Automatically extracts \x82                   DOC",
      }),
      lines->text);
}

TEST(CatalogWriter, ReadsTheFormsOtherWritersGiveNumbersDatesAndLogicals) {
  // Ten columns of size, a blank, eight of date, a blank and the mark make 21. So "  1234.00",
  // "20040117" and "F" give "      1234", "01-17-04" and a blank mark.
  struct Case {
    const char* size;
    const char* date;
    const char* offline;
    const char* columns13To33;  // columns 13 to 33 of the main line
  } cases[] = {
      {"     1234", "19881201", " ", "      1234 12-01-88  "},
      {"  1234.00", "20040117", "F", "      1234 01-17-04  "},
      {"+7", "18991231", "T", "         7 12-31-99 *"},
      {"0.0", "", "t", "         0          *"},
      {"", "        ", "Y", "                    *"},
      {"0099999999", "19000101", "y", "  99999999 01-01-00 *"},
      {"   12", "19991231", "N", "        12 12-31-99  "},
      {"12 ", "19991231", "?", "        12 12-31-99  "},
      {"12", "19991231", "n", "        12 12-31-99  "},
      {"12", "19991231", "f", "        12 12-31-99  "},
      // Negative sizes an offline entry may have, as the run reads them.
      {"       -5", "00000000", "1", "        -5          *"},
      {"-9999999", "19900102", "0", "  -9999999 01-02-90  "},
      {"-0", "", "", "         0           "},
      // A number field filled with "*" is empty.
      {"*********", "********", "*", "                     "},
  };
  // One writer serves all the rows, so anything it kept from one entry would show in the next.
  CatalogWriter writer(Layout(43, 5));
  for (const Case& c : cases) {
    Result<CatalogLines> lines = writer.WriteEntry(Fields("A", c.size, c.date, c.offline));
    ASSERT_TRUE(lines.ok()) << c.size << " " << c.date << " " << c.offline << ": "
                            << lines.error().text;
    EXPECT_EQ(0, lines->continuationLines);
    // 79 columns plus CR LF. This has to stop the test, since substr(12, 21) throws on a text
    // shorter than 12.
    ASSERT_EQ(81u, lines->text.size());
    EXPECT_EQ("A           ", lines->text.substr(0, 12));
    EXPECT_EQ(c.columns13To33, lines->text.substr(12, 21)) << c.size << " " << c.date;
  }
}

TEST(CatalogWriter, WritesLinesOfAtLeast79SoContinuationLinesHoldTheir74Columns) {
  // Width 30: lines of 79 all the same, the code in the last three columns.
  CatalogWriter narrow(Layout(30, 3));
  RecordFields fields = Fields("N.TXT", "1", "19900101", "");
  // The description starts in column 34, so 30 characters end in column 63; 13 blanks then lead to
  // the code in columns 77 to 79.
  fields[kDescriptionRow] = std::string(30, 'd');
  fields[kCodeRow] = "C";
  fields[kFirstExtendedRow] = std::string(74, 'e');
  Result<CatalogLines> lines = narrow.WriteEntry(fields);
  ASSERT_TRUE(lines.ok()) << lines.error().text;
  EXPECT_EQ(CrLf({"  " + std::string(74, 'e') + "   ", "N.TXT                1 01-01-90  " +
                                                           std::string(30, 'd') +
                                                           std::string(13, ' ') + "C  "}),
            lines->text);
  EXPECT_EQ(CrLf({std::string(79, ' ')}), narrow.BlankLine());

  // One past the limit, 74 + 1 = 75: the text must be refused, not cut.
  fields[kFirstExtendedRow] += "e";
  lines = narrow.WriteEntry(fields);
  ASSERT_FALSE(lines.ok());
  EXPECT_EQ(ErrorKind::kInput, lines.error().kind);
  EXPECT_EQ("field EXT1: 75 characters, more than the 74 columns of a continuation line",
            lines.error().text);
  // The description still has only its width: the run reads no more.
  fields[kFirstExtendedRow] = "";
  // With the extended slot emptied, only the description can cause the error.
  fields[kDescriptionRow] = std::string(31, 'd');
  lines = narrow.WriteEntry(fields);
  ASSERT_FALSE(lines.ok());
  EXPECT_EQ("field DESCRIPT: 31 characters, more than the 30 columns of the description",
            lines.error().text);

  // Width 50: lines of 86 columns; continuation text still ends at 76.
  CatalogWriter wide(Layout(50, 1));
  fields[kDescriptionRow] = "wide";
  // The main line is 33 + 50 + 3 = 86 columns. The continuation text fills 2 + 74 = 76, which
  // leaves ten blanks.
  fields[kFirstExtendedRow] = std::string(74, 'e');
  lines = wide.WriteEntry(fields);
  ASSERT_TRUE(lines.ok()) << lines.error().text;
  EXPECT_EQ(CrLf({"  " + std::string(74, 'e') + std::string(10, ' '),
                  "N.TXT                1 01-01-90  " + Padded("wide", 50) + "C  "}),
            lines->text);
  EXPECT_EQ(CrLf({std::string(86, ' ')}), wide.BlankLine());
}

}  // namespace
}  // namespace talvern
