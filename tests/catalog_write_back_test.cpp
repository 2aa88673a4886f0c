// The write-back over the catalog TALVERN.DEF names, on the built binary:
// the catalog replaced as the run's outputs are, the earlier one kept as
// NAME.bak, and the cycle of run, edit, write-back and run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// The README's edit with python3-dbf: one description changed.
const char kEdit[] =
    "/usr/bin/python3 -c \"\nimport dbf\nwith dbf.Table('TALVERN.DBF') as table:\n"
    "    for record in table:\n        if record.name.strip() == 'UU.LBR':\n"
    "            with record:\n                record.descript = 'UU encoder and decoder'\"";

// Words for sh that run the built binary, with the fault shim's `faults`
// when there are any.
std::string Talvern(const std::string& faults = "") {
  return (faults.empty() ? "" : WithFaults(faults)) + Quoted(TALVERN_BINARY);
}

// The example after a run, its catalog changed since so that the database
// does not give it back byte for byte.
fs::path ExampleAfterARun(const ScopedTempDir& dir) {
  const fs::path folder = PrepareExample(dir);
  EXPECT_EQ(0, RunTalvern(folder).exitCode);
  Replace(folder / "CATALOG.QEL", "Crunch/Uncrunch", "Crunch/UNCRUNCH");
  return folder;
}

// Each way of naming the catalog, with and without hard links: the
// catalog is replaced where it stands (a symbolic link at its name is
// followed to it) by what a write-back elsewhere gives, and the earlier
// one is kept byte for byte as NAME.bak beside it; nothing else is left.
TEST(CatalogWriteBack, TheEarlierCatalogIsKeptAsBak) {
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string command;  // run in the example's folder's parent
    std::string named;    // FILE as the count line names it
    const char* catalog;  // where the catalog stands, in the example's folder
    // The names that lead to other bytes after it but the catalog's.
    std::vector<std::string> changed;
  } kCases[] = {
      {"as TALVERN.DEF names it",
       nullptr,
       "cd run && " + Talvern() + " --write-catalog CATALOG.QEL",
       "CATALOG.QEL",
       "CATALOG.QEL",
       {"CATALOG.QEL.bak"}},
      {"without hard links",
       nullptr,
       "cd run && " + Talvern("no-hard-links") + " --write-catalog CATALOG.QEL",
       "CATALOG.QEL",
       "CATALOG.QEL",
       {"CATALOG.QEL.bak"}},
      {"in another case",
       nullptr,
       "cd run && " + Talvern() + " --write-catalog catalog.qel",
       "catalog.qel",
       "CATALOG.QEL",
       {"CATALOG.QEL.bak"}},
      {"with -C",
       nullptr,
       Talvern() + " -C run --write-catalog CATALOG.QEL",
       "CATALOG.QEL",
       "CATALOG.QEL",
       {"CATALOG.QEL.bak"}},
      {"through a link of its own",
       [](const fs::path& folder) { fs::create_symlink("CATALOG.QEL", folder / "LINK.QEL"); },
       "cd run && " + Talvern() + " --write-catalog LINK.QEL",
       "LINK.QEL",
       "CATALOG.QEL",
       {"CATALOG.QEL.bak", "LINK.QEL"}},
      {"a catalog that is a link",
       [](const fs::path& folder) {
         fs::create_directory(folder / "DATA");
         fs::rename(folder / "CATALOG.QEL", folder / "DATA" / "REAL.QEL");
         fs::create_symlink("DATA/REAL.QEL", folder / "CATALOG.QEL");
       },
       "cd run && " + Talvern() + " --write-catalog CATALOG.QEL",
       "CATALOG.QEL",
       "DATA/REAL.QEL",
       {"CATALOG.QEL", "DATA/REAL.QEL.bak"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = ExampleAfterARun(dir);
    ShellResult elsewhere = RunTalvern(folder, "--write-catalog -");
    ASSERT_EQ(0, elsewhere.exitCode) << elsewhere.err;
    if (c.prepare) {
      c.prepare(folder);
    }
    const std::string earlier = ReadFile(folder / c.catalog);
    ASSERT_NE(earlier, elsewhere.out);
    FolderContents before = ContentsOf(folder);

    ShellResult write = RunIn(dir.path(), c.command);
    EXPECT_EQ(0, write.exitCode) << write.err;
    EXPECT_EQ(
        "Wrote 15 entries and 7 continuation lines to " + c.named + "; skipped 0 deleted records\n",
        write.out);
    EXPECT_EQ("", write.err);
    EXPECT_EQ(elsewhere.out, ReadFile(folder / c.catalog));
    EXPECT_EQ(earlier, ReadFile(folder / (std::string(c.catalog) + ".bak")));
    std::vector<std::string> changed = c.changed;
    changed.push_back(c.catalog);
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, ChangedNames(before, ContentsOf(folder)));
    EXPECT_EQ(fs::is_symlink(folder / "CATALOG.QEL"), std::string(c.catalog) != "CATALOG.QEL");
  }
}

// Where CATALOG.QEL.bak cannot be made, a folder or a named pipe at that
// name or a name the file system refuses, the write-back is refused before
// anything is written; and a TALVERN.DEF naming the catalog's backup as the
// database is refused by the run, which writes nothing either.
TEST(CatalogWriteBack, ABackupThatCannotBeMadeIsRefused) {
  // 254 bytes: the file system takes it, but not with ".bak" after it.
  const std::string kLong = std::string(250, 'C') + ".QEL";
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string arguments;
    int exitCode;
    std::string err;
  } kCases[] = {
      {"a folder at its name",
       [](const fs::path& folder) { fs::create_directory(folder / "CATALOG.QEL.bak"); },
       "--write-catalog CATALOG.QEL", 1,
       "talvern: Cannot write CATALOG.QEL: the earlier file cannot be kept as CATALOG.QEL.bak (a "
       "folder has that name)\n"},
      {"a named pipe at its name",
       [](const fs::path& folder) {
         ASSERT_EQ(0, ::mkfifo((folder / "CATALOG.QEL.bak").c_str(), 0644));
       },
       "--write-catalog CATALOG.QEL", 1,
       "talvern: Cannot write CATALOG.QEL: the earlier file cannot be kept as CATALOG.QEL.bak (a "
       "named pipe has that name)\n"},
      {"a name too long",
       [&](const fs::path& folder) {
         fs::rename(folder / "CATALOG.QEL", folder / kLong);
         Replace(folder / "TALVERN.DEF", "CATALOG.QEL  the", kLong + "  the");
       },
       "--write-catalog " + kLong, 1,
       "talvern: Cannot write " + kLong + ": the earlier file cannot be kept as " + kLong +
           ".bak (File name too long)\n"},
      {"the database named as the catalog's backup",
       [](const fs::path& folder) {
         Replace(folder / "TALVERN.DEF", "TALVERN.DBF  the", "catalog.qel.bak  the");
       },
       "", 2,
       "talvern: Illegal function call in TALVERN.DEF line 6 (the output database would replace "
       "CATALOG.QEL.bak, the catalog's backup); nothing was replaced\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = ExampleAfterARun(dir);
    c.prepare(folder);
    const FolderContents before = ContentsOf(folder);
    ShellResult run = RunTalvern(folder, c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.err, run.err);
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
  }
}

// The README's cycle as it gives it: run, edit (with python3-dbf), write
// the catalog back over itself, run. The last run takes the edit in and
// says nothing; written back once more, the catalog is the same bytes, and
// so is the database of one more run.
TEST(CatalogWriteBack, TheCycleConverges) {
  if (!HaveTool("/usr/bin/python3 -c 'import dbf'")) {
    GTEST_SKIP() << "/usr/bin/python3 with the dbf module (python3-dbf) is not installed";
  }
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  const std::string earlier = ReadFile(folder / "CATALOG.QEL");
  const std::string path =
      "PATH=" + Quoted(fs::path(TALVERN_BINARY).parent_path().string()) + ":$PATH && ";
  ShellResult cycle = RunIn(folder, path + "talvern >/dev/null && " + kEdit +
                                        " && talvern --write-catalog CATALOG.QEL && talvern");
  ASSERT_EQ(0, cycle.exitCode) << cycle.err;
  EXPECT_EQ("", cycle.err);
  const std::string written = ReadFile(folder / "CATALOG.QEL");
  EXPECT_NE(std::string::npos, written.find("UU encoder and decoder"));
  EXPECT_EQ(earlier, ReadFile(folder / "CATALOG.QEL.bak"));
  const std::string database = ReadFile(folder / "TALVERN.DBF");
  EXPECT_NE(std::string::npos, database.find("UU encoder and decoder"));

  ShellResult again = RunIn(folder, path + "talvern --write-catalog CATALOG.QEL && talvern");
  ASSERT_EQ(0, again.exitCode) << again.err;
  EXPECT_EQ("", again.err);
  EXPECT_EQ(written, ReadFile(folder / "CATALOG.QEL"));
  EXPECT_EQ(written, ReadFile(folder / "CATALOG.QEL.bak"));
  // All but the header's update date.
  EXPECT_EQ(database.substr(4), ReadFile(folder / "TALVERN.DBF").substr(4));
}

}  // namespace
}  // namespace talvern
