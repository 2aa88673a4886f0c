// A folder whose listing the file system ends with a failure, at whichever
// block and for whichever reason (ENOENT, which a reader that takes it for
// the end would pass as a whole listing, included), cannot be listed: the
// run stops, and what it would replace stays as it was. Runs the built
// binary with one getdents64 call failing through the fault shim, on
// folders of several blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Puts `count` empty files into `folder`: of 8.3 names, some five blocks
// of a listing for 5,000.
void AddFiles(const fs::path& folder, int count) {
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/X%07d.DAT", i);
    const int fd = ::open((folder.string() + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_LE(0, fd) << name;
    ::close(fd);
  }
}

constexpr int kManyFiles = 5000;

// Where a listing is cut: the call of getdents64 on the folder that fails,
// and its errno.
struct Cut {
  int call;
  int errorNumber;
};

// The first block, the second and a later one, each with the failure a
// folder removed while it is read gives and with a disk's.
const std::vector<Cut> kCuts = [] {
  std::vector<Cut> cuts;
  for (int call : {1, 2, 4}) {
    for (int errorNumber : {ENOENT, EIO}) {
      cuts.push_back({call, errorNumber});
    }
  }
  return cuts;
}();

// Words for sh that run the binary with `arguments`, the listing of the
// folders named `folder` cut as `cut` says.
std::string CutShort(const std::string& folder, const Cut& cut, const std::string& arguments = "") {
  return WithFaults("getdents-fault=" + folder + ":" + std::to_string(cut.call) + ":" +
                    std::to_string(cut.errorNumber)) +
         Quoted(TALVERN_BINARY) + (arguments.empty() ? "" : " " + arguments);
}

// A search folder cut short, listed on one thread and on the several the
// CPUs give, stops the run naming the folder's line and the reason.
TEST(ListingCutShort, ASearchFolderCutShortStopsTheRun) {
  if (!HaveTool("command -v taskset")) {
    GTEST_SKIP() << "taskset is missing";
  }
  ScopedTempDir dir;
  const fs::path folder = PrepareExample(dir);
  ASSERT_NO_FATAL_FAILURE(AddFiles(folder / "files", kManyFiles));
  ASSERT_NO_FATAL_FAILURE(AddFiles(folder / "archive", kManyFiles));
  ASSERT_EQ(0, RunTalvern(folder).exitCode);
  const FolderContents before = ContentsOf(folder);

  struct Case {
    const char* folder;
    const char* where;
  };
  const Case kFolders[] = {
      {"files", "line 20 (search folder FILES\\"},
      {"archive", "line 21 (search folder ARCHIVE\\"},
  };
  for (const std::string& cpus : {OnOneCpu(), std::string()}) {
    for (const Case& c : kFolders) {
      for (const Cut& cut : kCuts) {
        SCOPED_TRACE((cpus.empty() ? std::string("all CPUs ") : cpus) + c.folder + " call " +
                     std::to_string(cut.call) + " " + std::strerror(cut.errorNumber));
        ShellResult run = RunIn(folder, cpus + CutShort(c.folder, cut));
        EXPECT_EQ(2, run.exitCode);
        EXPECT_EQ(std::string("talvern: Path/File access error in TALVERN.DEF ") + c.where +
                      " cannot be listed: " + std::strerror(cut.errorNumber) +
                      "); nothing was replaced\n",
                  run.err);
        EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
      }
    }
  }
}

// The listing that looks for a name in any case, cut short, leaves it
// unknown whether the name is there: it stops the run where the name is an
// input (exit 2) and where it is an output (exit 1), and the write-back.
TEST(ListingCutShort, ALookUpsListingCutShortStopsTheRun) {
  struct Case {
    const char* what;
    // Sets the example up with TALVERN.DEF naming a file in SUB, which
    // holds many files.
    std::function<void(const fs::path&)> setUp;
    const char* arguments;
    int exitCode;
    // "REASON" stands for the failure's text.
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the catalog, looked for in any case",
       [](const fs::path& folder) {
         fs::rename(folder / "CATALOG.QEL", folder / "SUB" / "catalog.qel");
         Replace(folder / "TALVERN.DEF", "CATALOG.QEL  the", "SUB\\CATALOG.QEL  the");
       },
       "", 2,
       "talvern: Path/File access error: SUB\\CATALOG.QEL (SUB: REASON); nothing was replaced\n"},
      {"the database's folder, looked for in any case",
       [](const fs::path& folder) {
         fs::create_directory(folder / "SUB" / "out");
         Replace(folder / "TALVERN.DEF", "TALVERN.DBF  the", "SUB\\OUT\\TALVERN.DBF  the");
       },
       "", 1, "talvern: Cannot write SUB\\OUT\\TALVERN.DBF: SUB: REASON; nothing was replaced\n"},
      {"the write-back's database, always looked for in any case",
       [](const fs::path& folder) {
         Replace(folder / "TALVERN.DEF", "TALVERN.DBF  the", "SUB\\TALVERN.DBF  the");
       },
       "--write-catalog NEW.QEL", 2,
       "talvern: Path/File access error: SUB/TALVERN.DBF (SUB: REASON)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder = PrepareExample(dir);
    fs::create_directory(folder / "SUB");
    ASSERT_NO_FATAL_FAILURE(AddFiles(folder / "SUB", kManyFiles));
    ASSERT_NO_FATAL_FAILURE(c.setUp(folder));
    WriteFile(folder / "NEW.QEL", "an earlier catalog\r\n");
    ASSERT_EQ(0, RunTalvern(folder).exitCode);
    const FolderContents before = ContentsOf(folder);
    for (const Cut& cut : kCuts) {
      SCOPED_TRACE("call " + std::to_string(cut.call) + " " + std::strerror(cut.errorNumber));
      ShellResult run = RunIn(folder, CutShort("SUB", cut, c.arguments));
      std::string message = c.message;
      message.replace(message.find("REASON"), 6, std::strerror(cut.errorNumber));
      EXPECT_EQ(c.exitCode, run.exitCode);
      EXPECT_EQ(message, run.err);
      EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(folder)));
    }
  }
}

// A collection whose folder's listing is cut short is not started: which
// folders and files it holds is not known. Whichever of its listings the
// cut meets first (the look-up of TALVERN.DEF, the search folders'),
// nothing is written.
TEST(ListingCutShort, ACollectionWhoseFolderIsCutShortIsNotStarted) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "collection";
  MakeFile(folder / "FILES" / "A.TXT", 5);
  ASSERT_NO_FATAL_FAILURE(AddFiles(folder, kManyFiles));
  const FolderContents before = FactsOf(dir.path());
  for (const Cut& cut : kCuts) {
    SCOPED_TRACE("call " + std::to_string(cut.call) + " " + std::strerror(cut.errorNumber));
    ShellResult init = RunIn(folder, CutShort("collection", cut, "--init"));
    EXPECT_EQ(2, init.exitCode);
    EXPECT_EQ(0u, init.err.find("talvern: ")) << init.err;
    EXPECT_NE(std::string::npos, init.err.find(std::string(": ") + std::strerror(cut.errorNumber) +
                                               "; nothing was written\n"))
        << init.err;
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, FactsOf(dir.path())));
  }
}

}  // namespace
}  // namespace talvern
