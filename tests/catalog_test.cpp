#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/stop_flag.h"
#include "catalog/catalog_reader.h"
#include "dates/dates.h"
#include "files/file_system.h"
#include "model/catalog_entry.h"
#include "model/definition.h"
#include "test_util.h"

namespace talvern {
namespace {

// A 79-column main line: name 1-12, size 15-22, date 24-31, mark 33,
// description 34-76, code 77-79.
std::string MainLine(std::string_view name, std::string_view size, std::string_view date, char mark,
                     std::string_view description, std::string_view code) {
  return CatalogLine(name, size, date, mark, description, code);
}

// What continuation lines hold past their 74 columns: never their text.
constexpr std::string_view kBeyond = "xyz";

// A standard main line for a file `name` with a description only.
std::string MainLine(std::string_view name, std::string_view description = "") {
  return MainLine(name, "10", "01-02-88", ' ', description, "ABC");
}

// `text` padded with spaces to the 74 columns of an extended line.
std::string Extended(std::string_view text) {
  return Padded(std::string(text), 74);
}

class CatalogTest : public testing::Test {
 protected:
  CatalogTest() : files_(dir_.path()) {
    definition_.catalogName = "QEL.TXT";
    definition_.descriptionWidth = 43;
    definition_.extendedLineCount = 5;
  }

  // Writes the catalog and opens it with `reader`.
  Status Open(std::string_view bytes, CatalogReader* reader, StopFlag stop = {}) {
    WriteFile(dir_.path() / "QEL.TXT", bytes);
    return reader->Open(files_, definition_, stop);
  }

  // The message of the error that opening the catalog and reading all its
  // entries give, or "" when it reads whole.
  std::string OpenError(std::string_view bytes) {
    CatalogReader reader;
    Status status = Open(bytes, &reader);
    CatalogEntry entry;
    while (status.ok()) {
      Result<bool> read = reader.Next(&entry);
      if (!read.ok()) {
        status = read.error();
      } else if (!*read) {
        return "";
      }
    }
    EXPECT_EQ(ErrorKind::kInput, status.error().kind) << status.error().text;
    return status.error().text;
  }

  // Every entry of the catalog, in the order read; a fault fails the test.
  std::vector<CatalogEntry> ReadAll(std::string_view bytes) {
    CatalogReader reader;
    std::vector<CatalogEntry> entries;
    Status status = Open(bytes, &reader);
    EXPECT_TRUE(status.ok()) << status.error().text;
    if (!status.ok()) {
      return entries;
    }
    // One entry reused, as the run does: nothing of an entry may stay.
    CatalogEntry entry;
    while (true) {
      Result<bool> more = reader.Next(&entry);
      EXPECT_TRUE(more.ok()) << more.error().text;
      if (!more.ok() || !*more) {
        break;
      }
      entries.push_back(entry);
    }
    return entries;
  }

  // The lines of `count` entries F0.EXE, F1.EXE, ... with one to three
  // lines each, written top down, so the continuation lines come first,
  // farthest on top.
  static std::vector<std::string> LinesOfEntries(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
      for (int k = i % 3; k >= 1; --k) {
        lines.push_back(
            ContinuationLine("EXT" + std::to_string(i) + "." + std::to_string(k), kBeyond));
      }
      lines.push_back(MainLine("F" + std::to_string(i) + ".EXE", "entry " + std::to_string(i)));
    }
    return lines;
  }

  ScopedTempDir dir_;
  FileSystem files_;
  Definition definition_;
};

// The first line gives the length and the line end of every record; the
// file's length over that, rounded, the records read: each record a main
// line, its code the last three columns of its text.
TEST_F(CatalogTest, LayoutFromTheFirstLine) {
  const std::string line = std::string(76, 'a') + "XYZ";
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t entries;
    std::string code;
  };
  const Case kCases[] = {
      {"CR LF", CrLf({line, line, line}), 3, "XYZ"},
      {"LF alone", line + "\n" + line + "\n" + line + "\n", 3, "XYZ"},
      {"last line without line end", CrLf({line, line}) + line, 3, "XYZ"},
      {"one end-of-file byte", CrLf({line, line, line}) + "\x1a", 3, "XYZ"},
      {"no line end, then an end-of-file byte", CrLf({line, line}) + line + "\x1a", 3, "XYZ"},
      {"no line end at all", "ABC", 1, "ABC"},
      {"lone CR is text", "A\rB\r\n", 1, "A\rB"},
      // 10 bytes of 4-byte records is 2.5 records, 14 bytes 3.5.
      {"half a record rounds to even, down", "AB\r\nAB\r\nAB", 2, "AB "},
      {"half a record rounds to even, up", "AB\r\nAB\r\nAB\r\nAB", 4, "AB "},
  };
  for (const Case& c : kCases) {
    std::vector<CatalogEntry> entries = ReadAll(c.bytes);
    EXPECT_EQ(c.entries, entries.size()) << c.what;
    for (const CatalogEntry& entry : entries) {
      EXPECT_EQ(c.code, entry.code) << c.what;
    }
  }
  // 0x1A as the last character of the last line is text.
  std::vector<CatalogEntry> entries = ReadAll(CrLf({line, line}) + line.substr(1) + "\x1a");
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("YZ\x1a", entries[0].code);
}

TEST_F(CatalogTest, OpenFaultsNameTheCatalog) {
  definition_.catalogName = "C:\\QEL\\MISSING.TXT";
  CatalogReader reader;
  Status status = reader.Open(files_, definition_);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(ErrorKind::kInput, status.error().kind);
  EXPECT_EQ("File not found: C:\\QEL\\MISSING.TXT", status.error().text);

  definition_.catalogName = "QEL.TXT";
  EXPECT_EQ("Input past end of file in QEL.TXT line 1 (the catalog is empty)", OpenError(""));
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
    EXPECT_EQ("Bad record length in QEL.TXT line " + std::to_string(c.line) + " (" + c.reason + ")",
              OpenError(c.bytes))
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
  EXPECT_EQ(61682u, ReadAll(bytes + std::string(15, 'b') + "\r\n").size());
  EXPECT_EQ("Bad record length in QEL.TXT line 61682 (expected 15 characters, found 0)",
            OpenError(bytes + "\n" + std::string(15, 'b') + "\r\n"));
}

// In a catalog larger than the first block read, the lines are checked as
// the backward pass reads them; the line named is still the first bad one
// in file order, whichever the pass meets first.
TEST_F(CatalogTest, TheFirstBadLineIsNamedThoughThePassMeetsALaterOne) {
  const std::string line = MainLine("A.EXE");
  std::vector<std::string> lines(2000, line);  // 162 KB: several blocks
  const std::string split = std::string(38, 'a') + "\r\n" + std::string(39, 'b');
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> changes;  // line (from 1), its new text
    std::string tail;
    std::string message;  // "" when the catalog reads whole
  };
  const Case kCases[] = {
      {"good", {}, "", ""},
      {"good, end-of-file byte", {}, "\x1a", ""},
      {"a bad line in the first block",
       {{3, "SHORT"}},
       "",
       "line 3 (expected 79 characters, found 5)"},
      // A line split in two keeps the records after it where they were:
      // only the pass's check of its block finds it.
      {"a split line past the first block",
       {{1000, split}},
       "",
       "line 1000 (expected 79 characters, found 38)"},
      {"two split lines, the later met first",
       {{1000, split}, {1990, split}},
       "",
       "line 1000 (expected 79 characters, found 38)"},
      {"a split line, a bad line in the first block",
       {{7, line + "x"}, {1990, split}},
       "",
       "line 7 (expected 79 characters, found 80)"},
      {"LF alone past the first block",
       {{1500, line + "\n" + line.substr(1)}},
       "",
       "line 1500 (the line ends with LF alone, the first line with CR LF)"},
      {"a bad end", {}, "short", "line 2001 (expected 79 characters, found 5)"},
      {"a split line and a bad end",
       {{1000, split}},
       "short",
       "line 1000 (expected 79 characters, found 38)"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> changed = lines;
    for (const auto& [number, text] : c.changes) {
      changed[static_cast<std::size_t>(number - 1)] = text;
    }
    const std::string message = OpenError(CrLf(changed) + c.tail);
    EXPECT_EQ(c.message.empty() ? "" : "Bad record length in QEL.TXT " + c.message, message)
        << c.what;
  }
}

// A run that fails before the pass has read every line names a bad line
// it has not met yet rather than its own fault, as a check of every line
// at the open would have.
TEST_F(CatalogTest, AnotherFaultGivesWayToABadLineNotYetRead) {
  std::vector<std::string> lines(2000, MainLine("A.EXE"));
  const Error other = OutputError("no room");
  {
    // Past the first block and before the last one, the records after it
    // where they were.
    lines[999] = std::string(38, 'a') + "\r\n" + std::string(39, 'b');
    CatalogReader reader;
    ASSERT_TRUE(Open(CrLf(lines), &reader).ok());
    CatalogEntry entry;
    ASSERT_TRUE(reader.Next(&entry).ok());
    EXPECT_EQ("Bad record length in QEL.TXT line 1000 (expected 79 characters, found 38)",
              reader.FirstFault(other).text);
  }
  lines[999] = MainLine("A.EXE");
  CatalogReader reader;
  ASSERT_TRUE(Open(CrLf(lines), &reader).ok());
  CatalogEntry entry;
  ASSERT_TRUE(reader.Next(&entry).ok());
  EXPECT_EQ("no room", reader.FirstFault(other).text);
  // A stop stays a stop.
  EXPECT_EQ(ErrorKind::kStopped, reader.FirstFault(StoppedError(SIGINT)).kind);
}

TEST_F(CatalogTest, AStopEndsTheCheckAndTheReading) {
  const std::string bytes = CrLf({MainLine("A.EXE"), MainLine("B.EXE")});
  StopSignal stop{SIGINT};
  {
    CatalogReader reader;
    Status status = Open(bytes, &reader, StopFlag(&stop));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(ErrorKind::kStopped, status.error().kind);
    EXPECT_EQ(SIGINT, status.error().signal);
  }
  stop = 0;
  CatalogReader reader;
  Status status = Open(bytes, &reader, StopFlag(&stop));
  ASSERT_TRUE(status.ok()) << status.error().text;
  CatalogEntry entry;
  Result<bool> more = reader.Next(&entry);
  ASSERT_TRUE(more.ok()) << more.error().text;
  EXPECT_TRUE(*more);
  stop = SIGTERM;
  more = reader.Next(&entry);
  ASSERT_FALSE(more.ok());
  EXPECT_EQ(ErrorKind::kStopped, more.error().kind);
  EXPECT_EQ(SIGTERM, more.error().signal);
}

TEST_F(CatalogTest, NameIsMatchedWithoutRegardToCase) {
  WriteFile(dir_.path() / "Data" / "qel.txt", CrLf({MainLine("A.EXE"), MainLine("B.EXE")}));
  definition_.catalogName = "DATA\\QEL.TXT";
  CatalogReader reader;
  Status status = reader.Open(files_, definition_);
  ASSERT_TRUE(status.ok()) << status.error().text;
  CatalogEntry entry;
  Result<bool> more = reader.Next(&entry);
  ASSERT_TRUE(more.ok()) << more.error().text;
  ASSERT_TRUE(*more);
  EXPECT_EQ("B.EXE       ", entry.name);
}

// The last line without its line end reads as if padded with spaces: the
// entry is the same as with the line end, and nothing past the file shows.
TEST_F(CatalogTest, AShortLastLineIsPaddedWithSpaces) {
  std::vector<CatalogEntry> entries = ReadAll("ABCD\r\nEFGH\r\nIJKL");
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("IJKL        ", entries[0].name);
  EXPECT_EQ("JKL", entries[0].code);
  EXPECT_EQ("EFGH        ", entries[1].name);
  EXPECT_EQ("FGH", entries[1].code);
  EXPECT_EQ("ABCD        ", entries[2].name);
  EXPECT_EQ("BCD", entries[2].code);
}

// About eight blocks of records: entries of one to three lines fall
// across the block boundaries, and the last line lacks its line end.
TEST_F(CatalogTest, ManyEntriesAcrossManyBlocksAreReadWholeAndInOrder) {
  const int kEntries = 3000;
  const std::vector<std::string> lines = LinesOfEntries(kEntries);
  std::string text;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    text += lines[j] + (j + 1 < lines.size() ? "\r\n" : "");
  }
  std::vector<CatalogEntry> entries = ReadAll(text);
  ASSERT_EQ(static_cast<std::size_t>(kEntries), entries.size());
  for (int n = 0; n < kEntries; ++n) {
    const int i = kEntries - 1 - n;  // the last line comes first
    const CatalogEntry& entry = entries[n];
    ASSERT_EQ(Padded("F" + std::to_string(i) + ".EXE", 12), entry.name) << i;
    ASSERT_EQ(Padded("entry " + std::to_string(i), 43), entry.description) << i;
    ASSERT_EQ("ABC", entry.code) << i;
    std::vector<std::string> extended;
    for (int k = 1; k <= i % 3; ++k) {
      extended.push_back(Extended("EXT" + std::to_string(i) + "." + std::to_string(k)));
    }
    ASSERT_EQ(extended, entry.extendedLines) << i;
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
      {"continuation line", ContinuationLine("more", kBeyond), true, false},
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

TEST_F(CatalogTest, EntriesCarryTheOfflineMark) {
  std::vector<CatalogEntry> entries =
      ReadAll(CrLf({MainLine("A.EXE", "10", "01-02-88", '*', "text", "ABC"),
                    MainLine("B*.EXE", "10", "01-02-88", '*', "text", "ABC")}));
  ASSERT_EQ(2u, entries.size());
  EXPECT_FALSE(entries[0].offline);  // an earlier "*" in the name
  EXPECT_TRUE(entries[1].offline);
}

// The continuation lines directly above a main line belong to it, the
// nearest first, up to the extended-line count; those below the last main
// line belong to no entry.
// Looking ahead hands on the name of the entry two up from each one Next
// gives, where the block in memory holds it, and changes nothing of what
// Next reads.
TEST_F(CatalogTest, UpcomingNamesAreThoseOfTheEntriesToCome) {
  struct Names : NameLookAhead {
    void Upcoming(std::string_view name) override { given.emplace_back(name); }
    std::vector<std::string> given;
  };
  const int kEntries = 3000;
  CatalogReader reader;
  ASSERT_TRUE(Open(CrLf(LinesOfEntries(kEntries)), &reader).ok());
  Names names;
  reader.HandUpcomingNames(&names);
  CatalogEntry entry;
  int given = 0;
  for (int i = kEntries - 1; i >= 0; --i) {
    names.given.clear();
    Result<bool> more = reader.Next(&entry);
    ASSERT_TRUE(more.ok() && *more) << i;
    ASSERT_EQ(Padded("F" + std::to_string(i) + ".EXE", 12), entry.name);
    ASSERT_LE(names.given.size(), 1u) << i;
    if (i - 2 < 0) {
      EXPECT_TRUE(names.given.empty()) << i;
    } else if (!names.given.empty()) {
      EXPECT_EQ(Padded("F" + std::to_string(i - 2) + ".EXE", 12), names.given.front()) << i;
      ++given;
    }
  }
  // Only where a block ends is a name not handed on.
  EXPECT_GT(given, kEntries * 9 / 10);
  Result<bool> more = reader.Next(&entry);
  ASSERT_TRUE(more.ok());
  EXPECT_FALSE(*more);
}

TEST_F(CatalogTest, ContinuationLinesJoinTheMainLineBelowThem) {
  const std::string bytes = CrLf({
      ContinuationLine("a3", kBeyond),
      ContinuationLine("a2", kBeyond),
      ContinuationLine("a1", kBeyond),
      MainLine("A.EXE"),
      MainLine("B.EXE"),
      ContinuationLine("c1", kBeyond),
      MainLine("C.EXE"),
      ContinuationLine("below 1", kBeyond),
      ContinuationLine("below 2", kBeyond),
  });
  struct Case {
    int count;
    std::vector<std::string> a;
    std::vector<std::string> c;
  };
  const Case kCases[] = {
      {5, {Extended("a1"), Extended("a2"), Extended("a3")}, {Extended("c1")}},
      {2, {Extended("a1"), Extended("a2")}, {Extended("c1")}},
      {0, {}, {}},
  };
  for (const Case& c : kCases) {
    definition_.extendedLineCount = c.count;
    std::vector<CatalogEntry> entries = ReadAll(bytes);
    ASSERT_EQ(3u, entries.size()) << c.count;
    EXPECT_EQ("C.EXE       ", entries[0].name) << c.count;
    EXPECT_EQ(c.c, entries[0].extendedLines) << c.count;
    EXPECT_EQ("B.EXE       ", entries[1].name) << c.count;
    EXPECT_EQ(std::vector<std::string>(), entries[1].extendedLines) << c.count;
    EXPECT_EQ("A.EXE       ", entries[2].name) << c.count;
    EXPECT_EQ(c.a, entries[2].extendedLines) << c.count;
  }

  EXPECT_TRUE(
      ReadAll(CrLf({ContinuationLine("x", kBeyond), ContinuationLine("y", kBeyond)})).empty());
}

TEST_F(CatalogTest, ParsesAMainLineWithEitherLineEnd) {
  const std::string description = "Spreadsheet with macros, \x94 edition";
  const std::string line = MainLine("readme.Txt", "12345", "12-31-88", ' ', description, "a1z");
  const std::string extended(74, 'e');
  const std::string above = ContinuationLine(extended, kBeyond);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case kCases[] = {
      {"CR LF", CrLf({above, line})},
      {"LF alone", above + "\n" + line + "\n"},
      {"last line without line end", CrLf({above}) + line},
  };
  for (const Case& c : kCases) {
    std::vector<CatalogEntry> entries = ReadAll(c.bytes);
    ASSERT_EQ(1u, entries.size()) << c.what;
    const CatalogEntry& entry = entries[0];
    EXPECT_EQ("README.TXT  ", entry.name) << c.what;
    EXPECT_EQ(12345, entry.size) << c.what;
    EXPECT_EQ("12-31-88", entry.dateText) << c.what;
    EXPECT_EQ(Padded(description, 43), entry.description) << c.what;
    EXPECT_EQ("a1z", entry.code) << c.what;
    EXPECT_FALSE(entry.offline) << c.what;
    // Columns 3-76 of the line above, never the columns after them.
    EXPECT_EQ(std::vector<std::string>{extended}, entry.extendedLines) << c.what;
  }
}

TEST_F(CatalogTest, MainLineFieldRules) {
  struct Case {
    const char* what;
    std::string line;
    std::string name;
    double size;
    int month, day, year;
  };
  const Case kCases[] = {
      {"only a to z upper-cased", MainLine("\x84z_a-1.b", "1", "01-02-03", ' ', "", ""),
       "\x84Z_A-1.B    ", 1, 1, 2, 2003},
      {"ASCII next to a and z kept", MainLine("`az{@Z[\x7f_.mq", "1", "01-02-03", ' ', "", ""),
       "`AZ{@Z[\x7f_.MQ", 1, 1, 2, 2003},
      {"blanks inside the size", MainLine("A", "1 234", " 1- 2- 3", ' ', "", ""), "A           ",
       1234, 1, 2, 2003},
      {"size that is no number", MainLine("A", "n/a", "xx-yy-zz", ' ', "", ""), "A           ", 0,
       0, 0, 2000},
      {"size in all eight columns", MainLine("A", "12345678", "12-31-99", ' ', "", ""),
       "A           ", 12345678, 12, 31, 1999},
      {"size with exponent", MainLine("A", "1.5E3", "02-29-96", ' ', "", ""), "A           ", 1500,
       2, 29, 1996},
  };
  for (const Case& c : kCases) {
    std::vector<CatalogEntry> entries = ReadAll(CrLf({c.line}));
    ASSERT_EQ(1u, entries.size()) << c.what;
    const CatalogEntry& entry = entries[0];
    EXPECT_EQ(c.name, entry.name) << c.what;
    EXPECT_EQ(c.size, entry.size) << c.what;
    EXPECT_EQ(c.line.substr(23, 8), entry.dateText) << c.what;
    // Digits and blanks only: the date columns read alike both ways.
    for (const CalendarDate& date : {entry.catalogDate, entry.date}) {
      EXPECT_EQ(c.month, date.month) << c.what;
      EXPECT_EQ(c.day, date.day) << c.what;
      EXPECT_EQ(c.year, date.year) << c.what;
    }
  }
  // Read one after another into the same entry, as a run reads them, each
  // line gives what it gives alone, in a catalog of full lines and in one
  // of lines too short for the description.
  for (std::size_t length : {std::size_t{79}, std::size_t{20}}) {
    std::vector<std::string> lines;
    for (const Case& c : kCases) {
      // A description and code of its own in each line.
      std::string line = c.line;
      const std::string mark = std::to_string(lines.size());
      line.replace(33, mark.size(), mark);
      line.replace(line.size() - mark.size(), mark.size(), mark);
      lines.push_back(line.substr(0, length));
    }
    const std::vector<CatalogEntry> together = ReadAll(CrLf(lines));
    ASSERT_EQ(lines.size(), together.size()) << length;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::vector<CatalogEntry> alone = ReadAll(CrLf({lines[lines.size() - 1 - i]}));
      ASSERT_EQ(1u, alone.size()) << i;
      const CatalogEntry& entry = together[i];
      EXPECT_EQ(alone[0].name, entry.name) << length << " " << i;
      EXPECT_EQ(alone[0].size, entry.size) << length << " " << i;
      EXPECT_EQ(alone[0].dateText, entry.dateText) << length << " " << i;
      EXPECT_EQ(alone[0].description, entry.description) << length << " " << i;
      EXPECT_EQ(alone[0].code, entry.code) << length << " " << i;
      EXPECT_EQ(alone[0].catalogDate.month, entry.catalogDate.month) << length << " " << i;
      EXPECT_EQ(alone[0].date.day, entry.date.day) << length << " " << i;
    }
  }
  // Otherwise as numbers for the comparison with the disk, digit by digit
  // for the record.
  std::vector<CatalogEntry> entries = ReadAll(CrLf({MainLine("A", "1", "1 -05-88", ' ', "", "")}));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(1, entries[0].catalogDate.month);
  EXPECT_EQ(10, entries[0].date.month);
}

TEST_F(CatalogTest, ShortLinesNeverYieldLineEndBytes) {
  // A catalog of 40-column lines: the description and an extended line run
  // past the line text, and must stop at its end.
  std::string line = MainLine("abc.txt", "7", "01-02-88", ' ', "Short one", "");
  line.resize(37);
  line += "XYZ";
  ASSERT_EQ(40u, line.size());
  const std::string above = "  " + Padded("more text", 35) + "end";
  ASSERT_EQ(40u, above.size());
  for (const char* end : {"\r\n", "\n"}) {
    std::vector<CatalogEntry> entries = ReadAll(above + end + line + end);
    ASSERT_EQ(1u, entries.size()) << end[0];
    const CatalogEntry& entry = entries[0];
    EXPECT_EQ("ABC.TXT     ", entry.name);
    EXPECT_EQ(line.substr(33), entry.description);
    EXPECT_EQ("XYZ", entry.code);
    EXPECT_EQ(std::vector<std::string>{above.substr(2)}, entry.extendedLines);
  }
  // Lines shorter than column 24 still give full-width name and date, and
  // a continuation line shorter than column 3 an empty extended line.
  std::vector<CatalogEntry> entries = ReadAll(CrLf({"  ", "ab"}));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("AB          ", entries[0].name);
  EXPECT_EQ("        ", entries[0].dateText);
  EXPECT_EQ("", entries[0].description);
  EXPECT_EQ("ab ", entries[0].code);
  EXPECT_EQ(std::vector<std::string>{""}, entries[0].extendedLines);
}

TEST_F(CatalogTest, DescriptionTakesTheDefinitionsWidth) {
  const std::string line = MainLine("A.EXE", "10", "01-02-88", ' ', std::string(43, 'd'), "ABC");
  definition_.descriptionWidth = 20;
  std::vector<CatalogEntry> entries = ReadAll(CrLf({line}));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(std::string(20, 'd'), entries[0].description);
  EXPECT_EQ("ABC", entries[0].code);
}

}  // namespace
}  // namespace talvern
