/*
 * Feeds variations of one 21-line definition file to the reader and checks either the values it
 * yields or the message and line number of its refusal. Seven header lines come first, then eleven
 * field entries, then a directory count and the directories. The header is read before the tables,
 * and the tables depend on it for the number of entries. Most tests swap single lines of the
 * standard text, join them with a chosen line end, and pass the bytes through the fixture, which
 * writes them to disk and reads them back.
 */
#include "definition/definition_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_system.h"
#include "test_util.h"

namespace talvern {
namespace {

using Lines = std::vector<std::string>;

const Lines kHeader = {
    "QEL.TXT  the catalog",
    "NEW code of added files",
    "43 description width",
    "Added by TALVERN> commentary",
    "5 extended lines",
    "OUT.DBF database",
    "11 fields",
};
const Lines kFirstField = {"NAME,C,12"};
const Lines kMiddleFields = {"SIZE,N,9",  "DATE,D,8",  "DESCRIPT,C,43", "CODE,C,3", "EXT1,C,74",
                             "EXT2,C,74", "EXT3,C,74", "EXT4,C,74",     "EXT5,C,74"};
const Lines kLastField = {"OFFLINE,L,1"};
const Lines kTail = {"2 directories", "C:\\FILES\\", "D:"};

// The standard definition, lines 1 to 21, with the given parts replaced
// when they are not empty.
Lines StandardLines(const Lines& first = {}, const Lines& last = {}, const Lines& tail = {}) {
  Lines lines = kHeader;
  // An empty argument selects the standard part, so a caller cannot remove a part this way; Faults
  // shortens the file by cutting lines instead.
  for (const Lines* part : {first.empty() ? &kFirstField : &first, &kMiddleFields,
                            last.empty() ? &kLastField : &last, tail.empty() ? &kTail : &tail}) {
    lines.insert(lines.end(), part->begin(), part->end());
  }
  return lines;
}

// Joins the lines with `end`; a "\n" inside a line also becomes `end`.
std::string Join(const Lines& lines, std::string_view end, bool finalEnd = true) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (char c : lines[i]) {
      // One list element can thus span several lines of the file, as "DATE\nX\n8" spans three, and
      // the elements after it move down accordingly. A lone CR is copied unchanged.
      text += c == '\n' ? std::string(end) : std::string(1, c);
    }
    // Without finalEnd just the last line goes unterminated; the separators between lines stay.
    if (finalEnd || i + 1 < lines.size()) {
      text += end;
    }
  }
  return text;
}

constexpr std::string_view kLineEnds[] = {"\r\n", "\n"};

std::string EndName(std::string_view end) {
  return end == "\n" ? "LF" : "CR LF";
}

class DefinitionReaderTest : public testing::Test {
 protected:
  // Writes `bytes` as TALVERN.DEF and reads header and tables.
  Status Read(std::string_view bytes) {
    WriteFile(dir_.path() / "TALVERN.DEF", bytes);
    FileSystem files(dir_.path());
    DefinitionReader reader(files);
    // Cleared each time, so a value from an earlier case cannot pass for one read in this case.
    definition_ = Definition();
    Status status = reader.ReadHeader(&definition_);
    // The tables are read by the same reader after a good header, because they continue where it
    // stopped. A header fault is returned as it is.
    return status.ok() ? reader.ReadTables(&definition_) : status;
  }

  ScopedTempDir dir_;
  Definition definition_;
};

TEST_F(DefinitionReaderTest, ReadsTheStandardFileWithEitherLineEnd) {
  for (std::string_view end : kLineEnds) {
    for (bool finalEnd : {true, false}) {
      SCOPED_TRACE(EndName(end) + (finalEnd ? "" : ", last line without end"));
      Status status = Read(Join(StandardLines(), end, finalEnd));
      ASSERT_TRUE(status.ok()) << TextOf(status);
      EXPECT_EQ("QEL.TXT", definition_.catalogName);
      EXPECT_EQ("NEW", definition_.defaultCode);
      EXPECT_EQ(43, definition_.descriptionWidth);
      EXPECT_EQ("Added by TALVERN>" + std::string(26, ' '), definition_.defaultDescription);
      EXPECT_EQ(5, definition_.extendedLineCount);
      EXPECT_EQ("OUT.DBF", definition_.databaseName);
      EXPECT_EQ(11, definition_.fieldCount);
      ASSERT_EQ(11u, definition_.fields.size());
      EXPECT_EQ("NAME", definition_.fields[0].name);
      EXPECT_EQ("C", definition_.fields[0].type);
      EXPECT_EQ(12, definition_.fields[0].length);
      EXPECT_EQ("DESCRIPT", definition_.fields[3].name);
      EXPECT_EQ(43, definition_.fields[3].length);
      EXPECT_EQ("OFFLINE", definition_.fields[10].name);
      EXPECT_EQ("L", definition_.fields[10].type);
      EXPECT_EQ(1, definition_.fields[10].length);
      EXPECT_EQ((Lines{"C:\\FILES\\", "D:"}), definition_.searchList);
      // Where each entry stands, for the messages that name it.
      EXPECT_EQ((std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}),
                definition_.fieldLines);
      EXPECT_EQ((std::vector<int>{20, 21}), definition_.searchListLines);
    }
  }
}

TEST_F(DefinitionReaderTest, HeaderTextLines) {
  struct Case {
    int line;
    std::string text;
    // A pointer to member lets each row name the field that its changed line fills.
    std::string Definition::*field;
    std::string expected;
  };
  // A name ends at the first space, so a leading space gives an empty name and a tab is kept as
  // part of it. The description ends at its first >, and without one it is blank to the full
  // width.
  const Case kCases[] = {
      {1, "QEL.TXT  the catalog", &Definition::catalogName, "QEL.TXT"},
      {1, " QEL.TXT begins with a space", &Definition::catalogName, ""},
      {1, "C:\\QEL\tTXT a tab is no space", &Definition::catalogName, "C:\\QEL\tTXT"},
      {2, "X1 code", &Definition::defaultCode, "X1"},
      {6, "C:\\DB\\OUT.DBF  output", &Definition::databaseName, "C:\\DB\\OUT.DBF"},
      {4, "Added> and > more", &Definition::defaultDescription, "Added>" + std::string(37, ' ')},
      {4, "  lead>", &Definition::defaultDescription, "  lead>" + std::string(36, ' ')},
      {4, "no marker", &Definition::defaultDescription, std::string(43, ' ')},
  };
  for (const Case& c : kCases) {
    Lines lines = StandardLines();
    // Cases give line numbers from 1, while the list counts from 0.
    lines[c.line - 1] = c.text;
    Status status = Read(Join(lines, "\r\n"));
    ASSERT_TRUE(status.ok()) << c.text << ": " << TextOf(status);
    EXPECT_EQ(c.expected, definition_.*c.field) << c.text;
  }
}

TEST_F(DefinitionReaderTest, HeaderNumberLines) {
  struct Case {
    int line;
    std::string text;
    int Definition::*field;
    int expected;
  };
  // Spaces between digits are skipped, so "43  5" reads as 435, and D marks an exponent just as E
  // does: 430D-1 is 43. Halves go to the even neighbour, 42.5 to 42 and 43.5 to 44. Text that
  // starts with no number counts as 0.
  const Case kCases[] = {
      {3, "43  5 width", &Definition::descriptionWidth, 435},
      {3, "4.3E1", &Definition::descriptionWidth, 43},
      {3, "430D-1 width", &Definition::descriptionWidth, 43},
      {3, "0.43e+2", &Definition::descriptionWidth, 43},
      {3, "42.5", &Definition::descriptionWidth, 42},
      {3, "43.5", &Definition::descriptionWidth, 44},
      {3, "17", &Definition::descriptionWidth, 17},  // exactly the description's length
      {5, "3 Extended lines", &Definition::extendedLineCount, 3},
      {5, "\t 4", &Definition::extendedLineCount, 4},
      {5, "none", &Definition::extendedLineCount, 0},
      {5, "2.5", &Definition::extendedLineCount, 2},
      {5, "3.5", &Definition::extendedLineCount, 4},
  };
  for (const Case& c : kCases) {
    Lines lines = StandardLines();
    lines[c.line - 1] = c.text;
    Status status = Read(Join(lines, "\r\n"));
    ASSERT_TRUE(status.ok()) << c.text << ": " << TextOf(status);
    EXPECT_EQ(c.expected, definition_.*c.field) << c.text;
    // The description is padded to whatever width was read, 435 characters in the first case. The
    // case of 17 leaves no padding, since the text through its marker is just that long.
    EXPECT_EQ(static_cast<std::size_t>(definition_.descriptionWidth),
              definition_.defaultDescription.size())
        << c.text;
  }
}

TEST_F(DefinitionReaderTest, FieldCountIsKeptAsReadAndRoundedForTheTable) {
  struct Case {
    std::string text;
    double fieldCount;
    std::size_t entries;
  };
  // The count keeps its fraction in the definition, but the table has the rounded number of
  // entries, halves going to even: 11.5 and 12.5 both give 12.
  const Case kCases[] = {
      {"11.5 fields", 11.5, 12},
      {"12.5", 12.5, 12},
      {"1.1D1", 11, 11},
      {"13", 13, 13},
  };
  for (const Case& c : kCases) {
    Lines extra;
    // Entries past the eleventh have to exist in the file, or the reader would take the directory
    // lines as fields. For 12 entries this adds the single line EXTRA12,C,1.
    for (std::size_t i = 11; i < c.entries; ++i) {
      extra.push_back("EXTRA" + std::to_string(i + 1) + ",C,1");
    }
    Lines last = kLastField;
    last.insert(last.end(), extra.begin(), extra.end());
    Lines lines = StandardLines({}, last);
    lines[6] = c.text;
    Status status = Read(Join(lines, "\r\n"));
    ASSERT_TRUE(status.ok()) << c.text << ": " << TextOf(status);
    EXPECT_EQ(c.fieldCount, definition_.fieldCount) << c.text;
    ASSERT_EQ(c.entries, definition_.fields.size()) << c.text;
    EXPECT_EQ("OFFLINE", definition_.fields[10].name) << c.text;
    // The directories come out right only if the reader took exactly the rounded number of entries
    // before them.
    EXPECT_EQ((Lines{"C:\\FILES\\", "D:"}), definition_.searchList) << c.text;
  }
}

TEST_F(DefinitionReaderTest, ItemRules) {
  struct Case {
    const char* what;
    Lines first;
    Lines last;
    Lines tail;
    FieldSpec firstField;
    FieldSpec lastField;
    Lines searchList;
  };
  const FieldSpec kName{"NAME", "C", 12};
  const FieldSpec kOffline{"OFFLINE", "L", 1};
  const Lines kList = {"C:\\FILES\\", "D:"};
  // Items end at a comma or a line end, and blanks around them go unless they are quoted. A comma
  // therefore splits an unquoted directory in two, and with a count of 2 the second half takes the
  // place of the next line. In the last case the remaining " x" is read as a count of 0, so no
  // directories follow.
  const Case kCases[] = {
      {"quoted name keeps its blanks",
       {"\" NAME \" , C , 12"},
       {},
       {},
       {" NAME ", "C", 12},
       kOffline,
       kList},
      {"field over three lines", {"NAME", "C", "12"}, {}, {}, kName, kOffline, kList},
      {"last field over three lines", {}, {"OFFLINE", "L", "1"}, {}, kName, kOffline, kList},
      {"blanks around items", {" \tNAME  ,\t C ,  12   "}, {}, {}, kName, kOffline, kList},
      {"quoted type", {"NAME,\"C\",12"}, {}, {}, kName, kOffline, kList},
      {"trailing comment becomes a directory",
       {},
       {},
       {"2", "C:\\FILES\\, old files"},
       kName,
       kOffline,
       {"C:\\FILES\\", "old files"}},
      {"quoted directory with a comma",
       {},
       {},
       {"1", "\"C:\\A,B\\\"  "},
       kName,
       kOffline,
       {"C:\\A,B\\"}},
      {"trailing spaces of a directory dropped",
       {},
       {},
       {"2", "  C:\\X\\   ", "D:"},
       kName,
       kOffline,
       {"C:\\X\\", "D:"}},
      {"lone CR is text", {}, {}, {"1", "A\rB"}, kName, kOffline, {"A\rB"}},
      // The length's line end is not consumed, so the count is read from
      // the rest of that line.
      {"text after the last length", {}, {"OFFLINE,L,1 x"}, {}, kName, kOffline, {}},
  };
  for (std::string_view end : kLineEnds) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + ", " + EndName(end));
      Status status = Read(Join(StandardLines(c.first, c.last, c.tail), end));
      ASSERT_TRUE(status.ok()) << TextOf(status);
      ASSERT_EQ(11u, definition_.fields.size());
      for (const auto& [expected, got] : {std::pair{c.firstField, definition_.fields[0]},
                                          std::pair{c.lastField, definition_.fields[10]}}) {
        EXPECT_EQ(expected.name, got.name);
        EXPECT_EQ(expected.type, got.type);
        EXPECT_EQ(expected.length, got.length);
      }
      // The second entry shows that the first one consumed exactly its own items, whether on one
      // line or three.
      EXPECT_EQ("SIZE", definition_.fields[1].name);
      EXPECT_EQ(c.searchList, definition_.searchList);
    }
  }
}

TEST_F(DefinitionReaderTest, EmptySearchListMayEndTheFile) {
  for (std::string_view end : kLineEnds) {
    // With a count of 0 nothing more is needed, so a last line without its end is no fault.
    Status status = Read(Join(StandardLines({}, {}, {"0 directories"}), end, false));
    ASSERT_TRUE(status.ok()) << TextOf(status);
    EXPECT_TRUE(definition_.searchList.empty());
  }
}

TEST_F(DefinitionReaderTest, Faults) {
  struct Case {
    const char* what;
    // Pairs of a line number, counted from 1 in the standard file, and the text that replaces that
    // line.
    std::vector<std::pair<int, std::string>> changes;
    int keepLines;  // -1: all
    std::string_view message;
    int line;
    std::string_view reasonHas;
  };
  constexpr std::string_view kIllegal = "Illegal function call";
  constexpr std::string_view kPastEnd = "Input past end of file";
  constexpr std::string_view kOverflow = "Overflow";
  const Case kCases[] = {
      {"line 1 without space", {{1, "QEL.TXT"}}, -1, kIllegal, 1, ""},
      {"line 2 without space", {{2, "NEW"}}, -1, kIllegal, 2, ""},
      {"line 6 without space", {{6, "OUT.DBF"}}, -1, kIllegal, 6, ""},
      {"only a tab after the name", {{1, "QEL.TXT\tcatalog"}}, -1, kIllegal, 1, ""},
      {"empty file", {}, 0, kPastEnd, 1, ""},
      {"ends in the header", {}, 4, kPastEnd, 5, ""},
      {"ends inside the field table", {}, 12, kPastEnd, 13, ""},
      {"ends inside a field", {{12, "CODE,C"}}, 12, kPastEnd, 13, ""},
      {"ends before the count", {}, 18, kPastEnd, 19, ""},
      {"ends inside the search list", {}, 20, kPastEnd, 21, ""},
      {"count above the directories", {{19, "3"}}, -1, kPastEnd, 22, ""},
      {"width out of range", {{3, "32768"}}, -1, kOverflow, 3, ""},
      {"width rounded out of range", {{3, "32767.5"}}, -1, kOverflow, 3, ""},
      {"extended-line count out of range", {{5, "1e5"}}, -1, kOverflow, 5, ""},
      {"extended-line count above 5", {{5, "6"}}, -1, kIllegal, 5, "0 to 5"},
      {"extended-line count rounded above 5", {{5, "5.5"}}, -1, kIllegal, 5, "0 to 5"},
      {"negative extended-line count", {{5, "-1"}}, -1, kIllegal, 5, "0 to 5"},
      {"field count rounded below 11", {{7, "10.5"}}, -1, kIllegal, 7, "11 entries"},
      {"field count out of range", {{7, "40000"}}, -1, kOverflow, 7, ""},
      {"field length out of range", {{10, "DATE,D,32768"}}, -1, kOverflow, 10, ""},
      {"three-line field length out of range", {{10, "DATE\nD\n-32769"}}, -1, kOverflow, 12, ""},
      {"count out of range", {{19, "32768"}}, -1, kOverflow, 19, ""},
      {"count taken from the rest of the length's line",
       {{18, "OFFLINE,L,1 32768"}},
       -1,
       kOverflow,
       18,
       ""},
      {"negative count", {{19, "-1"}}, -1, kIllegal, 19, ""},
      // The fault on line 4 names line 3, where the width comes from.
      {"description longer than the width",
       {{3, "16"}},
       -1,
       kIllegal,
       4,
       "(the default description is longer than the description width of 16 that line 3 gives)"},
      {"width not a number",
       {{3, "x43 description width"}},
       -1,
       kIllegal,
       4,
       "(the default description is longer than the description width of 0 that line 3 gives)"},
      {"negative width", {{3, "-1"}, {4, "no marker"}}, -1, kIllegal, 4, "of -1 that line 3"},
      // Field table entries are checked as they are read, and name their
      // first line and what was read.
      {"width other than the record's",
       {{9, "SIZE,N,8"}},
       -1,
       "Erroneous record string length",
       9,
       "field 2, SIZE,N,8: the record holds 9 characters"},
      {"spaces for commas",
       {{10, "DATE D 8"}},
       -1,
       "Error in field length",
       10,
       "field 3, DATE D 8,DESCRIPT,0: the type must be one of the letters C, N, D, L"},
      {"unknown type letter", {{12, "CODE,X,3"}}, -1, "Error in field length", 12, "CODE,X,3"},
      {"three-line field named by its first line",
       {{10, "DATE\nX\n8"}},
       -1,
       "Error in field length",
       10,
       "DATE,X,8"},
      {"width the type does not allow",
       {{10, "DATE,D,9"}},
       -1,
       "Error in field length",
       10,
       "a D field is 8 wide"},
      {"bad field name", {{8, "1NAME,C,12"}}, -1, "Error in field name", 8, "not first a digit"},
      {"name used twice",
       {{9, "name,N,9"}},
       -1,
       "Field name has already been used",
       9,
       "field 1 has that name"},
      {"memo field", {{12, "CODE,M,3"}}, -1, "Erroneous file type", 12, "memo file"},
      {"field count larger than the table",
       {{7, "12"}},
       -1,
       "Error in field length",
       19,
       "field 12 of the 12 that line 7 counts, 2 directories,C:\\FILES\\,0"},
      {"entry beyond the eleventh too wide",
       {{7, "12"}, {18, "OFFLINE,L,1\nEXTRA,C,255"}},
       -1,
       "Error in field length",
       19,
       "a field is 1 to 254 wide"},
  };
  for (std::string_view end : kLineEnds) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + ", " + EndName(end));
      Lines lines = StandardLines();
      for (const auto& [line, text] : c.changes) {
        // Lines are replaced before the list is cut, so a case can both alter its last remaining
        // line and end the file there.
        lines[static_cast<std::size_t>(line - 1)] = text;
      }
      if (c.keepLines >= 0) {
        // Cutting to n lines makes the reader run out on line n + 1, or later if fewer items than
        // expected stand on the last line kept.
        lines.resize(static_cast<std::size_t>(c.keepLines));
      }
      Status status = Read(Join(lines, end));
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(ErrorKind::kInput, status.error().kind);
      // "MESSAGE in TALVERN.DEF line N", then " (REASON)" when there is one.
      const std::string& text = status.error().text;
      std::string place = std::string(c.message) + " in TALVERN.DEF line " + std::to_string(c.line);
      EXPECT_TRUE(text == place || text.rfind(place + " (", 0) == 0) << text;
      // The search starts behind the place, so the reason is not found by chance in the message
      // itself. An empty reasonHas matches there at once.
      EXPECT_NE(std::string::npos, text.find(c.reasonHas, place.size())) << text;
    }
  }
}

// A file over 1 MiB, or with a line over 64 KiB (its line end not
// counted), is refused; one exactly at the limits is read.
TEST_F(DefinitionReaderTest, SizeLimitsRefuseOnlyWhatIsOverThem) {
  constexpr std::size_t kMostLine = 64 * 1024;
  constexpr std::size_t kMostFile = 1024 * 1024;
  // Line 1 of the standard file made `length` bytes long with commentary.
  auto longLine = [](std::size_t length, std::string_view end) {
    Lines lines = StandardLines();
    lines[0] += std::string(length - lines[0].size(), 'x');
    return Join(lines, end);
  };
  // The standard file followed by lines of 1000 bytes up to `size` bytes.
  auto largeFile = [](std::size_t size) {
    std::string text = Join(StandardLines(), "\r\n");
    while (text.size() < size) {
      // Each filler line is 998 characters and CR LF, 1000 bytes, far below the line limit, so
      // that only the file size is put to the test.
      text += std::string(std::min<std::size_t>(998, size - text.size()), 'x') + "\r\n";
    }
    // The last filler line can overshoot because its CR LF is added after the length is capped;
    // the cut brings the text to exactly the size asked for.
    return text.substr(0, size);
  };
  // Each limit is tried at its exact value and one byte above, 65536 and 65537 for a line. The
  // oversized file is refused as a whole, so its message has no line number.
  const struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // "ok" when it is read whole
  } cases[] = {
      {"a line of 64 KiB, CR LF", longLine(kMostLine, "\r\n"), "ok"},
      {"a line of 64 KiB, LF", longLine(kMostLine, "\n"), "ok"},
      {"a line one byte longer", longLine(kMostLine + 1, "\r\n"),
       "Overflow in TALVERN.DEF line 1 (the line is longer than 64 KiB)"},
      {"a file of 1 MiB", largeFile(kMostFile), "ok"},
      {"a file one byte larger", largeFile(kMostFile + 1),
       "Overflow: TALVERN.DEF (the file is larger than 1 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status status = Read(c.bytes);
    EXPECT_EQ(c.message, TextOf(status));
  }
}

TEST_F(DefinitionReaderTest, MissingFileIsNamed) {
  FileSystem files(dir_.path());
  DefinitionReader reader(files);
  // A missing file already shows at the header, and its message names the file without a line.
  Status status = reader.ReadHeader(&definition_);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(ErrorKind::kInput, status.error().kind);
  EXPECT_EQ("File not found: TALVERN.DEF", status.error().text);
}

TEST_F(DefinitionReaderTest, NameIsMatchedWithoutRegardToCase) {
  // The name on disk differs in case from TALVERN.DEF, so on a case-sensitive file system the file
  // is found only through the FileSystem lookup.
  WriteFile(dir_.path() / "Talvern.def", Join(StandardLines(), "\r\n"));
  FileSystem files(dir_.path());
  DefinitionReader reader(files);
  Status status = reader.ReadHeader(&definition_);
  ASSERT_TRUE(status.ok()) << TextOf(status);
  // The tables are read as well, to show that both steps work on the file found under the other
  // spelling.
  status = reader.ReadTables(&definition_);
  ASSERT_TRUE(status.ok()) << TextOf(status);
  EXPECT_EQ("QEL.TXT", definition_.catalogName);
}

}  // namespace
}  // namespace talvern
