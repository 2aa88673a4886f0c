// talvern --init on the built binary: a collection's first TALVERN.DEF and
// catalog made from the disk, read by the next run without a change, and
// every case it refuses, with nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// The summary of a run that changed nothing: the closing block alone.
std::string UnchangedSummary(int entries) {
  std::string padded = std::to_string(entries);
  padded.insert(0, 5 - padded.size(), ' ');
  return CrLf({"The following summary indicates the potential changes made to ",
               "CATALOG.QEL if a new one is created from your dBASE III",
               "compatable program:", padded + " pre-existing file(s) verified, and/or adjusted.",
               "    0 pre-verified file(s) assumed to be offline.",
               "    0 file(s) added to the data base.", "    0 file(s) removed from the data base.",
               "-----", padded + " Total files placed into TALVERN.DBF"});
}

// A few hundred files in three folders, dated over the catalog's years,
// with what discovery leaves out beside them: a hidden folder, a name
// longer than 8.3, a name the second folder holds too.
std::set<std::string> MakeCollection(const fs::path& folder) {
  std::set<std::string> names;
  const char* kFolders[] = {"archive", "DISKS", "files"};
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < 100; ++i) {
      const std::string name = std::string(1, static_cast<char>('A' + f)) + std::to_string(i) +
                               (i % 3 == 0   ? ".ARC"
                                : i % 3 == 1 ? ".com"
                                             : ".LBR");
      MakeFile(folder / kFolders[f] / name, static_cast<std::uintmax_t>(i * 97 + f),
               CalendarDate{1980 + (i * 7) % 100, 1 + i % 12, 1 + i % 28});
      std::string upper = name;
      for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      names.insert(upper);
    }
  }
  // In archive too, but DISKS comes first in byte order: listed from there.
  MakeFile(folder / "DISKS" / "A4.COM", 1);
  MakeFile(folder / "files" / "LONGER-NAME.TXT", 1);
  MakeFile(folder / ".hidden" / "SECRET.TXT", 1);
  MakeFile(folder / "files" / "M\u00DCLLER.TXT", 3, CalendarDate{1999, 9, 9});
  names.insert("M\u00DCLLER.TXT");  // as dbfread gives it from code page 437
  return names;
}

TEST(InitEndToEnd, TheNextRunFindsEveryEntryAsItStands) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "collection";
  const std::set<std::string> names = MakeCollection(folder);

  ShellResult init = RunTalvern(folder, "--init");
  ASSERT_EQ(0, init.exitCode) << init.err;
  EXPECT_EQ("Wrote TALVERN.DEF and CATALOG.QEL: 301 files from DISKS\\, archive\\ and files\\\n",
            init.out);
  EXPECT_EQ("", init.err);
  const std::string definition = ReadFile(folder / "TALVERN.DEF");
  EXPECT_NE(std::string::npos,
            definition.find("\r\n3  directories to search, one per line, in this order\r\n"
                            "DISKS\\\r\narchive\\\r\nfiles\\\r\n"));
  EXPECT_EQ(0u, definition.find("CATALOG.QEL  the catalog to convert"));
  // Every line of the catalog as the write-back writes it, in the order
  // discovery meets the files.
  const std::string catalog = ReadFile(folder / "CATALOG.QEL");
  EXPECT_EQ(301u * 81, catalog.size());
  EXPECT_EQ("A4.COM               1 ", catalog.substr(0, 23));
  EXPECT_EQ(CatalogLine("B0.ARC", "1", "01-01-80", ' ', "No description yet>", "NEW") + "\r\n",
            catalog.substr(81, 81));

  ShellResult run = RunTalvern(folder);
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(UnchangedSummary(301), ReadFile(folder / "TALVERN.SUM"));
  if (HaveTool("/usr/bin/python3 -c 'import dbfread'")) {
    ShellResult read = RunIn(folder,
                             "/usr/bin/python3 -c \"import dbfread\n"
                             "for r in dbfread.DBF('TALVERN.DBF'): print(r['NAME'], r['CODE'])\"");
    ASSERT_EQ(0, read.exitCode) << read.err;
    std::set<std::string> read_names;
    std::string lines = read.out;
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      const std::string line = lines.substr(at, end - at);
      EXPECT_EQ(" NEW", line.substr(line.size() - 4));
      read_names.insert(line.substr(0, line.size() - 4));
      at = end + 1;
    }
    EXPECT_EQ(names, read_names);
  }
  // A second start is refused: the collection is there.
  ShellResult again = RunTalvern(folder, "--init");
  EXPECT_EQ(2, again.exitCode);
}

// Each case leaves the folder exactly as it was, with exit status 2 and the
// reason named.
TEST(InitEndToEnd, RefusesWhatItCannotStartAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string arguments;
    std::string complaint;
  };
  const Case kCases[] = {
      {"a definition there", [](const fs::path& f) { WriteFile(f / "talvern.def", "x"); }, "",
       "Will not replace talvern.def, which is there already: --init starts a collection"},
      {"a catalog there", [](const fs::path& f) { WriteFile(f / "CATALOG.QEL", ""); }, "",
       "Will not replace CATALOG.QEL, which is there already: --init starts a collection"},
      {"a link leading nowhere",
       [](const fs::path& f) { fs::create_symlink("gone", f / "CATALOG.QEL"); }, "",
       "Will not replace CATALOG.QEL, which is there already: --init starts a collection"},
      {"a missing folder", nullptr, "FILES FILSE", "FILSE does not exist"},
      {"a file for a folder", nullptr, "FILES/A.TXT", "FILES/A.TXT is not a folder"},
      {"a folder above", [](const fs::path& f) { fs::create_directory(f / ".." / "other"); },
       "../other", "../other is not below "},
      {"no file at all", [](const fs::path& f) { fs::remove(f / "FILES" / "A.TXT"); }, "",
       "no file to list was found in FILES\\"},
      {"every file excluded", nullptr, "-x '*.TXT'", "no file to list was found in FILES\\"},
      {"a bad pattern", nullptr, "-x 'NONE/*'",
       "Illegal function call: --exclude=NONE/* (NONE/ is no search folder of TALVERN.DEF)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = dir.path() / "collection";
    MakeFile(folder / "FILES" / "A.TXT", 5);
    if (c.change) {
      c.change(folder);
    }
    const FolderContents before = FactsOf(dir.path());
    ShellResult init = RunTalvern(folder, "--init " + c.arguments);
    EXPECT_EQ(2, init.exitCode);
    EXPECT_EQ("", init.out);
    EXPECT_EQ(0u, init.err.find("talvern: " + c.complaint)) << init.err;
    EXPECT_EQ("; nothing was written\n", init.err.substr(init.err.size() - 22));
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, FactsOf(dir.path())));
  }
}

// A file dated before 1980 or after 2079, or too large for the size's
// columns, is named; the next run then adjusts those it can see are not
// as the catalog says. -C and the FOLDERs given are taken as a run takes
// them.
TEST(InitEndToEnd, WarnsOfWhatACatalogCannotHold) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "collection";
  MakeFile(folder / "OLD" / "EARLY.TXT", 10, CalendarDate{1975, 6, 1});
  MakeFile(folder / "OLD" / "LATER.TXT", 20, CalendarDate{2085, 6, 1});
  MakeFile(folder / "OLD" / "HUGE.ISO", 100'000'000, CalendarDate{1999, 1, 2});
  MakeFile(folder / "OLD" / "FINE.TXT", 30, CalendarDate{2079, 12, 31});
  MakeFile(folder / "NOT" / "SEEN.TXT", 40);
  ShellResult init = RunIn(dir.path(), Quoted(TALVERN_BINARY) + " -C collection --init OLD");
  ASSERT_EQ(0, init.exitCode) << init.err;
  EXPECT_EQ(
      "talvern: warning: OLD\\EARLY.TXT is dated before 1980, which a catalog cannot "
      "hold: it is listed as 01-01-80\n"
      "talvern: warning: OLD\\HUGE.ISO is 100000000 bytes, more than a catalog's size "
      "columns hold: its size is left blank, and each run will adjust it\n"
      "talvern: warning: OLD\\LATER.TXT is dated after 2079, which a catalog cannot "
      "hold: its year is listed by its last two digits, and each run will adjust it\n",
      init.err);
  EXPECT_NE(std::string::npos, ReadFile(folder / "TALVERN.DEF").find("\r\n1  directories"));

  ShellResult run = RunTalvern(folder);
  ASSERT_EQ(0, run.exitCode) << run.err;
  const std::string summary = ReadFile(folder / "TALVERN.SUM");
  EXPECT_EQ(CrLf({"+ Error LATER.TXT    date was 06-01-85 but adjusted to 06/01/85",
                  "+ Error HUGE.ISO     size was        0 but adjusted to %100000000"}),
            summary.substr(0, summary.find("The following")));
}

}  // namespace
}  // namespace talvern
