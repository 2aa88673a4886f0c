// What the built binary doubts before it replaces anything: a search folder
// that holds no file is said after the run, as one that does not exist is;
// with --strict each such warning stops the run instead, replacing nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

const std::string kArchiveEmpty =
    "search folder ARCHIVE\\ (TALVERN.DEF line 21) is empty; is its disk mounted?";

// Makes the example's ARCHIVE folder hold nothing but what `fill` puts
// there.
void EmptyArchive(const fs::path& folder, const std::function<void(const fs::path&)>& fill) {
  fs::remove_all(folder / "archive");
  fs::create_directory(folder / "archive");
  fill(folder / "archive");
}

// A folder that holds no file the search can find, whatever else it
// holds, is said after the run and after a dry run alike; its entries are
// counted as removed all the same.
TEST(Doubts, ASearchFolderThatHoldsNoFileIsSaid) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> fill;
  };
  const Case kCases[] = {
      {"nothing", [](const fs::path&) {}},
      {"only folders, with files in them",
       [](const fs::path& archive) {
         MakeFile(archive / "OLD" / "UNARC16.LBR", 69760);
         fs::create_directory(archive / "NEW");
       }},
      {"only names the search skips",
       [](const fs::path& archive) {
         MakeFile(archive / ".hidden", 10);
         MakeFile(archive / "long-file-name.txt", 10);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = PrepareExample(dir);
    EmptyArchive(folder, c.fill);
    const std::string warning = "talvern: warning: " + kArchiveEmpty + "\n";
    ShellResult dry = RunTalvern(folder, "-n");
    EXPECT_EQ(0, dry.exitCode);
    EXPECT_EQ(warning, dry.err);
    ShellResult run = RunTalvern(folder);
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(warning, run.err);
    // CRUNCH-Y.ARC and UNARC16.LBR were found only there.
    EXPECT_EQ(3, PanelCount(run.out, 4)) << run.out;
  }
}

// With --strict, in a run and in a dry run: each warning known before
// anything is replaced stops the run with its exit status, in the words of
// a run that replaced nothing; where several hold, the first is the
// message and the others follow. The earlier files stay as they were, and
// a dry run prints nothing. A folder that cannot be flushed after the
// renames stays a warning.
TEST(Doubts, StrictStopsOnEachWarningAndReplacesNothing) {
  const std::string kNothing = "; nothing was replaced\n";
  const std::string kArchiveMissing =
      "search folder ARCHIVE\\ (TALVERN.DEF line 21) does not exist; its entries would be "
      "counted as removed";
  const std::string kNoCopy =
      "TALVERN.DBF would be replaced without a copy of the earlier file, which cannot be kept "
      "as TALVERN.DBF.bak (a folder has that name)";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* faults;
    int exitCode;
    std::string err;
  };
  const Case kCases[] = {
      {"nothing doubted", [](const fs::path&) {}, "", 0, ""},
      {"a search folder that does not exist",
       [](const fs::path& folder) { fs::remove_all(folder / "archive"); }, "", 2,
       "talvern: " + kArchiveMissing + kNothing},
      {"a search folder that holds no file",
       [](const fs::path& folder) { EmptyArchive(folder, [](const fs::path&) {}); }, "", 2,
       "talvern: " + kArchiveEmpty + kNothing},
      {"a database that cannot be kept as NAME.bak",
       [](const fs::path& folder) { fs::create_directory(folder / "TALVERN.DBF.bak"); }, "", 1,
       "talvern: " + kNoCopy + kNothing},
      {"all three",
       [](const fs::path& folder) {
         fs::create_directory(folder / "TALVERN.DBF.bak");
         Replace(folder / "TALVERN.DEF", "2  directories", "3  directories");
         Replace(folder / "TALVERN.DEF", "ARCHIVE\\", "ARCHIVE\\\r\nGFX\\");
         fs::create_directory(folder / "GFX");
         fs::remove_all(folder / "archive");
       },
       "", 2,
       "talvern: " + kArchiveMissing + kNothing +
           "talvern: search folder GFX\\ (TALVERN.DEF line 22) is empty; is its disk mounted?\n"
           "talvern: " +
           kNoCopy + "\n"},
      {"a folder that cannot be flushed after the renames", [](const fs::path&) {}, "folder-fsync",
       0,
       "talvern: warning: TALVERN.DBF and TALVERN.SUM were replaced, but their folder could "
       "not be flushed to disk (Input/output error): a crash may yet undo the replacement\n"},
  };
  for (const Case& c : kCases) {
    for (const char* arguments : {"--strict", "-n --strict"}) {
      const bool dryRun = arguments[1] == 'n';
      if (dryRun && *c.faults != '\0') {
        continue;  // a dry run flushes nothing
      }
      SCOPED_TRACE(std::string(c.what) + ", " + arguments);
      ScopedTempDir dir;
      const fs::path folder = PrepareExample(dir);
      // Earlier outputs for the run to keep, from a catalog that differs.
      Replace(folder / "CATALOG.QEL", "Crunch/Uncrunch", "Crunch/UNCRUNCH");
      ASSERT_EQ(0, RunTalvern(folder).exitCode);
      Replace(folder / "CATALOG.QEL", "Crunch/UNCRUNCH", "Crunch/Uncrunch");
      c.change(folder);
      const FolderContents before = ContentsOf(folder);
      ShellResult run =
          RunIn(folder, WithFaults(c.faults) + Quoted(TALVERN_BINARY) + " " + arguments);
      EXPECT_EQ(c.exitCode, run.exitCode);
      EXPECT_EQ(c.err, run.err);
      const std::vector<std::string> changed = ChangedNames(before, ContentsOf(folder));
      if (c.exitCode != 0 || dryRun) {
        EXPECT_EQ(std::vector<std::string>{}, changed);
      } else {
        // The summary is the same text.
        EXPECT_EQ((std::vector<std::string>{"TALVERN.DBF", "TALVERN.DBF.bak"}), changed);
      }
      if (dryRun) {
        EXPECT_EQ(c.exitCode != 0, run.out.empty());
      }
    }
  }
}

}  // namespace
}  // namespace talvern
