#include "catalog/catalog_writer.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace talvern {
namespace {

RecordFields Fields(std::string name, std::string size, std::string date, std::string offline) {
  RecordFields fields;
  fields.name = std::move(name);
  fields.size = std::move(size);
  fields.date = std::move(date);
  fields.description = Padded("Text", 43);
  fields.code = "DOC";
  fields.extendedLines.assign(kExtendedFields, std::string(74, ' '));
  fields.offline = std::move(offline);
  return fields;
}

TEST(CatalogWriter, WritesContinuationLinesAboveTheMainLineUpToTheLastUsedSlot) {
  CatalogWriter writer(43, 5);
  RecordFields fields = Fields(Padded("LT31.LBR", 12), "    64768", "19920319", "T");
  fields.description = Padded("Automatically extracts \x82", 43);
  fields.extendedLines[0] = Padded("| one", 74);
  fields.extendedLines[2] = Padded("| three", 74);
  std::string lines;
  int continuation = -1;
  FieldFault fault;
  ASSERT_TRUE(writer.WriteEntry(fields, &lines, &continuation, &fault)) << fault.reason;
  EXPECT_EQ(3, continuation);
  EXPECT_EQ(
      CrLf({
          Padded("  | three", 79),
          std::string(79, ' '),
          Padded("  | one", 79),
          "LT31.LBR         64768 03-19-92 *Automatically extracts \x82                   DOC",
      }),
      lines);
}

TEST(CatalogWriter, ReadsTheFormsOtherWritersGiveNumbersDatesAndLogicals) {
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
  };
  CatalogWriter writer(43, 5);
  for (const Case& c : cases) {
    std::string lines;
    int continuation = -1;
    FieldFault fault;
    ASSERT_TRUE(
        writer.WriteEntry(Fields("A", c.size, c.date, c.offline), &lines, &continuation, &fault))
        << c.size << " " << c.date << " " << c.offline << ": " << fault.reason;
    EXPECT_EQ(0, continuation);
    ASSERT_EQ(81u, lines.size());
    EXPECT_EQ("A           ", lines.substr(0, 12));
    EXPECT_EQ(c.columns13To33, lines.substr(12, 21)) << c.size << " " << c.date;
  }
}

TEST(CatalogWriter, KeepsEveryLineAsLongAsTheDescriptionWidthMakesIt) {
  // Width 30: lines of 66 columns, continuation text in columns 3 to 66.
  CatalogWriter narrow(30, 3);
  EXPECT_EQ(66, narrow.lineLength());
  RecordFields fields = Fields("N.TXT", "1", "19900101", "");
  fields.description = std::string(30, 'd');
  fields.code = "C";
  fields.extendedLines[0] = std::string(64, 'e');
  std::string lines;
  int continuation = 0;
  FieldFault fault;
  ASSERT_TRUE(narrow.WriteEntry(fields, &lines, &continuation, &fault)) << fault.reason;
  EXPECT_EQ(CrLf({"  " + std::string(64, 'e'),
                  "N.TXT                1 01-01-90  " + std::string(30, 'd') + "C  "}),
            lines);

  fields.extendedLines[0] += "e";
  EXPECT_FALSE(narrow.WriteEntry(fields, &lines, &continuation, &fault));
  EXPECT_EQ(kFirstExtendedRow, fault.row);
  EXPECT_EQ("65 characters, more than the 64 columns of a continuation line", fault.reason);

  // Width 50: lines of 86 columns; continuation text still ends at 76.
  CatalogWriter wide(50, 1);
  fields.description = "wide";
  fields.extendedLines[0] = std::string(74, 'e');
  lines.clear();
  ASSERT_TRUE(wide.WriteEntry(fields, &lines, &continuation, &fault)) << fault.reason;
  EXPECT_EQ(CrLf({"  " + std::string(74, 'e') + std::string(10, ' '),
                  "N.TXT                1 01-01-90  " + Padded("wide", 50) + "C  "}),
            lines);
  EXPECT_EQ(CrLf({std::string(86, ' ')}), wide.BlankLine());
}

}  // namespace
}  // namespace talvern
