// What discovery never adds, on the built binary: the patterns of
// TALVERN.IGN and --exclude, in a run, a dry run and --init, and the run's
// own files in a search folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

std::string Added(const std::string& name) {
  return "+ Error " + Padded(name, 12) + ", was located and added.";
}

// The lines of a summary before its closing block.
std::string ChangeLines(const std::string& summary) {
  return summary.substr(0, summary.find("The following summary"));
}

// The count of closing line `line` (4 verified ... 9 placed).
std::string CountLine(const std::string& summary, int line) {
  std::size_t at = summary.find("The following summary");
  for (int i = 1; i < line; ++i) {
    at = summary.find("\r\n", at) + 2;
  }
  return summary.substr(at, 5);
}

// Index files in both folders, old archives in ARCHIVE\ and one of that
// name in FILES\, a temporary file; a catalog that lists FILES\INDEX.TXT.
fs::path Collection(const ScopedTempDir& dir, bool withCatalog = true) {
  const fs::path folder = dir.path() / "run";
  for (const char* name :
       {"FILES/INDEX.TXT", "FILES/DESCRIPT.ION", "FILES/NEW.TXT", "FILES/OLDKEEP.ARC",
        "FILES/JUNK.TMP", "ARCHIVE/00_INDEX.TXT", "ARCHIVE/descript.ion", "ARCHIVE/OLD1.ARC",
        "ARCHIVE/OLD2.ARC", "ARCHIVE/ZIP.ARC"}) {
    MakeFile(folder / name, 10, CalendarDate{1991, 2, 3});
  }
  WriteFile(folder / "TALVERN.IGN",
            "# what every folder holds\r\nINDEX.TXT\r\n  DESCRIPT.ION  \r\n\r\n*_index.txt\r\n"
            "archive/OLD*\r\n");
  if (withCatalog) {
    WriteFile(folder / "TALVERN.DEF",
              DefinitionText({.catalog = "CAT.QEL", .searchList = {"FILES\\", "ARCHIVE\\"}}));
    WriteFile(folder / "CAT.QEL",
              CatalogLine("INDEX.TXT", "10", "02-03-91", ' ', "The index", "TXT") + "\r\n");
  }
  return folder;
}

TEST(ExclusionEndToEnd, PatternsKeepFilesOutWhileTheCatalogsEntriesStay) {
  ScopedTempDir dir;
  const fs::path folder = Collection(dir);
  const std::string added = CrLf({Added("NEW.TXT"), Added("OLDKEEP.ARC"), Added("ZIP.ARC")});

  ShellResult dry = RunTalvern(folder, "-n -x '*.tmp'");
  ASSERT_EQ(0, dry.exitCode) << dry.err;
  ShellResult run = RunTalvern(folder, "--exclude='*.TMP'");
  ASSERT_EQ(0, run.exitCode) << run.err;
  const std::string summary = ReadFile(folder / "TALVERN.SUM");
  EXPECT_EQ(added, ChangeLines(summary));
  // The listed INDEX.TXT is verified like any other entry.
  EXPECT_EQ("    1", CountLine(summary, 4));
  EXPECT_EQ("    4", CountLine(summary, 9));
  std::string printed = ChangeLines(summary);
  for (std::size_t at; (at = printed.find('\r')) != std::string::npos;) {
    printed.erase(at, 1);
  }
  EXPECT_EQ(printed, ChangeLines(dry.out));

  // Without the option the temporary file is added; the list still holds.
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  EXPECT_EQ(CrLf({Added("JUNK.TMP"), Added("NEW.TXT"), Added("OLDKEEP.ARC"), Added("ZIP.ARC")}),
            ChangeLines(ReadFile(folder / "TALVERN.SUM")));

  // --init lists what a run would add.
  ScopedTempDir fresh;
  const fs::path start = Collection(fresh, false);
  ShellResult init = RunTalvern(start, "--init -x '*.TMP'");
  ASSERT_EQ(0, init.exitCode) << init.err;
  const std::string catalog = ReadFile(start / "CATALOG.QEL");
  std::vector<std::string> names;
  for (std::size_t at = 0; at < catalog.size(); at = catalog.find('\n', at) + 1) {
    names.push_back(std::string(TrimSpacesRight(catalog.substr(at, 12))));
  }
  EXPECT_EQ((std::vector<std::string>{"ZIP.ARC", "NEW.TXT", "OLDKEEP.ARC"}), names);
}

// Nothing is replaced, and the pattern is named with where it came from.
TEST(ExclusionEndToEnd, ABadPatternStopsTheRunWithExitStatus2) {
  struct Case {
    std::string list;
    const char* arguments;
    std::string message;
  };
  const Case kCases[] = {
      {"INDEX.TXT\r\nFILSE\\OLD*\r\n", "",
       "Illegal function call in TALVERN.IGN line 2 (FILSE\\ is no search folder of "
       "TALVERN.DEF)"},
      {"\r\n" + std::string(300, '*') + "\r\n", "-n",
       "Overflow in TALVERN.IGN line 2 (the pattern is longer than 255 bytes)"},
      {std::string("A\0B\n", 4), "",
       "Illegal function call in TALVERN.IGN line 1 (the pattern "
       "holds a NUL byte)"},
      {"", "-x INDEX.TXT -x 'NONE/*'",
       "Illegal function call: --exclude=NONE/* (NONE/ is no search folder of TALVERN.DEF)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    ScopedTempDir dir;
    const fs::path folder = Collection(dir);
    WriteFile(folder / "TALVERN.IGN", c.list);
    const FolderContents before = ContentsOf(folder);
    ShellResult run = RunTalvern(folder, c.arguments);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("talvern: " + c.message + "; nothing was replaced\n", run.err);
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
  }
}

// With the folder itself searched, the definition, the list, the catalog,
// the database, its backup and the summary are never added, nor a link to
// one of them; a catalog entry naming one is verified.
TEST(ExclusionEndToEnd, ASearchFolderDotAddsNoneOfTheRunsOwnFiles) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "run";
  WriteFile(folder / "TALVERN.DEF", DefinitionText({.searchList = {".\\"}}));
  const std::uintmax_t size = fs::file_size(folder / "TALVERN.DEF");
  ASSERT_TRUE(SetLocalModificationTime(folder / "TALVERN.DEF", 1990, 1, 1));
  WriteFile(folder / "CAT.QEL", CatalogLine("TALVERN.DEF", std::to_string(size), "01-01-90", ' ',
                                            "The definition", "DEF") +
                                    "\r\n");
  WriteFile(folder / "TALVERN.IGN", "# nothing\r\n");
  MakeFile(folder / "A.TXT", 1);
  fs::create_symlink("CAT.QEL", folder / "CATLINK.TXT");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    if (run == 3) {
      // The summary of the run before, under a second name.
      fs::create_hard_link(folder / "TALVERN.SUM", folder / "SUMLINK.TXT");
    }
    ShellResult result = RunTalvern(folder);
    ASSERT_EQ(0, result.exitCode) << result.err;
    const std::string summary = ReadFile(folder / "TALVERN.SUM");
    EXPECT_EQ(Added("A.TXT") + "\r\n", ChangeLines(summary));
    EXPECT_EQ("    1", CountLine(summary, 4));
    EXPECT_EQ("    2", CountLine(summary, 9));
  }
  EXPECT_TRUE(fs::exists(folder / "OUT.DBF.bak"));
}

}  // namespace
}  // namespace talvern
