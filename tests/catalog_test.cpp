#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_reader.h"
#include "disk/dates.h"
#include "disk/file_system.h"
#include "model/catalog_entry.h"
#include "test_util.h"

namespace talvern {
namespace {

// A 79-column main line: name 1-12, size 15-22, date 24-31, mark 33,
// description 34-76, code 77-79.
std::string MainLine(std::string_view name, std::string_view size, std::string_view date, char mark,
                     std::string_view description, std::string_view code) {
  std::string line(79, ' ');
  line.replace(0, name.size(), name);
  line.replace(22 - size.size(), size.size(), size);
  line.replace(23, date.size(), date);
  line[32] = mark;
  line.replace(33, description.size(), description);
  line.replace(76, code.size(), code);
  return line;
}

// A 79-column continuation line whose columns 3-76 hold `text`.
std::string ContinuationLine(std::string_view text) {
  std::string line(79, ' ');
  line.replace(2, text.size(), text);
  line.replace(76, 3, "xyz");  // beyond column 76: never part of the text
  return line;
}

class CatalogTest : public testing::Test {
 protected:
  CatalogTest() : files_(dir_.path()) {}

  bool Size(std::string_view bytes, CatalogLayout* layout) {
    WriteFile(dir_.path() / "QEL.TXT", bytes);
    return SizeCatalog(files_, "QEL.TXT", layout, &fault_);
  }

  ScopedTempDir dir_;
  FileSystem files_;
  InputFault fault_;
};

TEST_F(CatalogTest, SizesFromTheFirstLine) {
  const std::string line(79, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    int recordLength;
    std::int64_t recordCount;
    bool lfOnly;
  };
  const Case kCases[] = {
      {"CR LF", CrLf({line, line, line}), 81, 3, false},
      {"LF alone", line + "\n" + line + "\n" + line + "\n", 80, 3, true},
      {"last line without line end", CrLf({line, line}) + line, 81, 3, false},
      {"one end-of-file byte", CrLf({line, line, line}) + "\x1a", 81, 3, false},
      {"no line end, then an end-of-file byte", CrLf({line, line}) + line + "\x1a", 81, 3, false},
      {"0x1A as the last character of the last line", CrLf({line, line}) + line.substr(1) + "\x1a",
       81, 3, false},
      {"no line end at all", "ABC", 5, 1, false},
      {"lone CR is text", "A\rB\r\n", 5, 1, false},
      // 10 bytes of 4-byte records is 2.5 records, 14 bytes 3.5.
      {"half a record rounds to even, down", "AB\r\nAB\r\nAB", 4, 2, false},
      {"half a record rounds to even, up", "AB\r\nAB\r\nAB\r\nAB", 4, 4, false},
  };
  for (const Case& c : kCases) {
    CatalogLayout layout;
    ASSERT_TRUE(Size(c.bytes, &layout)) << c.what << ": " << DescribeFault(fault_);
    EXPECT_EQ(c.recordLength, layout.recordLength) << c.what;
    EXPECT_EQ(c.recordCount, layout.recordCount) << c.what;
    EXPECT_EQ(c.lfOnly, layout.lfOnly) << c.what;
  }
}

TEST_F(CatalogTest, SizingFaultsNameTheCatalog) {
  CatalogLayout layout;
  ASSERT_FALSE(SizeCatalog(files_, "C:\\QEL\\MISSING.TXT", &layout, &fault_));
  EXPECT_EQ("File not found", fault_.message);
  EXPECT_EQ("C:\\QEL\\MISSING.TXT", fault_.file);
  EXPECT_EQ(0, fault_.line);

  ASSERT_FALSE(Size("", &layout));
  EXPECT_EQ("Input past end of file", fault_.message);
  EXPECT_EQ("QEL.TXT", fault_.file);
  EXPECT_EQ(1, fault_.line);
}

// A line of another length would shift every record above it; the first
// such line in file order is named.
TEST_F(CatalogTest, LinesOfAnotherLengthAreNamed) {
  const std::string line(79, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    int line;
    std::string reason;
  };
  const Case kCases[] = {
      {"a short line", CrLf({line, line, "ABCDEFGHIJKLMN", line}), 3,
       "expected 79 characters, found 14"},
      {"a long line", CrLf({line, line + "xy", line}), 2, "expected 79 characters, found 81"},
      {"two short lines filling one record", CrLf({line, std::string(38, 'b'), line.substr(40)}), 2,
       "expected 79 characters, found 38"},
      {"LF alone in a CR LF catalog", CrLf({line}) + line + "\n" + CrLf({line}), 2,
       "the line ends with LF alone, the first line with CR LF"},
      {"CR LF in an LF catalog", line + "\n" + line + "\r\n" + line + "\n", 2,
       "the line ends with CR LF, the first line with LF alone"},
      {"a short last line without its end", CrLf({line, line}) + "short", 3,
       "expected 79 characters, found 5"},
      {"a short last line", CrLf({line, line, "short"}), 3, "expected 79 characters, found 5"},
      {"a blank line at the end", CrLf({line, line, ""}), 3, "expected 79 characters, found 0"},
      {"a short last line and an end-of-file byte", CrLf({line}) + "short\x1a", 2,
       "expected 79 characters, found 5"},
      {"an end-of-file byte before the end", CrLf({line}) + "\x1a" + CrLf({line}), 2,
       "expected 79 characters, found 80"},
  };
  for (const Case& c : kCases) {
    CatalogLayout layout;
    ASSERT_FALSE(Size(c.bytes, &layout)) << c.what;
    EXPECT_EQ("Bad record length in QEL.TXT line " + std::to_string(c.line) + " (" + c.reason + ")",
              DescribeFault(fault_))
        << c.what;
  }
}

// The file is checked in blocks of a mebibyte: 2^20 + 1 is 61681 records
// of 17 bytes, so a line end falls across the first two blocks.
TEST_F(CatalogTest, LinesAreCheckedAcrossBlocks) {
  std::string bytes;
  for (int i = 0; i < 61681; ++i) {
    bytes += std::string(15, 'a') + "\r\n";
  }
  CatalogLayout layout;
  ASSERT_TRUE(Size(bytes + std::string(15, 'b') + "\r\n", &layout)) << DescribeFault(fault_);
  EXPECT_EQ(61682, layout.recordCount);
  ASSERT_FALSE(Size(bytes + "\n" + std::string(15, 'b') + "\r\n", &layout));
  EXPECT_EQ("Bad record length in QEL.TXT line 61682 (expected 15 characters, found 0)",
            DescribeFault(fault_));
}

TEST_F(CatalogTest, AStopSignalEndsTheCheckWithoutAFault) {
  WriteFile(dir_.path() / "QEL.TXT", CrLf({"AB", "CD"}));
  volatile std::sig_atomic_t stop = SIGINT;
  CatalogLayout layout;
  EXPECT_FALSE(SizeCatalog(files_, "QEL.TXT", &layout, &fault_, StopFlag(&stop)));
  EXPECT_EQ("", fault_.message);
}

TEST_F(CatalogTest, NameIsMatchedWithoutRegardToCase) {
  WriteFile(dir_.path() / "Data" / "qel.txt", CrLf({"AB", "CD"}));
  CatalogLayout layout;
  ASSERT_TRUE(SizeCatalog(files_, "DATA\\QEL.TXT", &layout, &fault_)) << DescribeFault(fault_);
  EXPECT_EQ(2, layout.recordCount);
  CatalogFile catalog;
  ASSERT_TRUE(catalog.Open(files_, "DATA\\QEL.TXT", layout, &fault_)) << DescribeFault(fault_);
}

TEST_F(CatalogTest, ReadsRecordsByNumberAndPadsAShortLastOneWithSpaces) {
  CatalogLayout layout;
  ASSERT_TRUE(Size("ABCD\r\nEFGH\r\nIJKL", &layout));
  ASSERT_EQ(3, layout.recordCount);
  CatalogFile catalog;
  ASSERT_TRUE(catalog.Open(files_, "QEL.TXT", layout, &fault_));
  std::string_view record;
  // Read out of order, as the pass goes from the last record to the first.
  ASSERT_TRUE(catalog.ReadRecord(3, &record, &fault_));
  EXPECT_EQ("IJKL  ", record);
  ASSERT_TRUE(catalog.ReadRecord(1, &record, &fault_));
  EXPECT_EQ("ABCD\r\n", record);
  ASSERT_TRUE(catalog.ReadRecord(2, &record, &fault_));
  EXPECT_EQ("EFGH\r\n", record);
  ASSERT_TRUE(catalog.ReadRecord(4, &record, &fault_));
  EXPECT_EQ(std::string(6, ' '), record);
  EXPECT_FALSE(catalog.ReadRecord(0, &record, &fault_));
}

TEST_F(CatalogTest, RecordsReadInAnyOrderAcrossManyBlocksAreTheLines) {
  // About four blocks of records; the last line lacks its line end.
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    lines.push_back(Padded("LINE" + std::to_string(i), 79));
    text += lines.back() + (i + 1 < 3000 ? "\r\n" : "");
  }
  CatalogLayout layout;
  ASSERT_TRUE(Size(text, &layout));
  ASSERT_EQ(3000, layout.recordCount);
  CatalogFile catalog;
  ASSERT_TRUE(catalog.Open(files_, "QEL.TXT", layout, &fault_));
  std::string_view record;
  auto expected = [&](std::int64_t number) {
    return number == 3000 ? lines[2999] + "  " : lines[number - 1] + "\r\n";
  };
  for (std::int64_t number = 3000; number >= 1; --number) {
    ASSERT_TRUE(catalog.ReadRecord(number, &record, &fault_));
    ASSERT_EQ(expected(number), record) << number;
  }
  for (std::int64_t number : {1, 2, 1500, 809, 810, 3000, 2999, 1}) {
    ASSERT_TRUE(catalog.ReadRecord(number, &record, &fault_));
    EXPECT_EQ(expected(number), record) << number;
  }
}

TEST(CatalogLines, ContinuationAndOfflineMark) {
  struct Case {
    const char* what;
    std::string record;
    bool continuation;
    bool offline;
  };
  const Case kCases[] = {
      {"main line", MainLine("A.EXE", "10", "01-02-88", ' ', "text", "ABC"), false, false},
      {"continuation line", ContinuationLine("more"), true, false},
      {"one space in column 1", " X" + std::string(77, ' '), false, false},
      {"tab in column 1", "\t " + std::string(77, ' '), false, false},
      {"mark in column 33", MainLine("A.EXE", "10", "01-02-88", '*', "text * x", "ABC"), false,
       true},
      {"earlier mark in the name", MainLine("A*.EXE", "10", "01-02-88", '*', "t", "ABC"), false,
       false},
      {"mark only after column 33", MainLine("A.EXE", "10", "01-02-88", ' ', "*", "ABC"), false,
       false},
      {"short line", "A", false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.continuation, IsContinuationLine(c.record)) << c.what;
    EXPECT_EQ(c.offline, HasOfflineMark(c.record)) << c.what;
  }
}

TEST(CatalogLines, ParsesAMainLineWithEitherLineEnd) {
  const std::string description = "Spreadsheet with macros, \x94 edition";
  const std::string line = MainLine("readme.Txt", "12345", "12-31-88", ' ', description, "a1z");
  std::string padded = description;
  padded.resize(43, ' ');
  struct Case {
    const char* what;
    std::string record;
    CatalogLayout layout;
  };
  const Case kCases[] = {
      {"CR LF", line + "\r\n", {81, 1, false}},
      {"LF alone", line + "\n", {80, 1, true}},
      {"last line without line end", line + "  ", {81, 1, false}},
  };
  for (const Case& c : kCases) {
    CatalogEntry entry;
    ParseMainLine(c.record, c.layout, 43, &entry);
    EXPECT_EQ("README.TXT  ", entry.name) << c.what;
    EXPECT_EQ(12345, entry.size) << c.what;
    EXPECT_EQ("12-31-88", entry.dateText) << c.what;
    EXPECT_EQ(12, entry.month) << c.what;
    EXPECT_EQ(31, entry.day) << c.what;
    EXPECT_EQ(88, entry.year) << c.what;
    EXPECT_EQ(PackDate(12, 31, 88), entry.catalogDate) << c.what;
    EXPECT_EQ(padded, entry.description) << c.what;
    EXPECT_EQ("a1z", entry.code) << c.what;
  }
}

TEST(CatalogLines, MainLineFieldRules) {
  struct Case {
    const char* what;
    std::string line;
    std::string name;
    double size;
    int month, day, year;
  };
  const Case kCases[] = {
      {"only a to z upper-cased", MainLine("\x84z_a-1.b", "1", "01-02-03", ' ', "", ""),
       "\x84Z_A-1.B    ", 1, 1, 2, 3},
      {"blanks inside the size", MainLine("A", "1 234", " 1- 2- 3", ' ', "", ""), "A           ",
       1234, 1, 2, 3},
      {"size that is no number", MainLine("A", "n/a", "xx-yy-zz", ' ', "", ""), "A           ", 0,
       0, 0, 0},
      {"size with exponent", MainLine("A", "1.5E3", "02-29-96", ' ', "", ""), "A           ", 1500,
       2, 29, 96},
  };
  const CatalogLayout layout{81, 1, false};
  for (const Case& c : kCases) {
    CatalogEntry entry;
    ParseMainLine(c.line + "\r\n", layout, 43, &entry);
    EXPECT_EQ(c.name, entry.name) << c.what;
    EXPECT_EQ(c.size, entry.size) << c.what;
    EXPECT_EQ(c.month, entry.month) << c.what;
    EXPECT_EQ(c.day, entry.day) << c.what;
    EXPECT_EQ(c.year, entry.year) << c.what;
  }
}

TEST(CatalogLines, ShortLinesNeverYieldLineEndBytes) {
  // A catalog of 40-column lines: the description and an extended line run
  // past the line text, and must stop at its end.
  const CatalogLayout crLf{42, 1, false};
  const CatalogLayout lf{41, 1, true};
  std::string line = MainLine("abc.txt", "7", "01-02-88", ' ', "Short one", "");
  line.resize(37);
  line += "XYZ";
  ASSERT_EQ(40u, line.size());
  for (const auto& [layout, end] : {std::pair{crLf, "\r\n"}, std::pair{lf, "\n"}}) {
    CatalogEntry entry;
    ParseMainLine(line + end, layout, 43, &entry);
    EXPECT_EQ("ABC.TXT     ", entry.name);
    EXPECT_EQ(std::string_view(line).substr(33), entry.description);
    EXPECT_EQ("XYZ", entry.code);
    EXPECT_EQ(std::string_view(line).substr(2), ExtendedLineOf(line + end, layout));
  }
  // A record shorter than column 24 still gives full-width name and date.
  CatalogEntry entry;
  ParseMainLine("ab\r\n", {4, 1, false}, 43, &entry);
  EXPECT_EQ("AB          ", entry.name);
  EXPECT_EQ("        ", entry.dateText);
  EXPECT_EQ("", entry.description);
  EXPECT_EQ("ab ", entry.code);
}

TEST(CatalogLines, ExtendedLineIsColumns3To76) {
  const std::string text(74, 'e');
  EXPECT_EQ(text, ExtendedLineOf(ContinuationLine(text) + "\r\n", {81, 1, false}));
  EXPECT_EQ("more" + std::string(70, ' '),
            ExtendedLineOf(ContinuationLine("more") + "\n", {80, 1, true}));
}

}  // namespace
}  // namespace talvern
