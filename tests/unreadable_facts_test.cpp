// A file or folder the file system cannot answer for is no missing one:
// the run stops instead of dropping entries. Runs the built binary on the
// example with one file's facts made unreadable by a preloaded library,
// and with folders that cannot be listed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Runs talvern in `folder` with the facts of the files named `name`
// failing with `errorNumber`, whichever call asks for them.
ShellResult RunFailingFacts(const fs::path& folder, const std::string& name, int errorNumber) {
  return RunIn(folder, WithFaults("file-facts=" + name + ":" + std::to_string(errorNumber)) +
                           Quoted(TALVERN_BINARY));
}

// Unreadable facts make the file unknown, not missing: the run stops as for
// a folder that cannot be listed, naming the folder's line, the file as the
// folder holds it and the reason, and replaces nothing.
TEST(UnreadableFacts, AFileWhoseFactsCannotBeReadStopsTheRun) {
  struct Case {
    const char* name;
    int errorNumber;
    const char* folder;  // the search folder that holds it, on its line
  };
  const Case kCases[] = {
      {"BOOZ.COM", EIO, "line 20 (search folder FILES\\"},
      {"BOOZ.COM", ESTALE, "line 20 (search folder FILES\\"},
      {"BOOZ.COM", ENOTCONN, "line 20 (search folder FILES\\"},
      {"BOOZ.COM", ENOMEM, "line 20 (search folder FILES\\"},
      {"uncr8080.arc", EIO, "line 20 (search folder FILES\\"},
      {"VLU108.ARC", EIO, "line 21 (search folder ARCHIVE\\"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::strerror(c.errorNumber));
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    ASSERT_EQ(0, RunTalvern(folder).exitCode);
    const FolderContents before = ContentsOf(folder);

    ShellResult run = RunFailingFacts(folder, c.name, c.errorNumber);
    const std::string message = std::string("Path/File access error in TALVERN.DEF ") + c.folder +
                                " cannot be listed: " + c.name + ": " +
                                std::strerror(c.errorNumber) + "); nothing was replaced";
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("talvern: " + message + "\n", run.err);
    EXPECT_NE(std::string::npos, run.out.find(message)) << run.out;
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
  }
}

// A file that is surely not there, gone since the folder was read or a link
// that leads nowhere or in a circle, is missing: its entry is removed.
TEST(UnreadableFacts, AFileThatIsNotThereIsMissingAndItsEntryRemoved) {
  for (int errorNumber : {ENOENT, ELOOP, ENOTDIR}) {
    SCOPED_TRACE(std::strerror(errorNumber));
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    ShellResult run = RunFailingFacts(folder, "BOOZ.COM", errorNumber);
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.err);
    std::string summary = ReadFile(folder / "TALVERN.SUM");
    EXPECT_NE(std::string::npos,
              summary.find("- Error BOOZ.COM     not found, not Offline, removed."))
        << summary;
    EXPECT_NE(std::string::npos, summary.find("    2 file(s) removed from the data base."))
        << summary;
  }
}

// A search folder that may be read but not searched fails for every file
// alike, and is named alone; a symbolic link in a searchable one that leads
// through such a folder fails for itself, and is named. The runs are made
// as a user whom permission bits bind.
TEST(UnreadableFacts, AFileBehindAFolderThatCannotBeSearchedIsNamed) {
  struct Case {
    const char* what;
    const char* shut;  // the folder then made of mode 0644
    const char* reason;
  };
  const Case kCases[] = {
      {"a link into a folder that cannot be searched", "SHUT", "LINK.COM: Permission denied"},
      {"the search folder itself", "files", "Permission denied"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    fs::create_directory(folder / "SHUT");
    WriteFile(folder / "SHUT" / "HIDDEN.COM", "hidden");
    fs::create_symlink("../SHUT/HIDDEN.COM", folder / "files" / "LINK.COM");
    std::optional<std::string> user = AsUnprivilegedOwner(dir.path(), folder);
    if (!user) {
      GTEST_SKIP() << "setpriv is missing";
    }
    ASSERT_EQ(0, RunIn(folder, *user + Quoted(TALVERN_BINARY)).exitCode);
    const FolderContents before = ContentsOf(folder);
    fs::permissions(folder / c.shut, fs::perms(0644));
    ShellResult run = RunIn(folder, *user + Quoted(TALVERN_BINARY));
    fs::permissions(folder / c.shut, fs::perms(0755));
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ(std::string("talvern: Path/File access error in TALVERN.DEF line 20 (search folder "
                          "FILES\\ cannot be listed: ") +
                  c.reason + "); nothing was replaced\n",
              run.err);
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
  }
}

// A folder on the way to a name that exists but may not be listed leaves it
// unknown whether another case of the name is there. It stops the run
// where the name is an input (exit 2) and where it is an output (exit 1,
// as the output cannot be written), and the write-back, whose lookups are
// all of inputs. As root, the runs are made as nobody, who then owns the
// folder; permissions bind only a user who is not root.
TEST(UnreadableFacts, AFolderThatCannotBeListedToResolveANameStopsTheRun) {
  std::string user;
  if (::geteuid() == 0) {
    if (!HaveTool("command -v setpriv")) {
      GTEST_SKIP() << "setpriv is missing";
    }
    user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  struct Case {
    const char* what;
    // Sets the example up, the folder `closed` (relative to the run's)
    // then made of mode 0311.
    std::function<void(const fs::path&)> setUp;
    const char* closed;
    bool earlierRun;
    const char* arguments;
    int exitCode;
    // "RUN" stands for the run's folder.
    std::string message;
  };
  auto moveInto = [](const char* sub, const char* from, const char* to) {
    return [=](const fs::path& folder) {
      fs::create_directories(folder / sub);
      fs::rename(folder / from, folder / sub / to);
    };
  };
  auto databaseIn = [](const char* folderAsWritten, const char* made) {
    return [=](const fs::path& folder) {
      fs::create_directories(folder / made);
      Replace(folder / "TALVERN.DEF", "TALVERN.DBF  the",
              std::string(folderAsWritten) + "TALVERN.DBF  the");
    };
  };
  const std::vector<Case> cases = {
      {"a search folder",
       [&](const fs::path& folder) {
         moveInto("SUB", "files", "files")(folder);
         Replace(folder / "TALVERN.DEF", "\r\nFILES\\", "\r\nSUB\\FILES\\");
       },
       "SUB", true, "", 2,
       "talvern: Path/File access error in TALVERN.DEF line 20 (search folder SUB\\FILES\\ cannot "
       "be listed: SUB: Permission denied); nothing was replaced\n"},
      {"the catalog",
       [&](const fs::path& folder) {
         moveInto("SUB", "CATALOG.QEL", "catalog.qel")(folder);
         Replace(folder / "TALVERN.DEF", "CATALOG.QEL  the", "SUB\\CATALOG.QEL  the");
       },
       "SUB", false, "", 2,
       "talvern: Path/File access error: SUB\\CATALOG.QEL (SUB: Permission denied); nothing was "
       "replaced\n"},
      {"the definition file",
       [](const fs::path& folder) { fs::rename(folder / "TALVERN.DEF", folder / "talvern.def"); },
       ".", false, "", 2,
       "talvern: Path/File access error: TALVERN.DEF (RUN: Permission denied); nothing was "
       "replaced\n"},
      {"the database's folder", databaseIn("SUB\\OUT\\", "SUB/out"), "SUB", true, "", 1,
       "talvern: Cannot write SUB\\OUT\\TALVERN.DBF: SUB: Permission denied; nothing was "
       "replaced\n"},
      {"the summary, not there yet", [](const fs::path&) {}, ".", false, "", 1,
       "talvern: Cannot write TALVERN.SUM: RUN: Permission denied; nothing was replaced\n"},
      {"the write-back's database folder", databaseIn("SUB\\OUT\\", "SUB/out"), "SUB", true,
       "--write-catalog NEW.QEL", 2,
       "talvern: Path/File access error: SUB\\OUT\\TALVERN.DBF (SUB: Permission denied)\n"},
      {"the write-back's database, looked for in any case", databaseIn("SUB\\", "SUB"), "SUB", true,
       "--write-catalog NEW.QEL", 2,
       "talvern: Path/File access error: SUB/TALVERN.DBF (SUB: Permission denied)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    fs::path folder = PrepareExample(dir);
    ASSERT_NO_FATAL_FAILURE(c.setUp(folder));
    if (!user.empty()) {
      fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
      ASSERT_EQ(0, RunShell("chown -R 65534:65534 " + Quoted(folder.string())).exitCode);
    }
    if (c.earlierRun) {
      ASSERT_EQ(0, RunIn(folder, user + Quoted(TALVERN_BINARY)).exitCode);
    }
    const FolderContents before = ContentsOf(folder);
    fs::permissions(folder / c.closed, fs::perms(0311));
    ShellResult run =
        RunIn(folder, user + Quoted(TALVERN_BINARY) + (*c.arguments ? " " : "") + c.arguments);
    fs::permissions(folder / c.closed, fs::perms(0755));
    std::string message = c.message;
    if (size_t at = message.find("RUN"); at != std::string::npos) {
      message.replace(at, 3, folder.string());
    }
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(message, run.err);
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
  }
}

}  // namespace
}  // namespace talvern
