// The fault shim's forbid-changes, which the dry run's tests rely on: each
// call that would change a file or a folder ends the process loudly before
// it is made.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// The status the shim ends a forbidden call's process with.
constexpr int kForbiddenExit = 86;

TEST(FaultShim, ForbidChangesStopsEachCallThatWouldChangeAFileBeforeItIsMade) {
  // Each a call the probe makes, and the name the shim gives it.
  struct Case {
    const char* probe;
    const char* call;
  };
  const Case kCases[] = {
      {"open", "open"},           {"open-create", "open"},
      {"openat", "open"},         {"openat-tmpfile", "open"},
      {"creat", "creat"},         {"fopen", "fopen"},
      {"ofstream", "fopen64"},    {"mkstemp", "mkstemp"},
      {"link", "link"},           {"linkat", "linkat"},
      {"symlink", "symlink"},     {"symlinkat", "symlinkat"},
      {"rename", "rename"},       {"renameat", "renameat"},
      {"renameat2", "renameat2"}, {"filesystem-rename", "rename"},
      {"unlink", "unlink"},       {"unlinkat", "unlinkat"},
      {"remove", "remove"},       {"filesystem-remove", "remove"},
      {"rmdir", "rmdir"},         {"mkdir", "mkdir"},
      {"mkdirat", "mkdirat"},     {"filesystem-create_directory", "mkdir"},
      {"mkfifo", "mkfifo"},       {"chmod", "chmod"},
      {"fchmod", "fchmod"},       {"fchmodat", "fchmodat"},
      {"chown", "chown"},         {"truncate", "truncate"},
      {"ftruncate", "ftruncate"}, {"utimensat", "utimensat"},
      {"futimens", "futimens"},   {"utimes", "utimes"},
      {"utime", "utime"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.probe);
    ScopedTempDir dir;
    WriteFile(dir.path() / "file", "before");
    fs::create_directory(dir.path() / "folder");
    const FolderContents contents = ContentsOf(dir.path());
    const FolderContents facts = FactsOf(dir.path());
    ShellResult probe = RunShell(WithFaults("forbid-changes") + Quoted(TALVERN_CHANGE_PROBE) + " " +
                                 c.probe + " " + Quoted(dir.path().string()));
    EXPECT_EQ(kForbiddenExit, probe.exitCode) << probe.err;
    EXPECT_TRUE(probe.err.starts_with("fault shim: forbidden " + std::string(c.call) + " "))
        << probe.err;
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(contents, ContentsOf(dir.path())));
    EXPECT_EQ(std::vector<std::string>{}, ChangedNames(facts, FactsOf(dir.path())));
  }
  // Without the fault the probe's calls change the folder.
  ScopedTempDir dir;
  WriteFile(dir.path() / "file", "before");
  ShellResult probe =
      RunShell(Quoted(TALVERN_CHANGE_PROBE) + " filesystem-remove " + Quoted(dir.path().string()));
  EXPECT_EQ(0, probe.exitCode) << probe.err;
  EXPECT_FALSE(fs::exists(dir.path() / "file"));
}

}  // namespace
}  // namespace talvern
