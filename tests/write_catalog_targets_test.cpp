// What the write-back's FILE may be, on the built binary: standard output,
// a symbolic link, a named pipe, a device; and what it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The example after a run, and the catalog its database gives, written to
// a file outside the folder so that the folder holds only the run's files.
struct Prepared {
  fs::path folder;
  std::string catalog;
};

Prepared Prepare(const ScopedTempDir& dir) {
  Prepared prepared{PrepareExample(dir), ""};
  EXPECT_EQ(0, RunTalvern(prepared.folder).exitCode);
  ShellResult wanted = RunTalvern(prepared.folder, "--write-catalog ../WANTED.QEL");
  EXPECT_EQ(0, wanted.exitCode) << wanted.err;
  prepared.catalog = ReadFile(dir.path() / "WANTED.QEL");
  EXPECT_FALSE(prepared.catalog.empty());
  return prepared;
}

std::string WroteLine(const std::string& target) {
  return "Wrote 15 entries and 7 continuation lines to " + target + "; skipped 0 deleted records\n";
}

// The kind of what `path` names itself (S_IFIFO, ...), 0 when nothing does.
mode_t KindOf(const fs::path& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0 ? facts.st_mode & S_IFMT : 0;
}

// Whether a device may be made here; a failure under CI, which runs as root.
bool MayMakeDevices() {
  if (::geteuid() == 0) {
    return true;
  }
  EXPECT_FALSE(UnderCi()) << "CI runs as root, which may make a device";
  return false;
}

void MakeNode(const fs::path& path, mode_t kind, dev_t device) {
  ASSERT_EQ(0, ::mknod(path.c_str(), kind | 0666, device)) << std::strerror(errno);
}

// "-" and /dev/stdout, to a file and to a pipe: the bytes a file gets, the
// count line on standard error, nothing made in the folder. Run as a user
// who may not write in /dev, so that a write-back taking /dev/stdout for a
// file to replace fails instead of putting a file in the link's place.
TEST(WriteCatalogTargets, StandardOutputGetsTheBytesAFileGets) {
  ScopedTempDir dir;
  Prepared example = Prepare(dir);
  std::optional<std::string> user = AsUnprivilegedOwner(dir.path(), example.folder);
  if (!user) {
    GTEST_SKIP() << "setpriv is missing";
  }
  const std::vector<std::string> before = Listing(example.folder);
  const fs::path status = dir.path() / "status";
  const struct Case {
    const char* target;
    const char* shown;
    bool piped;
  } cases[] = {
      {"-", "standard output", false},
      {"/dev/stdout", "/dev/stdout", false},
      {"-", "standard output", true},
      {"/dev/stdout", "/dev/stdout", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.piped ? " to a pipe" : " to a file"));
    const std::string command = *user + Quoted(TALVERN_BINARY) + " --write-catalog " + c.target +
                                "; echo $? >" + Quoted(status);
    ShellResult write = RunIn(example.folder, c.piped ? "{ " + command + "; } | cat" : command);
    EXPECT_EQ("0\n", ReadFile(status));
    EXPECT_EQ(WroteLine(c.shown), write.err);
    EXPECT_EQ(example.catalog, write.out);
    EXPECT_EQ(before, Listing(example.folder));
  }
}

// A named pipe (with a reader) and a character device are written through
// and stay what they are.
TEST(WriteCatalogTargets, ANamedPipeAndADeviceAreWrittenThroughAndStayWhatTheyAre) {
  ScopedTempDir dir;
  Prepared example = Prepare(dir);
  const fs::path pipe = example.folder / "PIPE.QEL";
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
  const fs::path got = dir.path() / "got";
  // The reader started in the background, before the write-back; bounded,
  // should the pipe never be opened for writing.
  ShellResult write = RunShell(
      "cd " + Quoted(example.folder) + " || exit 126; timeout 60 cat PIPE.QEL >" + Quoted(got) +
      " & " + Quoted(TALVERN_BINARY) + " --write-catalog PIPE.QEL; status=$?; wait; exit $status");
  EXPECT_EQ(0, write.exitCode) << write.err;
  EXPECT_EQ(WroteLine("PIPE.QEL"), write.out);
  EXPECT_EQ("", write.err);
  EXPECT_EQ(example.catalog, ReadFile(got));
  EXPECT_EQ(S_IFIFO, KindOf(pipe));

  if (!MayMakeDevices()) {
    GTEST_SKIP() << "only root may make a device: the device case is skipped";
  }
  // The numbers of /dev/null, which takes whatever is written to it.
  const fs::path node = example.folder / "NULL.QEL";
  const dev_t device = makedev(1, 3);
  ASSERT_NO_FATAL_FAILURE(MakeNode(node, S_IFCHR, device));
  const std::vector<std::string> before = Listing(example.folder);
  write = RunTalvern(example.folder, "--write-catalog NULL.QEL");
  EXPECT_EQ(0, write.exitCode) << write.err;
  EXPECT_EQ(WroteLine("NULL.QEL"), write.out);
  struct stat facts {};
  ASSERT_EQ(0, ::lstat(node.c_str(), &facts));
  EXPECT_EQ(S_IFCHR, facts.st_mode & S_IFMT);
  EXPECT_EQ(device, facts.st_rdev);
  EXPECT_EQ(before, Listing(example.folder));
}

// The binary started with `arguments` in `folder`, its standard output and
// error going to files, the stop signals at their default actions.
pid_t Start(const fs::path& folder, const std::vector<std::string>& arguments, const fs::path& out,
            const fs::path& err) {
  std::vector<char*> argv{const_cast<char*>(TALVERN_BINARY)};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = ::open("/dev/null", O_RDONLY);
    int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outFd < 0 || errFd < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    ::dup2(in, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execv(TALVERN_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Whether `pid` sleeps in an open: its system call, as /proc shows it for
// a process that waits in one, is open or openat.
bool WaitsInOpen(pid_t pid) {
  std::string call = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  std::string number = call.substr(0, call.find(' '));
#ifdef SYS_open
  if (number == std::to_string(SYS_open)) {
    return true;
  }
#endif
  return number == std::to_string(SYS_openat);
}

// Waits until `pid` is seen twice in a row in an open: the open of a named
// pipe that waits, not one that goes by.
testing::AssertionResult SeenWaitingInOpen(pid_t pid) {
  auto deadline = Clock::now() + std::chrono::seconds(30);
  int seen = 0;
  while (seen < 2 && Clock::now() < deadline) {
    seen = WaitsInOpen(pid) ? seen + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (seen < 2) {
    return testing::AssertionFailure() << "process " << pid << " was never seen waiting in open";
  }
  return testing::AssertionSuccess();
}

// The exit status of `pid`, -1 when it did not exit within `most` seconds
// (it is killed then) or was killed by a signal.
int WaitForExit(pid_t pid, int most = 60) {
  auto deadline = Clock::now() + std::chrono::seconds(most);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "process " << pid << " did not end within " << most << " s";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A named pipe with no reader holds the write-back in its open; a stop
// signal ends the wait and the write-back as any other stop does.
TEST(WriteCatalogTargets, AStopWhileANamedPipeWaitsForItsReaderStopsTheWriteBack) {
  ScopedTempDir dir;
  Prepared example = Prepare(dir);
  const fs::path pipe = example.folder / "PIPE.QEL";
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
  const std::vector<std::string> before = Listing(example.folder);
  const struct Case {
    int signal;
    int exitCode;
    const char* message;
  } cases[] = {
      {SIGTERM, 143, "talvern: Terminated; nothing was written\n"},
      {SIGINT, 130, "talvern: Interrupted; nothing was written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const fs::path out = dir.path() / "out";
    const fs::path err = dir.path() / "err";
    pid_t pid = Start(example.folder, {"--write-catalog", "PIPE.QEL"}, out, err);
    ASSERT_GT(pid, 0) << std::strerror(errno);
    EXPECT_TRUE(SeenWaitingInOpen(pid));
    ::kill(pid, c.signal);
    EXPECT_EQ(c.exitCode, WaitForExit(pid));
    EXPECT_EQ("", ReadFile(out));
    EXPECT_EQ(c.message, ReadFile(err));
    EXPECT_EQ(S_IFIFO, KindOf(pipe));
    EXPECT_EQ(before, Listing(example.folder));
  }
}

// The faults a write-back may meet before it opens FILE: one of the
// database (the version byte of another format) and one of TALVERN.DEF,
// met before FILE is looked at.
struct EarlyFault {
  const char* what;
  std::function<void(const fs::path&)> make;
  std::string message;
};

const std::vector<EarlyFault> kEarlyFaults = {
    {"a damaged database",
     [](const fs::path& folder) {
       std::string bytes = ReadFile(folder / "TALVERN.DBF");
       bytes[0] = 0x30;
       WriteFile(folder / "TALVERN.DBF", bytes);
     },
     "talvern: TALVERN.DBF: version byte 0x30: only dBASE III files (0x03, 0x83) are read\n"},
    {"a fault in TALVERN.DEF",
     [](const fs::path& folder) { Replace(folder / "TALVERN.DEF", "CMP  code", "CMP\r\nx"); },
     "talvern: Illegal function call in TALVERN.DEF line 2 (no space after the default code)\n"},
};

// The README's recipe, a reader waiting at a named pipe while the
// write-back runs, with a write-back that fails before it opens the pipe:
// the reader sees the end of the file and ends, and talvern's exit status
// tells the failure.
TEST(WriteCatalogTargets, AWriteBackThatFailsEndsTheWaitOfTheReaderAtANamedPipe) {
  for (const EarlyFault& fault : kEarlyFaults) {
    SCOPED_TRACE(fault.what);
    ScopedTempDir dir;
    Prepared example = Prepare(dir);
    ASSERT_NO_FATAL_FAILURE(fault.make(example.folder));
    const fs::path pipe = example.folder / "PIPE";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
    const fs::path copy = dir.path() / "COPY.QEL";
    pid_t reader = ::fork();
    if (reader == 0) {
      const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(out, 1) < 0) {
        ::_exit(126);
      }
      ::execlp("cat", "cat", pipe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(reader, 0) << std::strerror(errno);
    EXPECT_TRUE(SeenWaitingInOpen(reader));
    ShellResult write = RunTalvern(example.folder, "--write-catalog PIPE");
    EXPECT_EQ(2, write.exitCode);
    EXPECT_EQ(fault.message, write.err);
    EXPECT_EQ(0, WaitForExit(reader, 10));
    EXPECT_EQ("", ReadFile(copy));
    EXPECT_EQ(S_IFIFO, KindOf(pipe));
  }
}

// A write-back that fails opens no other FILE for writing: a character
// device (which an open may rewind or hang up) and a file stay untouched,
// as the fault shim, which stops at any such open, sees.
TEST(WriteCatalogTargets, AWriteBackThatFailsLeavesADeviceAndAFileAlone) {
  if (!MayMakeDevices()) {
    GTEST_SKIP() << "only root may make a device";
  }
  for (const EarlyFault& fault : kEarlyFaults) {
    ScopedTempDir dir;
    Prepared example = Prepare(dir);
    ASSERT_NO_FATAL_FAILURE(fault.make(example.folder));
    ASSERT_NO_FATAL_FAILURE(MakeNode(example.folder / "NULL.QEL", S_IFCHR, makedev(1, 3)));
    WriteFile(example.folder / "NEW.QEL", "an earlier catalog\r\n");
    const FolderContents before = FactsOf(example.folder);
    for (const char* target : {"NULL.QEL", "NEW.QEL"}) {
      SCOPED_TRACE(std::string(fault.what) + ", " + target);
      ShellResult write =
          RunIn(example.folder, WithFaults("forbid-changes") + Quoted(TALVERN_BINARY) +
                                    " --write-catalog " + target);
      EXPECT_EQ(2, write.exitCode);
      EXPECT_EQ(fault.message, write.err);
      EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, FactsOf(example.folder)));
    }
  }
}

// A link is followed, however many, to a file or to a name not there yet,
// in another folder too: the file is replaced (keeping its mode) through a
// temporary file beside it, after the clean-up of that folder, and every
// link stays as it was.
TEST(WriteCatalogTargets, ALinkIsFollowedAndStaysALink) {
  const struct Case {
    const char* what;
    bool earlier;  // whether the file the links lead to is there before
    bool elsewhere;
    int links;
  } cases[] = {
      {"a link to a file", true, false, 1},
      {"a link that leads nowhere", false, false, 1},
      {"a chain of links to a file in another folder", true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    Prepared example = Prepare(dir);
    const fs::path folder = c.elsewhere ? dir.path() / "out" : example.folder;
    const fs::path file = folder / "NEW.QEL";
    fs::create_directories(folder);
    if (c.earlier) {
      WriteFile(file, "earlier");
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    // Left by a run that did not end, in the folder the file is in.
    const fs::path stale = folder / ".talvern-abc123";
    WriteFile(stale, "left");
    // LINK1 -> LINK2 -> ... -> the file, each but the last relative.
    std::vector<std::pair<fs::path, fs::path>> links;
    for (int i = 1; i <= c.links; ++i) {
      fs::path to = i == c.links ? (c.elsewhere ? file : fs::path("NEW.QEL"))
                                 : fs::path("LINK" + std::to_string(i + 1));
      links.emplace_back(example.folder / ("LINK" + std::to_string(i)), to);
      fs::create_symlink(to, links.back().first);
    }
    std::vector<std::string> before = Listing(folder);
    std::erase(before, stale.filename().string());
    if (!c.earlier) {
      before.push_back("NEW.QEL");
      std::sort(before.begin(), before.end());
    }

    ShellResult write = RunTalvern(example.folder, "--write-catalog LINK1");
    EXPECT_EQ(0, write.exitCode) << write.err;
    EXPECT_EQ(WroteLine("LINK1"), write.out);
    EXPECT_EQ("talvern: removed " + stale.string() + ", left by a run that did not end\n",
              write.err);
    EXPECT_EQ(example.catalog, ReadFile(file));
    if (c.earlier) {
      EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                fs::status(file).permissions());
    }
    for (const auto& [link, to] : links) {
      std::error_code error;
      EXPECT_EQ(to, fs::read_symlink(link, error)) << link << " is no longer that link";
    }
    EXPECT_EQ(before, Listing(folder));
  }
}

// Makes a socket bound to `path`, which stays after the descriptor is
// closed.
void MakeSocket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  ::close(fd);
  ASSERT_EQ(0, bound) << std::strerror(error);
}

// The bytes of the run's own files in `folder`.
FolderContents RunsFiles(const fs::path& folder) {
  FolderContents contents;
  for (const char* name : {"TALVERN.DEF", "CATALOG.QEL", "TALVERN.DBF", "TALVERN.SUM"}) {
    contents[name] = ReadFile(folder / name);
  }
  return contents;
}

// Refused before anything is written: standard output that is one of the
// run's own files (exit 2, as such a FILE is), and what cannot take a
// catalog (exit 1). Every file stays as it was, and so does each target.
TEST(WriteCatalogTargets, OwnFilesOnStandardOutputAndWhatCannotTakeACatalogAreRefused) {
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* arguments;
    int exitCode;
    const char* message;
    bool device = false;
  } cases[] = {
      {"standard output that is the catalog", nullptr, "--write-catalog - >>CATALOG.QEL", 2,
       "Will not write into CATALOG.QEL, the catalog TALVERN.DEF names, which is standard "
       "output: write it elsewhere and move it"},
      // A link of its own to /dev/stdout, which a version that replaced
      // links would replace, and not /dev/stdout itself.
      {"a link to /dev/stdout that is the database",
       [](const fs::path& folder) { fs::create_symlink("/dev/stdout", folder / "NEW.QEL"); },
       "--write-catalog NEW.QEL >>TALVERN.DBF", 2,
       "Will not write into TALVERN.DBF, the database TALVERN.DEF names, which is standard "
       "output: write it elsewhere and move it"},
      {"a link to a folder",
       [](const fs::path& folder) {
         fs::create_directory(folder / "SUB");
         fs::create_symlink("SUB", folder / "NEW.QEL");
       },
       "--write-catalog NEW.QEL", 1, "Cannot write NEW.QEL: Is a directory"},
      {"a link in a circle",
       [](const fs::path& folder) { fs::create_symlink("NEW.QEL", folder / "NEW.QEL"); },
       "--write-catalog NEW.QEL", 1, "Cannot write NEW.QEL: Too many levels of symbolic links"},
      {"a socket", [](const fs::path& folder) { MakeSocket(folder / "NEW.QEL"); },
       "--write-catalog NEW.QEL", 1,
       "Cannot write NEW.QEL: a socket has that name, which cannot be opened as a file (give - "
       "and pipe standard output to a program that connects to it)"},
      // Last: only root may make it.
      {"a block device",
       [](const fs::path& folder) { MakeNode(folder / "NEW.QEL", S_IFBLK, makedev(7, 0)); },
       "--write-catalog NEW.QEL", 1, "Cannot write NEW.QEL: a block device has that name", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.device && !MayMakeDevices()) {
      GTEST_SKIP() << "only root may make a device: the block device case is skipped";
    }
    ScopedTempDir dir;
    Prepared example = Prepare(dir);
    if (c.make) {
      ASSERT_NO_FATAL_FAILURE(c.make(example.folder));
    }
    const mode_t kind = KindOf(example.folder / "NEW.QEL");
    const std::vector<std::string> names = Listing(example.folder);
    const FolderContents before = RunsFiles(example.folder);
    ShellResult write = RunTalvern(example.folder, c.arguments);
    EXPECT_EQ(c.exitCode, write.exitCode);
    EXPECT_EQ("", write.out);
    EXPECT_EQ("talvern: " + std::string(c.message) + "\n", write.err);
    EXPECT_EQ(before, RunsFiles(example.folder));
    EXPECT_EQ(names, Listing(example.folder));
    EXPECT_EQ(kind, KindOf(example.folder / "NEW.QEL"));
  }
}

// A write that fails midway on standard output (EIO after two writes,
// from a shim) is exit 1, naming the bytes that got there: the catalog's
// start.
TEST(WriteCatalogTargets, AWriteThatFailsMidwayNamesWhatReachedStandardOutput) {
  ScopedTempDir dir;
  Prepared example = Prepare(dir);
  ShellResult write = RunIn(example.folder, WithFaults("stdout-writes=2") + Quoted(TALVERN_BINARY) +
                                                " --write-catalog -");
  EXPECT_EQ(1, write.exitCode);
  ASSERT_GT(write.out.size(), 0u);
  ASSERT_LT(write.out.size(), example.catalog.size());
  EXPECT_EQ(example.catalog.substr(0, write.out.size()), write.out);
  EXPECT_EQ("talvern: Cannot write standard output: Input/output error; only the first " +
                std::to_string(write.out.size()) + " bytes reached it\n",
            write.err);
}

}  // namespace
}  // namespace talvern
