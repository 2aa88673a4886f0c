// The round trip catalog -> run -> database -> catalog on the built binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

const char kClosingStart[] = "The following summary indicates the potential changes made to ";

// The summary's lines before its closing block.
std::vector<std::string> ChangeLines(const std::string& summary) {
  std::vector<std::string> lines;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kClosingStart, 0) == 0) {
      break;
    }
    lines.push_back(line.substr(0, line.size() - 1));  // without the CR
  }
  return lines;
}

// Two databases match when all but the header's update date (bytes 1-3)
// is the same.
void ExpectSameDatabase(const std::string& first, const std::string& second) {
  ASSERT_GT(first.size(), 32u);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first[0], second[0]);
  EXPECT_EQ(first.substr(4), second.substr(4));
}

// Writes the database back as NEW.QEL, makes it the catalog and runs again.
// Returns the first run's database; the second's is in TALVERN.DBF.
std::string RoundTrip(const fs::path& folder, const std::string& catalogName, ShellResult* write) {
  ShellResult first = RunTalvern(folder);
  EXPECT_EQ(0, first.exitCode) << first.err;
  std::string database = ReadFile(folder / "TALVERN.DBF");
  std::string summary = ReadFile(folder / "TALVERN.SUM");
  std::vector<std::string> before = Listing(folder);

  *write = RunTalvern(folder, "--write-catalog NEW.QEL");
  EXPECT_EQ(0, write->exitCode) << write->err;
  EXPECT_EQ("", write->err);
  // Only the new catalog is written: no screen, no summary, no database.
  before.push_back("NEW.QEL");
  std::sort(before.begin(), before.end());
  EXPECT_EQ(before, Listing(folder));
  EXPECT_EQ(summary, ReadFile(folder / "TALVERN.SUM"));
  EXPECT_EQ(database, ReadFile(folder / "TALVERN.DBF"));

  fs::rename(folder / "NEW.QEL", folder / catalogName);
  ShellResult second = RunTalvern(folder);
  EXPECT_EQ(0, second.exitCode) << second.err;
  return database;
}

TEST(WriteCatalogEndToEnd, TheExampleComesBackAsTheSameDatabase) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ShellResult write;
  std::string first = RoundTrip(folder, "CATALOG.QEL", &write);
  EXPECT_EQ("Wrote 15 entries and 7 continuation lines to NEW.QEL; skipped 0 deleted records\n",
            write.out);
  ExpectSameDatabase(first, ReadFile(folder / "TALVERN.DBF"));
  // Two digits stand for 1980-2079, so the entries dated after 1999 come
  // back as they were and the second run changes nothing.
  EXPECT_EQ(std::vector<std::string>{}, ChangeLines(ReadFile(folder / "TALVERN.SUM")));
}

// A catalog of `count` entries with every count of continuation lines from
// 0 to 5, blank ones between, some of all 74 columns, offline entries
// (some of negative size), code page 437 letters and sizes up to
// 99,999,999, in lines of at least 79 columns; with files on disk that the run verifies, adjusts
// and adds, and entries it removes. All dates lie in 1980-1999 for files on
// disk and in 1900-1999 for offline entries.
class GeneratedCatalog {
 public:
  GeneratedCatalog(const fs::path& folder, int width, int extendedLines, unsigned seed)
      : folder_(folder), width_(width), random_(seed) {
    fs::create_directories(folder / "files");
    fs::create_directories(folder / "archive");
    const fs::path definition = folder / "TALVERN.DEF";
    WriteFile(definition, ReadFile(fs::path(TALVERN_SOURCE_DIR) / "examples" / "TALVERN.DEF"));
    Replace(definition, "43  description width", std::to_string(width) + "  description width");
    Replace(definition, "Found on disk, not yet described>", "New>");
    Replace(definition, "5  extended lines", std::to_string(extendedLines) + "  extended lines");
  }

  void Write(int count) {
    const int lineLength = std::max(79, 36 + width_);
    std::string catalog;
    for (int i = 0; i < count; ++i) {
      // Continuation lines stand above their main line, the farthest first;
      // some hold all 74 columns.
      int continuation = i % 6;
      for (int slot = continuation; slot >= 1; --slot) {
        int length = slot == 1 && i % 4 == 1 ? 74 : 1 + Pick(74);
        std::string text = Pick(4) == 0 ? "" : Text(length);
        catalog += Padded("  " + text, static_cast<size_t>(lineLength)) + "\r\n";
      }
      catalog += MainLine(i) + "\r\n";
    }
    // Lines below the last main line belong to no entry.
    catalog += Padded("  | left over", static_cast<size_t>(lineLength)) + "\r\n";
    for (int i = 0; i < 4; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "NEW%02d.DAT", i);
      MakeFile(i % 2 == 0 ? "files" : "archive", name, Size(), DiskDay());
    }
    WriteFile(folder_ / "CATALOG.QEL", catalog);
  }

 private:
  struct Day {
    int year, month, day;
  };

  int Pick(int below) { return static_cast<int>(random_() % static_cast<unsigned>(below)); }

  // Letters, digits, punctuation and code page 437 letters.
  std::string Text(int length) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,;:-()/*!?'\"|"
        "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93"
        "\x94\x95\x96\x97\x98\x99\x9A\xA0\xA1\xA2\xA3\xA4\xA5\xE1";
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += alphabet[static_cast<size_t>(Pick(static_cast<int>(alphabet.size())))];
    }
    return text;
  }

  long Size() {
    switch (Pick(4)) {
      case 0:
        return Pick(1000);
      case 1:
        return 99999999 - Pick(10);
      default:
        return static_cast<long>(random_() % 99999999);
    }
  }

  Day DiskDay() { return {1980 + Pick(20), 1 + Pick(12), 1 + Pick(28)}; }

  std::string DateColumns(const Day& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", day.month, day.day, day.year % 100);
    return text;
  }

  void MakeFile(const std::string& folder, const std::string& name, long size, const Day& day) {
    fs::path path = folder_ / folder / name;
    WriteFile(path, "");
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
    ASSERT_TRUE(SetLocalModificationTime(path, day.year, day.month, day.day));
  }

  std::string MainLine(int i) {
    char name[16];
    std::snprintf(name, sizeof name, i % 3 == 0 ? "g%03d.txt" : "G%03d.ARC", i);
    long size = Size();
    Day day = DiskDay();
    std::string date = DateColumns(day);
    bool offline = false;
    switch (i % 5) {
      case 0:  // offline: a date from 1900 on, or none; maybe a negative size
        offline = true;
        if (Pick(3) == 0) {
          size = -1 - Pick(9999999);
        }
        day = {1900 + Pick(100), 1 + Pick(12), 1 + Pick(28)};
        date = Pick(4) == 0 ? "        " : DateColumns(day);
        break;
      case 1:  // on disk with another size and date: adjusted
        MakeFile("archive", name, size == 0 ? 1 : size - 1, DiskDay());
        break;
      case 2:  // on no disk: removed
        break;
      default:  // on disk as listed: verified
        MakeFile("files", name, size, day);
        break;
    }
    std::string code;
    for (int k = 0; k < 3; ++k) {
      code += static_cast<char>('A' + Pick(26));
    }
    // Lines of at least 79 columns, the code in the last three.
    return CatalogLine(name, std::to_string(size), date, offline ? '*' : ' ',
                       Text(Pick(width_ + 1)), code, static_cast<size_t>(std::max(43, width_)));
  }

  fs::path folder_;
  int width_;
  std::mt19937 random_;
};

TEST(WriteCatalogEndToEnd, GeneratedCatalogsComeBackAsTheSameDatabase) {
  struct Case {
    int width;
    int extendedLines;
    unsigned seed;
  } cases[] = {{43, 5, 1}, {43, 2, 2}, {30, 3, 3}, {50, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", " + std::to_string(c.extendedLines) +
                 " extended lines");
    ScopedTempDir dir;
    fs::path folder = dir.path() / "run";
    GeneratedCatalog catalog(folder, c.width, c.extendedLines, c.seed);
    catalog.Write(60);
    ShellResult first = RunTalvern(folder);
    ASSERT_EQ(0, first.exitCode) << first.err;
    // The first run met every kind of change: the words after the name.
    std::set<std::string> changes;
    for (const std::string& line : ChangeLines(ReadFile(folder / "TALVERN.SUM"))) {
      changes.insert(line.substr(20, 10));
    }
    EXPECT_EQ((std::set<std::string>{" not found", " size was ", " date was ", ", was loca"}),
              changes);

    ShellResult write;
    std::string database = RoundTrip(folder, "CATALOG.QEL", &write);
    EXPECT_EQ(0u, write.out.find("Wrote 52 entries and ")) << write.out;
    ExpectSameDatabase(database, ReadFile(folder / "TALVERN.DBF"));
    EXPECT_EQ(std::vector<std::string>{}, ChangeLines(ReadFile(folder / "TALVERN.SUM")));
    // A fixed point: the catalog written back comes back the same.
    ASSERT_EQ(0, RunTalvern(folder, "--write-catalog AGAIN.QEL").exitCode);
    EXPECT_EQ(ReadFile(folder / "CATALOG.QEL"), ReadFile(folder / "AGAIN.QEL"));
  }
}

TEST(WriteCatalogEndToEnd, AnEmptyDatabaseComesBackEmpty) {
  ScopedTempDir dir;
  fs::path folder = dir.path() / "run";
  WriteFile(folder / "TALVERN.DEF",
            ReadFile(fs::path(TALVERN_SOURCE_DIR) / "examples" / "TALVERN.DEF"));
  // Its one entry is on no disk, so the run removes it.
  WriteFile(folder / "CATALOG.QEL",
            CrLf({CatalogLine("GONE.TXT", "100", "01-01-90", ' ', "Gone", "DOC")}));
  ShellResult write;
  std::string first = RoundTrip(folder, "CATALOG.QEL", &write);
  EXPECT_EQ("Wrote 0 entries and 1 continuation line to NEW.QEL; skipped 0 deleted records\n",
            write.out);
  EXPECT_EQ(CrLf({std::string(79, ' ')}), ReadFile(folder / "CATALOG.QEL"));
  ExpectSameDatabase(first, ReadFile(folder / "TALVERN.DBF"));
  EXPECT_EQ(std::vector<std::string>{}, ChangeLines(ReadFile(folder / "TALVERN.SUM")));
}

fs::path FixtureFolder() {
  return fs::path(TALVERN_SOURCE_DIR) / "tests" / "fixtures" / "other_writer";
}

// A folder with the example's TALVERN.DEF and copies of fixture files:
// each pair the file in the fixture folder and the name it gets.
fs::path FolderWithFixtures(const ScopedTempDir& dir,
                            const std::vector<std::pair<std::string, std::string>>& files) {
  fs::path folder = dir.path() / "run";
  WriteFile(folder / "TALVERN.DEF",
            ReadFile(fs::path(TALVERN_SOURCE_DIR) / "examples" / "TALVERN.DEF"));
  for (const auto& [from, to] : files) {
    fs::copy_file(FixtureFolder() / from, folder / to);
  }
  return folder;
}

// The catalog the other writers' fixture databases come to: C.ARC with
// `middleOfC` between its first and last continuation lines, B.COM under
// `bName` with the size `bSize`, offline and undated, then A.TXT.
std::string FixtureCatalog(const std::vector<std::string>& middleOfC, const std::string& bName,
                           const std::string& bSize) {
  std::vector<std::string> lines{ContinuationLine(std::string(74, 'x'))};
  lines.insert(lines.end(), middleOfC.begin(), middleOfC.end());
  for (const std::string& line :
       {ContinuationLine("one"),
        CatalogLine("C.ARC", "0", "12-01-88", ' ', "Se\xA4or \x85 la carte", "AR"),
        ContinuationLine("second slot"), std::string(79, ' '),
        CatalogLine(bName, bSize, "", '*', "Offline, no date", "CMP"),
        ContinuationLine("Gr\x94\xE1"
                         "e"),
        CatalogLine("A.TXT", "16384", "03-10-91", ' ', "Caf\x82 f\x81r alle", "DOC")}) {
    lines.push_back(line);
  }
  return CrLf(lines);
}

TEST(WriteCatalogEndToEnd, ReadsADatabaseOfAnotherWriter) {
  ScopedTempDir dir;
  // Code page 1252, fields wider and in another order, an extra field, one
  // deleted record.
  fs::path folder = FolderWithFixtures(dir, {{"cp1252.dbf", "TALVERN.DBF"}});
  ShellResult write = RunTalvern(folder, "--write-catalog NEW.QEL");
  ASSERT_EQ(0, write.exitCode) << write.err;
  EXPECT_EQ("Wrote 3 entries and 8 continuation lines to NEW.QEL; skipped 1 deleted record\n",
            write.out);
  EXPECT_EQ(
      FixtureCatalog({ContinuationLine("four"), ContinuationLine("three"), ContinuationLine("two")},
                     "b.com", "99999999"),
      ReadFile(folder / "NEW.QEL"));

  // The same with a euro sign in record 4, which code page 437 lacks.
  WriteFile(folder / "TALVERN.DBF", ReadFile(FixtureFolder() / "cp1252_refused.dbf"));
  fs::remove(folder / "NEW.QEL");
  write = RunTalvern(folder, "--write-catalog NEW.QEL");
  EXPECT_EQ(2, write.exitCode);
  EXPECT_EQ("", write.out);
  EXPECT_EQ(
      "talvern: TALVERN.DBF record 4, field DESCRIPT: the character \xE2\x82\xAC (U+20AC) has no "
      "code page 437 form\n",
      write.err);
  EXPECT_EQ((std::vector<std::string>{"TALVERN.DBF", "TALVERN.DEF"}), Listing(folder));
}

// GDAL names the file TALVERN.dbf, puts its code page in TALVERN.cpg, and
// writes no logical field: OFFLINE is N(1) or C(1), an empty date 00000000
// or (in a number field) ********.
TEST(WriteCatalogEndToEnd, ReadsWhatGdalWrites) {
  const std::string blank(79, ' ');
  const std::string expected = FixtureCatalog({blank, blank, blank}, "B.COM", "-5");
  for (const char* fixture : {"gdal_cp1252", "gdal_utf8"}) {
    SCOPED_TRACE(fixture);
    ScopedTempDir dir;
    fs::path folder =
        FolderWithFixtures(dir, {{std::string(fixture) + "/TALVERN.dbf", "TALVERN.dbf"},
                                 {std::string(fixture) + "/TALVERN.cpg", "TALVERN.cpg"}});
    ShellResult write = RunTalvern(folder, "--write-catalog NEW.QEL");
    ASSERT_EQ(0, write.exitCode) << write.err;
    EXPECT_EQ("Wrote 3 entries and 8 continuation lines to NEW.QEL; skipped 0 deleted records\n",
              write.out);
    EXPECT_EQ(expected, ReadFile(folder / "NEW.QEL"));
  }
}

// The README's route: the run's database through ogr2ogr's CSV file and
// back gives the catalog the database itself gives.
TEST(WriteCatalogEndToEnd, GdalsCopyOfTheExampleGivesTheSameCatalog) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  ASSERT_EQ(0, RunTalvern(folder, "--write-catalog OWN.QEL").exitCode);
  fs::remove(folder / "TALVERN.DBF");
  for (const char* name : {"TALVERN.dbf", "TALVERN.cpg"}) {
    fs::copy_file(FixtureFolder() / "gdal_example" / name, folder / name);
  }
  ShellResult write = RunTalvern(folder, "--write-catalog NEW.QEL");
  ASSERT_EQ(0, write.exitCode) << write.err;
  EXPECT_EQ(ReadFile(folder / "OWN.QEL"), ReadFile(folder / "NEW.QEL"));
}

TEST(WriteCatalogEndToEnd, RefusesADamagedDatabaseWritingNothing) {
  struct Case {
    std::string fixture;
    std::string message;
  } cases[] = {
      {"damaged/count_0.dbf", "TALVERN.dbf: the header counts 0 records but the file holds 3"},
      {"damaged/count_2.dbf", "TALVERN.dbf: the header counts 2 records but the file holds 3"},
      {"damaged/count_4.dbf", "TALVERN.dbf: the header counts 4 records but the file holds 3"},
      {"damaged/count_4_no_end_mark.dbf",
       "TALVERN.dbf: the header counts 4 records but the file holds 3"},
      {"damaged/count_1000000.dbf",
       "TALVERN.dbf: the header counts 1000000 records but the file holds 3"},
      {"damaged/count_4294967295.dbf",
       "TALVERN.dbf: the header counts 4294967295 records but the file holds 3"},
      {"damaged/flag_1a.dbf",
       "TALVERN.dbf record 2: the deletion flag is 0x1A, neither a space nor \"*\""},
      // Code page 1255 holds the last letter back; it is refused, not lost.
      {"gdal_cp1255/TALVERN.dbf",
       "TALVERN.dbf record 1, field NAME: the character \xD7\x90 (U+05D0) has no code page 437 "
       "form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScopedTempDir dir;
    std::string cpg = c.fixture.rfind("gdal_cp1255", 0) == 0 ? "gdal_cp1255/TALVERN.cpg"
                                                             : "gdal_cp1252/TALVERN.cpg";
    fs::path folder = FolderWithFixtures(dir, {{c.fixture, "TALVERN.dbf"}, {cpg, "TALVERN.cpg"}});
    std::vector<std::string> before = Listing(folder);
    ShellResult write = RunTalvern(folder, "--write-catalog NEW.QEL");
    EXPECT_EQ(2, write.exitCode);
    EXPECT_EQ("", write.out);
    EXPECT_EQ("talvern: " + c.message + "\n", write.err);
    EXPECT_EQ(before, Listing(folder));
  }
}

TEST(WriteCatalogEndToEnd, AnOutputFaultLeavesNoFileBehind) {
  struct Case {
    const char* what;
    std::string command;
    std::string message;
  } cases[] = {
      {"a folder of that name",
       "mkdir NEW.QEL && " + Quoted(TALVERN_BINARY) + " --write-catalog NEW.QEL",
       "talvern: Cannot write NEW.QEL: Is a directory\n"},
      // A file size limit of 512 bytes, its signal ignored: writes fail as
      // on a full disk.
      {"a full disk",
       "trap '' XFSZ; ulimit -f 1; " + Quoted(TALVERN_BINARY) + " --write-catalog NEW.QEL",
       "talvern: Disk full writing NEW.QEL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    ASSERT_EQ(0, RunTalvern(folder).exitCode);
    std::vector<std::string> before = Listing(folder);
    ShellResult write = RunIn(folder, c.command);
    EXPECT_EQ(1, write.exitCode);
    EXPECT_EQ(c.message, write.err);
    std::vector<std::string> after = Listing(folder);
    std::erase(after, "NEW.QEL");
    EXPECT_EQ(before, after);
  }
}

// A folder that may be written but not read: a file could be renamed into
// it, but the folder could not be opened to flush the rename, so it is
// refused before anything is written. Root may open any folder, so as root
// the binary runs as nobody, who owns it.
TEST(WriteCatalogEndToEnd, AFolderThatCannotBeFlushedIsRefusedBeforeAnythingIsWritten) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  fs::path out = folder / "out";
  WriteFile(out / "NEW.QEL", "earlier");
  std::optional<std::string> user = AsUnprivilegedOwner(dir.path(), out);
  if (!user) {
    GTEST_SKIP() << "setpriv is missing";
  }
  fs::permissions(out, fs::perms::owner_write | fs::perms::owner_exec);
  ShellResult write =
      RunIn(folder, *user + Quoted(TALVERN_BINARY) + " --write-catalog out/NEW.QEL");
  fs::permissions(out, fs::perms::owner_all);
  EXPECT_EQ(1, write.exitCode);
  EXPECT_EQ("", write.out);
  EXPECT_EQ("talvern: Cannot open the folder of out/NEW.QEL to flush it: Permission denied\n",
            write.err);
  EXPECT_EQ("earlier", ReadFile(out / "NEW.QEL"));
  EXPECT_EQ(std::vector<std::string>{"NEW.QEL"}, Listing(out));
}

// The folder's flush fails after the rename (EIO, from a shim): NEW.QEL is
// the new catalog all the same, which a warning and exit 0 say.
TEST(WriteCatalogEndToEnd, AFolderFlushThatFailsAfterTheRenameIsAWarning) {
  ScopedTempDir dir;
  fs::path folder = PrepareExample(dir);
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  ASSERT_EQ(0, RunTalvern(folder, "--write-catalog WANTED.QEL").exitCode);
  WriteFile(folder / "NEW.QEL", "earlier");
  ShellResult write = RunIn(
      folder, WithFaults("folder-fsync") + Quoted(TALVERN_BINARY) + " --write-catalog NEW.QEL");
  EXPECT_EQ(0, write.exitCode);
  EXPECT_EQ(0u, write.out.find("Wrote 15 entries")) << write.out;
  EXPECT_EQ(
      "talvern: warning: NEW.QEL was replaced, but its folder could not be flushed to disk "
      "(Input/output error): a crash may yet undo the replacement\n",
      write.err);
  EXPECT_EQ(ReadFile(folder / "WANTED.QEL"), ReadFile(folder / "NEW.QEL"));
}

}  // namespace
}  // namespace talvern
