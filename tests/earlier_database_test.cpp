// The earlier database kept as NAME.bak by the built binary: after each run,
// after an edit, and where that name cannot be made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Sets the modification time of `files` (in `folder`) an hour back, as
// they stand after a run the user has since edited the database of.
void MakeOlder(const fs::path& folder, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    ShellResult touched = RunIn(folder, "touch -d '1 hour ago' " + Quoted(file));
    ASSERT_EQ(0, touched.exitCode) << touched.err;
  }
}

TEST(EarlierDatabase, EachRunKeepsTheDatabaseBeforeItAsBak) {
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  ShellResult first = RunTalvern(folder);
  ASSERT_EQ(0, first.exitCode) << first.err;
  EXPECT_FALSE(fs::exists(folder / "TALVERN.DBF.bak"));
  const std::string firstDatabase = ReadFile(folder / "TALVERN.DBF");

  // A catalog changed since, so the second run's database differs.
  Replace(folder / "CATALOG.QEL", "Crunch/Uncrunch", "Crunch/UNCRUNCH");
  ShellResult second = RunTalvern(folder);
  ASSERT_EQ(0, second.exitCode) << second.err;
  EXPECT_EQ("", second.err);
  EXPECT_EQ(firstDatabase, ReadFile(folder / "TALVERN.DBF.bak"));
  const std::string secondDatabase = ReadFile(folder / "TALVERN.DBF");
  ASSERT_NE(firstDatabase, secondDatabase);

  // One generation: the older backup gives way.
  ShellResult third = RunTalvern(folder);
  ASSERT_EQ(0, third.exitCode) << third.err;
  EXPECT_EQ("", third.err);
  EXPECT_EQ(secondDatabase, ReadFile(folder / "TALVERN.DBF.bak"));
  const std::vector<std::string> names{"CATALOG.QEL", "TALVERN.DBF", "TALVERN.DBF.bak",
                                       "TALVERN.DEF", "TALVERN.SUM", "archive",
                                       "files",       "setup.sh"};
  EXPECT_EQ(names, Listing(folder));
}

// The database edited with a DBF library after the run that wrote it: a
// run, and a dry run alike, then stops before anything is written, saying
// both ways on, and every file stays as it was; forced, it goes on and
// keeps the edit in TALVERN.DBF.bak byte for byte, saying so, and a forced
// dry run prints the summary that forced run writes. The README's cycle,
// the edit written back over the catalog before the run (or to a new
// catalog moved into place), takes the edit into the new database and says
// nothing. The messages name the database by its name on the disk,
// whatever case TALVERN.DEF gives.
TEST(EarlierDatabase, AnEditStopsTheRunUnlessWrittenBackOrForced) {
  if (!HaveTool("/usr/bin/python3 -c 'import dbf'")) {
    GTEST_SKIP() << "/usr/bin/python3 with the dbf module (python3-dbf) is not installed";
  }
  const std::string kEdit =
      "/usr/bin/python3 -c \"\nimport dbf\nwith dbf.Table('TALVERN.DBF') as table:\n"
      "    for record in table:\n        if record.name.strip() == 'UU.LBR':\n"
      "            with record:\n                record.descript = 'UU encoder and decoder'\"";
  const std::string kEdited = "UU encoder and decoder";
  const std::string kStop =
      "talvern: TALVERN.DBF was changed after the run that wrote it: write the catalog back "
      "first (talvern --write-catalog CATALOG.QEL), or run talvern --force to replace it (it "
      "is kept as TALVERN.DBF.bak); nothing was replaced\n";
  const std::string kKept =
      "talvern: TALVERN.DBF was changed after the run that wrote it; the earlier file is kept "
      "as TALVERN.DBF.bak, which the next run replaces\n";
  const std::string kWouldBeKept =
      "talvern: TALVERN.DBF was changed after the run that wrote it; the earlier file would be "
      "kept as TALVERN.DBF.bak, which the next run replaces\n";
  enum class After { kNothingChanged, kEditInBackup, kEditInBoth };
  struct Case {
    const char* what;
    const char* database;   // as TALVERN.DEF names it
    const char* beforeRun;  // shell commands between the edit and the run
    const char* arguments;
    int exitCode;
    std::string err;
    After after;
  };
  const Case kCases[] = {
      {"a run after the edit", "TALVERN.DBF", "true", "", 1, kStop, After::kNothingChanged},
      {"a dry run after the edit", "TALVERN.DBF", "true", "-n", 1, kStop, After::kNothingChanged},
      {"a run after the edit, named in lower case", "talvern.dbf", "true", "", 1, kStop,
       After::kNothingChanged},
      {"a forced run", "TALVERN.DBF", "true", "--force", 0, kKept, After::kEditInBackup},
      {"a forced run, named without .DBF", "talvern", "true", "-f", 0, kKept, After::kEditInBackup},
      {"a forced dry run", "talvern.dbf", "true", "-n --force", 0, kWouldBeKept,
       After::kNothingChanged},
      {"the write-back cycle", "TALVERN.DBF",
       "talvern --write-catalog NEW.QEL >/dev/null && mv NEW.QEL CATALOG.QEL", "", 0, "",
       After::kEditInBoth},
      {"the write-back cycle over the catalog", "TALVERN.DBF",
       "talvern --write-catalog CATALOG.QEL >/dev/null", "", 0, "", After::kEditInBoth},
      // Without the summary it is not known when the run was: nothing is
      // said of an edit, and the earlier file is kept all the same.
      {"the summary removed", "TALVERN.DBF", "rm TALVERN.SUM", "", 0, "", After::kEditInBackup},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = PrepareExample(dir);
    Replace(folder / "TALVERN.DEF", "TALVERN.DBF  the", std::string(c.database) + "  the");
    ASSERT_EQ(0, RunTalvern(folder).exitCode);
    MakeOlder(folder, {"TALVERN.SUM", "CATALOG.QEL"});
    ShellResult edit = RunIn(folder, kEdit);
    ASSERT_EQ(0, edit.exitCode) << edit.err;
    const std::string edited = ReadFile(folder / "TALVERN.DBF");
    ASSERT_NE(std::string::npos, edited.find(kEdited));

    const std::string binary = Quoted(fs::path(TALVERN_BINARY).parent_path().string());
    ShellResult prepared = RunIn(folder, "PATH=" + binary + ":$PATH && " + c.beforeRun);
    ASSERT_EQ(0, prepared.exitCode) << prepared.err;
    const FolderContents contents = ContentsOf(folder);
    const FolderContents facts = FactsOf(folder);
    ShellResult run = RunTalvern(folder, c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.err, run.err);
    switch (c.after) {
      case After::kNothingChanged:
        EXPECT_EQ(std::vector<std::string>{}, ChangedNames(contents, ContentsOf(folder)));
        EXPECT_EQ(std::vector<std::string>{}, ChangedNames(facts, FactsOf(folder)));
        break;
      case After::kEditInBackup:
      case After::kEditInBoth:
        EXPECT_EQ(edited, ReadFile(folder / "TALVERN.DBF.bak"));
        EXPECT_EQ(c.after == After::kEditInBoth,
                  ReadFile(folder / "TALVERN.DBF").find(kEdited) != std::string::npos);
        break;
    }
    if (std::string(c.arguments) == "-n") {
      EXPECT_EQ("", run.out);
    }
    if (std::string(c.arguments) == "-n --force") {
      // What it printed is what the forced run writes.
      ShellResult forced = RunTalvern(folder, "--force");
      ASSERT_EQ(0, forced.exitCode) << forced.err;
      std::string written = ReadFile(folder / "TALVERN.SUM");
      for (std::size_t at = written.find('\r'); at != std::string::npos; at = written.find('\r')) {
        written.erase(at, 1);
      }
      EXPECT_EQ(written, run.out);
      EXPECT_EQ(edited, ReadFile(folder / "TALVERN.DBF.bak"));
    }
  }
}

// Where TALVERN.DBF.bak cannot be made, a name the file system refuses or
// a folder or named pipe standing there, the earlier database is replaced without a copy
// and the run says so, unless it was changed after the run that wrote it:
// then the run stops at the start and replaces nothing, forced or not. A
// dry run says the same of what a run would do. With --strict the warning
// stops the run, in a dry run too, as that fault.
TEST(EarlierDatabase, ABackupThatCannotBeMadeIsSaidAndGuardsAnEdit) {
  // 254 bytes: the file system takes it, but not with ".bak" after it.
  const std::string kLong = std::string(250, 'D') + ".DBF";
  enum class Earlier { kNone, kFromARun, kChangedSince };
  struct Case {
    const char* what;
    std::string database;
    fs::file_type atBackup;  // what stands at the backup's name
    Earlier earlier;
    const char* arguments;
    int exitCode;
    std::string err;
  };
  const std::string kTooLong = "cannot be kept as " + kLong + ".bak (File name too long)";
  const std::string kFolder = "cannot be kept as TALVERN.DBF.bak (a folder has that name)";
  const std::string kPipe = "cannot be kept as TALVERN.DBF.bak (a named pipe has that name)";
  constexpr fs::file_type kNothing = fs::file_type::not_found;
  constexpr fs::file_type kFolderThere = fs::file_type::directory;
  constexpr fs::file_type kPipeThere = fs::file_type::fifo;
  const std::string kStop =
      ": write the catalog back or move the file away first; nothing was replaced\n";
  const std::string kStrictLong = "talvern: " + kLong +
                                  " would be replaced without a copy of the earlier file, which " +
                                  kTooLong + "; nothing was replaced\n";
  const Case kCases[] = {
      {"a long name, no earlier file", kLong, kNothing, Earlier::kNone, "", 0, ""},
      {"a long name", kLong, kNothing, Earlier::kFromARun, "", 0,
       "talvern: warning: " + kLong + " was replaced without a copy of the earlier file, which " +
           kTooLong + "\n"},
      {"a long name, a dry run", kLong, kNothing, Earlier::kFromARun, "-n", 0,
       "talvern: warning: " + kLong +
           " would be replaced without a copy of the earlier file, which " + kTooLong + "\n"},
      {"a long name, changed", kLong, kNothing, Earlier::kChangedSince, "", 1,
       "talvern: " + kLong + " was changed after the run that wrote it, and " + kTooLong + kStop},
      {"a long name, changed, a dry run", kLong, kNothing, Earlier::kChangedSince, "-n", 1,
       "talvern: " + kLong + " was changed after the run that wrote it, and " + kTooLong + kStop},
      {"a long name, changed, forced", kLong, kNothing, Earlier::kChangedSince, "--force", 1,
       "talvern: " + kLong + " was changed after the run that wrote it, and " + kTooLong + kStop},
      {"a long name, strict", kLong, kNothing, Earlier::kFromARun, "--strict", 1, kStrictLong},
      {"a long name, strict, a dry run", kLong, kNothing, Earlier::kFromARun, "-n --strict", 1,
       kStrictLong},
      {"a long name, no earlier file, strict", kLong, kNothing, Earlier::kNone, "--strict", 0, ""},
      {"a folder at the name", "TALVERN.DBF", kFolderThere, Earlier::kFromARun, "", 0,
       "talvern: warning: TALVERN.DBF was replaced without a copy of the earlier file, which " +
           kFolder + "\n"},
      {"a folder at the name, changed", "TALVERN.DBF", kFolderThere, Earlier::kChangedSince, "", 1,
       "talvern: TALVERN.DBF was changed after the run that wrote it, and " + kFolder + kStop},
      {"a named pipe at the name", "TALVERN.DBF", kPipeThere, Earlier::kFromARun, "", 0,
       "talvern: warning: TALVERN.DBF was replaced without a copy of the earlier file, which " +
           kPipe + "\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = PrepareExample(dir);
    Replace(folder / "TALVERN.DEF", "TALVERN.DBF  the", c.database + "  the");
    const fs::path backup = folder / (c.database + ".bak");
    if (c.atBackup == kFolderThere) {
      fs::create_directory(backup);
    } else if (c.atBackup == kPipeThere) {
      ASSERT_EQ(0, ::mkfifo(backup.c_str(), 0644));
    }
    if (c.earlier != Earlier::kNone) {
      // The earlier database is one a run wrote, without the last search
      // folder, so the run under test writes another.
      Replace(folder / "TALVERN.DEF", "2  directories", "1  directories");
      ASSERT_EQ(0, RunTalvern(folder).exitCode);
      Replace(folder / "TALVERN.DEF", "1  directories", "2  directories");
    }
    if (c.earlier == Earlier::kChangedSince) {
      MakeOlder(folder, {"TALVERN.SUM", "CATALOG.QEL"});
    }
    const std::string earlier = ReadFile(folder / c.database);
    const FolderContents before = ContentsOf(folder);
    ShellResult run = RunTalvern(folder, c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.err, run.err);
    if (c.exitCode != 0 || std::string(c.arguments).starts_with("-n")) {
      EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
    } else {
      EXPECT_NE(earlier, ReadFile(folder / c.database));
      std::error_code error;
      const fs::file_type there = fs::symlink_status(backup, error).type();
      // A name too long has no facts: nothing stands there.
      EXPECT_EQ(c.atBackup, error ? kNothing : there);
    }
  }
}

}  // namespace
}  // namespace talvern
