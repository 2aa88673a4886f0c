#include "commit/temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFiles, TheFormIsExact) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".talvern-1a2b3c", true},      {".talvern-000000", true},
      {".talvern-zzzzzz", true},      {".talvern-1A2b3c", false},  // capitals are not made
      {".talvern-1a2b3", false},                                   // too short
      {".talvern-1a2b3cd", false},                                 // too long
      {".talvern-1a2b3.", false},     {"talvern-1a2b3c", false},
      {".TALVERN.DBF.Ab3xYz", false},  // an output's name with a suffix: not ours
      {".talvern-", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.temporary, IsTemporaryName(c.name)) << c.name;
  }
}

// A file at `path` holding `bytes`, with the permission bits `mode`.
void MakeWithMode(const fs::path& path, const std::string& bytes, mode_t mode) {
  WriteFile(path, bytes);
  ASSERT_EQ(0, ::chmod(path.c_str(), mode)) << path;
}

TEST(TemporaryFiles, RemovesOnlyWhatNoLiveRunHolds) {
  ScopedTempDir dir;
  const fs::path folder = dir.path();
  // Left by a run that did not end: no lock, its mode given.
  MakeWithMode(folder / ".talvern-stale1", "left", 0644);
  MakeWithMode(folder / ".talvern-stale2", "", 0400);
  // A live run's, locked through a descriptor of its own.
  MakeWithMode(folder / ".talvern-live00", "busy", 0644);
  int live = ::open((folder / ".talvern-live00").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(0, ::flock(live, LOCK_EX));
  // Being made this moment: no permission bit yet, and not locked.
  MakeWithMode(folder / ".talvern-new000", "", 0);
  // Not of the form, or not a regular file.
  MakeWithMode(folder / ".talvern-abc", "", 0644);
  MakeWithMode(folder / ".TALVERN.DBF.Ab3xYz", "", 0644);
  MakeWithMode(folder / "KEEP.DBF", "", 0644);
  fs::create_directory(folder / ".talvern-dir000");
  ASSERT_EQ(0, ::mkfifo((folder / ".talvern-fifo00").c_str(), 0644));
  MakeWithMode(dir.path() / "elsewhere", "target", 0644);
  fs::create_symlink(dir.path() / "elsewhere", folder / ".talvern-link00");

  // The same folder under a second name is cleaned once.
  const fs::path folders[] = {folder, folder / "."};
  std::vector<std::string> removed = RemoveStaleTemporaries(folders);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(
      (std::vector<std::string>{
          "removed " + (folder / ".talvern-stale1").string() + ", left by a run that did not end",
          "removed " + (folder / ".talvern-stale2").string() + ", left by a run that did not end",
      }),
      removed);
  EXPECT_EQ((std::vector<std::string>{".TALVERN.DBF.Ab3xYz", ".talvern-abc", ".talvern-dir000",
                                      ".talvern-fifo00", ".talvern-link00", ".talvern-live00",
                                      ".talvern-new000", "KEEP.DBF", "elsewhere"}),
            Listing(folder));
  EXPECT_EQ("target", ReadFile(dir.path() / "elsewhere"));

  // Once its run is gone, the live one is stale too.
  ::close(live);
  EXPECT_EQ(std::vector<std::string>{"removed " + (folder / ".talvern-live00").string() +
                                     ", left by a run that did not end"},
            RemoveStaleTemporaries(folders));
}

// Sets the modification time of `path` `seconds` back from now.
void MakeOlder(const fs::path& path, int seconds) {
  timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

// A file without permission bits may be one being made this moment, but
// not once it is more than a minute old: such a one is removed, a fresh
// one and a live run's are left, the live one with its mode as it was. A
// user who may not open such a file gives it a mode to look at it, so the
// clean-up runs as that user too.
TEST(TemporaryFiles, AFileWithoutPermissionBitsIsRemovedOnceAMinuteOld) {
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as the files' unprivileged owner" : "as this process");
    if (unprivileged && ::geteuid() != 0) {
      GTEST_SKIP() << "only root can become another user: that case is skipped";
    }
    ScopedTempDir dir;
    const fs::path folder = dir.path();
    MakeWithMode(folder / ".talvern-old000", "left", 0);
    MakeOlder(folder / ".talvern-old000", 61);
    MakeWithMode(folder / ".talvern-new000", "", 0);
    // A live run's, written long ago and given no bits at its commit.
    MakeWithMode(folder / ".talvern-held00", "busy", 0600);
    int live = ::open((folder / ".talvern-held00").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(0, ::flock(live, LOCK_EX));
    ASSERT_EQ(0, ::fchmod(live, 0));
    MakeOlder(folder / ".talvern-held00", 3600);

    const fs::path folders[] = {folder};
    const std::vector<std::string> expected = {"removed " + (folder / ".talvern-old000").string() +
                                               ", left by a run that did not end"};
    if (unprivileged) {
      constexpr uid_t kNobody = 65534;
      for (const fs::path& path : {folder, folder / ".talvern-old000", folder / ".talvern-new000",
                                   folder / ".talvern-held00"}) {
        ASSERT_EQ(0, ::chown(path.c_str(), kNobody, kNobody)) << path;
      }
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
          ::_exit(3);
        }
        ::_exit(RemoveStaleTemporaries(folders) == expected ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(0, WEXITSTATUS(status));
    } else {
      EXPECT_EQ(expected, RemoveStaleTemporaries(folders));
    }
    EXPECT_EQ((std::vector<std::string>{".talvern-held00", ".talvern-new000"}), Listing(folder));
    struct stat facts {};
    ASSERT_EQ(0, ::fstat(live, &facts));
    EXPECT_EQ(0u, facts.st_mode & 07777);
    ::close(live);
  }
}

TEST(TemporaryFiles, AMissingFolderRemovesNothing) {
  ScopedTempDir dir;
  const fs::path folders[] = {dir.path() / "none"};
  EXPECT_EQ(std::vector<std::string>{}, RemoveStaleTemporaries(folders));
}

TEST(TemporaryFiles, AFileMadeIsLockedAndItsOwnersAloneWhateverTheUmask) {
  ScopedTempDir dir;
  int fd = -1;
  fs::path path;
  // A umask that leaves no bit, as a user's may.
  const mode_t saved = ::umask(0666);
  const int made = CreateLockedTemporary(dir.path(), &fd, &path);
  ::umask(saved);
  ASSERT_EQ(0, made);
  EXPECT_EQ(dir.path(), path.parent_path());
  EXPECT_TRUE(IsTemporaryName(path.filename().string())) << path;
  struct stat facts {};
  ASSERT_EQ(0, ::fstat(fd, &facts));
  EXPECT_EQ(0600u, facts.st_mode & 07777);
  int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(0, ::flock(other, LOCK_EX | LOCK_NB));
  EXPECT_EQ(EWOULDBLOCK, errno);
  ::close(other);
  const fs::path folders[] = {dir.path()};
  EXPECT_EQ(std::vector<std::string>{}, RemoveStaleTemporaries(folders));
  EXPECT_TRUE(fs::exists(path));
  ::close(fd);
  // Its run gone, it is stale.
  EXPECT_EQ(1u, RemoveStaleTemporaries(folders).size());

  // A folder that is not there gives the system's reason.
  EXPECT_EQ(ENOENT, CreateLockedTemporary(dir.path() / "none", &fd, &path));
  EXPECT_EQ(-1, fd);
}

// Runs that start while others make their files: a clean-up going round
// the folder the whole time must never take a file being made or written
// for one left behind. Without the no-permission-bits step, the moment
// between a file's creation and its lock is such a gap.
TEST(TemporaryFiles, ACleanUpNeverTakesAFileBeingMade) {
  ScopedTempDir dir;
  const fs::path folders[] = {dir.path()};
  std::atomic<bool> making{true};
  std::atomic<int> wronglyRemoved{0};
  std::vector<std::thread> cleaners;
  for (int c = 0; c < 2; ++c) {
    cleaners.emplace_back([&] {
      while (making) {
        wronglyRemoved += static_cast<int>(RemoveStaleTemporaries(folders).size());
      }
    });
  }
  constexpr int kMakers = 4;
  constexpr int kFilesEach = 2000;
  std::atomic<int> lost{0};
  std::vector<std::thread> makers;
  for (int m = 0; m < kMakers; ++m) {
    makers.emplace_back([&] {
      for (int i = 0; i < kFilesEach; ++i) {
        int fd = -1;
        fs::path path;
        if (CreateLockedTemporary(dir.path(), &fd, &path) != 0) {
          ++lost;
          continue;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino) {
          ++lost;
        }
        ::unlink(path.c_str());
        ::close(fd);
      }
    });
  }
  for (std::thread& maker : makers) {
    maker.join();
  }
  making = false;
  for (std::thread& cleaner : cleaners) {
    cleaner.join();
  }
  EXPECT_EQ(0, wronglyRemoved.load());
  EXPECT_EQ(0, lost.load());
}

}  // namespace
}  // namespace talvern
