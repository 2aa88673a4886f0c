#include "commit/durable_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commit/temporary_files.h"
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
    ASSERT_EQ("ok", TextOf(file.Open(target, "OUT.DBF")));
    // The temporary file lies beside the target, of the program's form
    // (hidden from listings by its leading "."), and locked while open.
    const std::vector<std::string> names = Listing(dir.path());
    ASSERT_EQ(2u, names.size());
    EXPECT_TRUE(IsTemporaryName(names[0])) << names[0];
    EXPECT_EQ("OUT.DBF", names[1]);
    int other = ::open((dir.path() / names[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(0, ::flock(other, LOCK_EX | LOCK_NB));
    EXPECT_EQ(EWOULDBLOCK, errno);
    ::close(other);
    ASSERT_EQ("ok", TextOf(file.Write("new")));
    EXPECT_EQ("earlier", ReadFile(target));
    // Dropped without Commit: the temporary file goes, the target stays.
  }
  EXPECT_EQ("earlier", ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"OUT.DBF"}, Listing(dir.path()));

  DurableFile file;
  ASSERT_EQ("ok", TextOf(file.Open(target, "OUT.DBF")));
  ASSERT_EQ("ok", TextOf(file.Write("new")));
  std::vector<std::string> warnings;
  ASSERT_EQ("ok", TextOf(file.Commit(&warnings)));
  EXPECT_EQ(std::vector<std::string>{}, warnings);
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

// While its run writes it, a temporary file is its owner's alone (0600),
// so that owner's next run can look at it whatever the umask; the target
// takes its mode at the commit: the earlier file's, or 0666 less the umask.
TEST(DurableFile, TheTargetTakesItsModeAtTheCommit) {
  const struct Case {
    const char* what;
    std::optional<mode_t> earlier;
    mode_t umask;
    mode_t expected;
  } cases[] = {
      {"the earlier file's mode", 0640, 022, 0640},
      {"a new file under the usual umask", std::nullopt, 022, 0644},
      {"a new file under a umask of 0666", std::nullopt, 0666, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path target = dir.path() / "OUT.DBF";
    if (c.earlier) {
      WriteFile(target, "earlier");
      ASSERT_EQ(0, ::chmod(target.c_str(), *c.earlier));
    }
    const mode_t saved = ::umask(c.umask);
    DurableFile file;
    Status opened = file.Open(target, "OUT.DBF");
    ::umask(saved);
    ASSERT_EQ("ok", TextOf(opened));
    // The temporary file beside the target, its owner's alone.
    struct stat facts {};
    int temporaries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      if (IsTemporaryName(entry.path().filename().string())) {
        ++temporaries;
        ASSERT_EQ(0, ::stat(entry.path().c_str(), &facts));
        EXPECT_EQ(0600u, facts.st_mode & 07777);
      }
    }
    EXPECT_EQ(1, temporaries);
    ASSERT_EQ("ok", TextOf(file.Write("new")));
    std::vector<std::string> warnings;
    ASSERT_EQ("ok", TextOf(file.Commit(&warnings)));
    ASSERT_EQ(0, ::stat(target.c_str(), &facts));
    EXPECT_EQ(c.expected, facts.st_mode & 07777);
  }
}

TEST(DurableFile, CommitTogetherReplacesInOrderAndStopsAtTheFirstFailure) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() / "SUB");
  const fs::path first = dir.path() / "OUT.DBF";
  const fs::path beside = dir.path() / "OUT.SUM";
  const fs::path elsewhere = dir.path() / "SUB" / "OUT.SUM";
  WriteFile(first, "earlier");
  WriteFile(beside, "earlier");
  std::vector<std::string> warnings;
  {
    // Side by side and in another folder: every target is replaced.
    DurableFile a, b, c;
    ASSERT_EQ("ok", TextOf(a.Open(first, "OUT.DBF")));
    ASSERT_EQ("ok", TextOf(b.Open(beside, "OUT.SUM")));
    ASSERT_EQ("ok", TextOf(c.Open(elsewhere, "SUB/OUT.SUM")));
    ASSERT_EQ("ok", TextOf(a.Write("a")));
    ASSERT_EQ("ok", TextOf(b.Write("b")));
    ASSERT_EQ("ok", TextOf(c.Write("c")));
    ASSERT_EQ("ok", TextOf(CommitTogether({&a, &b, &c}, &warnings)));
    EXPECT_TRUE(a.committed() && b.committed() && c.committed());
  }
  EXPECT_EQ("a", ReadFile(first));
  EXPECT_EQ("b", ReadFile(beside));
  EXPECT_EQ("c", ReadFile(elsewhere));

  // The second cannot be renamed (its folder has gone away): the first is
  // replaced, the second reports its failure and the third is left as it was.
  fs::create_directory(dir.path() / "GONE");
  DurableFile a, b, c;
  ASSERT_EQ("ok", TextOf(a.Open(first, "OUT.DBF")));
  ASSERT_EQ("ok", TextOf(b.Open(dir.path() / "GONE" / "OUT.SUM", "GONE/OUT.SUM")));
  ASSERT_EQ("ok", TextOf(c.Open(beside, "OUT.SUM")));
  ASSERT_EQ("ok", TextOf(a.Write("a2")));
  ASSERT_EQ("ok", TextOf(b.Write("b2")));
  ASSERT_EQ("ok", TextOf(c.Write("c2")));
  fs::rename(dir.path() / "GONE", dir.path() / "MOVED");
  EXPECT_EQ("Cannot write GONE/OUT.SUM: No such file or directory",
            TextOf(CommitTogether({&a, &b, &c}, &warnings)));
  EXPECT_TRUE(a.committed());
  EXPECT_FALSE(b.committed());
  EXPECT_FALSE(c.committed());
  EXPECT_EQ("a2", ReadFile(first));
  EXPECT_EQ("b", ReadFile(beside));
}

TEST(DurableFile, ASymbolicLinkAtTheTargetIsReplacedNotFollowed) {
  ScopedTempDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere.txt";
  WriteFile(elsewhere, "not to be written");
  const fs::path target = dir.path() / "OUT.DBF";
  fs::create_symlink(elsewhere, target);
  DurableFile file;
  ASSERT_EQ("ok", TextOf(file.Open(target, "OUT.DBF")));
  ASSERT_EQ("ok", TextOf(file.Write("new")));
  std::vector<std::string> warnings;
  ASSERT_EQ("ok", TextOf(file.Commit(&warnings)));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ("new", ReadFile(target));
  EXPECT_EQ("not to be written", ReadFile(elsewhere));
}

TEST(DurableFile, RefusesWhatCouldNotBeWrittenInPlace) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() / "FOLDER.DBF");
  DurableFile file;
  Status refused = file.Open(dir.path() / "FOLDER.DBF", "FOLDER.DBF");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(ErrorKind::kOutput, refused.error().kind);
  EXPECT_EQ("Cannot write FOLDER.DBF: Is a directory", refused.error().text);
  EXPECT_EQ(FileErrorCode::kAccessDenied, file.failure().code);
  refused = file.Open(dir.path() / "missing" / "OUT.DBF", "missing/OUT.DBF");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(ErrorKind::kOutput, refused.error().kind);
  EXPECT_EQ("Cannot write missing/OUT.DBF: No such file or directory", refused.error().text);
  EXPECT_EQ(FileErrorCode::kPathNotFound, file.failure().code);
  EXPECT_TRUE(file.failure().missing);
  EXPECT_FALSE(file.Write("x").ok());

  // A socket (as a device or a named pipe) would be put out of its place
  // by the rename.
  const fs::path socketPath = dir.path() / "SOCKET.SUM";
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  refused = file.Open(socketPath, "SOCKET.SUM");
  ::close(listener);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(ErrorKind::kOutput, refused.error().kind);
  EXPECT_EQ("Cannot write SOCKET.SUM: a socket has that name", refused.error().text);
  EXPECT_TRUE(file.failureInWords());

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
    Status created = attempt.Open(readOnly, "KEEP.DBF");
    ::_exit(!created.ok() && created.error().kind == ErrorKind::kOutput &&
                    created.error().text == "Cannot write KEEP.DBF: Permission denied" &&
                    attempt.failure().code == FileErrorCode::kAccessDenied
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("kept", ReadFile(readOnly));
  EXPECT_EQ((std::vector<std::string>{"FOLDER.DBF", "KEEP.DBF", "SOCKET.SUM"}),
            Listing(dir.path()));
}

TEST(DurableFile, AFullDiskIsReportedAndLeavesTheTargetAlone) {
  ScopedTempDir dir;
  const fs::path target = dir.path() / "OUT.DBF";
  WriteFile(target, "earlier");
  // A file-size limit stands in for the full disk.
  rlimit saved{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
  void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 100;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
  DurableFile file;
  Status opened = file.Open(target, "OUT.DBF");
  Status written = file.Write(std::string(200, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_EQ("ok", TextOf(opened));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(ErrorKind::kOutput, written.error().kind);
  EXPECT_EQ("Disk full writing OUT.DBF", written.error().text);
  EXPECT_TRUE(file.failure().diskFull);
  EXPECT_FALSE(file.committed());
  EXPECT_EQ("earlier", ReadFile(target));
  EXPECT_EQ(std::vector<std::string>{"OUT.DBF"}, Listing(dir.path()));
}

}  // namespace
}  // namespace talvern
