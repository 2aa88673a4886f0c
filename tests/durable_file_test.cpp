#include "disk/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

TEST(DurableFile, TheTargetChangesOnlyAtCommit) {
  ScopedTempDir dir;
  const fs::path target = dir.path() / "OUT.DBF";
  WriteFile(target, "earlier");
  ::chmod(target.c_str(), 0640);
  {
    DurableFile file;
    ASSERT_TRUE(file.Open(target, "OUT.DBF")) << file.error();
    EXPECT_EQ(dir.path(), file.path().parent_path());
    EXPECT_EQ(0u, file.path().filename().string().find(".OUT.DBF.")) << file.path();
    ASSERT_TRUE(file.Write("new"));
    EXPECT_EQ("earlier", ReadFile(target));
    // Dropped without Commit: the temporary file goes, the target stays.
  }
  EXPECT_EQ("earlier", ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"OUT.DBF"}, Listing(dir.path()));

  DurableFile file;
  ASSERT_TRUE(file.Open(target, "OUT.DBF"));
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.Commit()) << file.error();
  EXPECT_TRUE(file.committed());
  EXPECT_EQ("new", ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"OUT.DBF"}, Listing(dir.path()));
  // The earlier file's permission bits carry over.
  struct stat facts {};
  ASSERT_EQ(0, ::stat(target.c_str(), &facts));
  EXPECT_EQ(0640u, facts.st_mode & 07777);
  // Discarding after the commit leaves the new file in place.
  file.Discard();
  EXPECT_EQ("new", ReadFile(target));
}

TEST(DurableFile, ASymbolicLinkAtTheTargetIsReplacedNotFollowed) {
  ScopedTempDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere.txt";
  WriteFile(elsewhere, "not to be written");
  const fs::path target = dir.path() / "OUT.DBF";
  fs::create_symlink(elsewhere, target);
  DurableFile file;
  ASSERT_TRUE(file.Open(target, "OUT.DBF"));
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.Commit());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ("new", ReadFile(target));
  EXPECT_EQ("not to be written", ReadFile(elsewhere));
}

TEST(DurableFile, RefusesWhatCouldNotBeWrittenInPlace) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() / "FOLDER.DBF");
  DurableFile file;
  EXPECT_FALSE(file.Open(dir.path() / "FOLDER.DBF", "FOLDER.DBF"));
  EXPECT_EQ(DosError::kAccessDenied, file.failure().code);
  EXPECT_EQ("Cannot write FOLDER.DBF: Is a directory", file.error());
  EXPECT_FALSE(file.Open(dir.path() / "missing" / "OUT.DBF", "missing/OUT.DBF"));
  EXPECT_EQ(DosError::kPathNotFound, file.failure().code);
  EXPECT_TRUE(file.failure().missing);

  // A read-only file stays as it is for a user who may not write it; root
  // may, so the check runs as an unprivileged user where the test is root.
  const fs::path readOnly = dir.path() / "KEEP.DBF";
  WriteFile(readOnly, "kept");
  ::chmod(readOnly.c_str(), 0444);
  ::chmod(dir.path().c_str(), 0777);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) {
      ::_exit(3);
    }
    DurableFile attempt;
    bool created = attempt.Open(readOnly, "KEEP.DBF");
    ::_exit(!created && attempt.failure().code == DosError::kAccessDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("kept", ReadFile(readOnly));
  EXPECT_EQ((std::vector<std::string>{"FOLDER.DBF", "KEEP.DBF"}), Listing(dir.path()));
}

}  // namespace
}  // namespace talvern
