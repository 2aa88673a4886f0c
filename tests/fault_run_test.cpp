// Runs the built binary against real faults: file-size limits set in the
// child, a full file system, and stop signals sent at chosen moments, on a
// pipe and on a terminal. After each the earlier outputs must be there byte
// for byte, valid, with no temporary file left beside them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commit/temporary_files.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeader = 385;
constexpr std::size_t kRecord = 447;
constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGQUIT, SIGTERM};

// What the run says on its way out, for each stop signal.
const char* StopWord(int signal) {
  switch (signal) {
    case SIGHUP:
      return "Hangup";
    case SIGQUIT:
      return "Quit";
    case SIGTERM:
      return "Terminated";
    default:
      return "Interrupted";
  }
}

struct Outcome {
  int exitCode = -1;  // -1 when a signal ended the process
  int killedBy = 0;   // that signal
  std::string out;    // the screen, printed as text
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return text;
}

// The program running in `folder` with its output on pipes.
class Child {
 public:
  struct Options {
    std::optional<rlim_t> fileSizeLimit;
    // A stop signal the child sends itself while it holds them, before it
    // starts the program: surely waiting when the program begins, for it
    // to take. 0: none, and the stop signals are not held.
    int pendingStopSignal = 0;
    std::optional<mode_t> umask;
    // Faults of tests/shims/fault_shim.cpp, loaded when not empty.
    std::string faults;
    // The program's arguments.
    std::vector<std::string> arguments;
  };

  Child(const fs::path& folder, const Options& options) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : kStopSignals) {
      sigaddset(&stops, signal);
    }
    std::vector<char*> argv{const_cast<char*>(TALVERN_BINARY)};
    for (const std::string& argument : options.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    sigset_t before;
    // Blocked across the fork, so no signal can reach the child before it
    // runs the program.
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    pid_ = ::fork();
    if (pid_ == 0) {
      for (int signal : kStopSignals) {
        ::signal(signal, SIG_DFL);
      }
      ::signal(SIGXFSZ, SIG_DFL);
      ::signal(SIGPIPE, SIG_DFL);
      if (options.pendingStopSignal == 0) {
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
      } else {
        ::kill(::getpid(), options.pendingStopSignal);
      }
      if (options.fileSizeLimit) {
        rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
          ::_exit(126);
        }
      }
      if (options.umask) {
        ::umask(*options.umask);
      }
      if (!options.faults.empty()) {
        for (const auto& [name, value] : FaultShimEnvironment(options.faults)) {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      int none = ::open("/dev/null", O_RDONLY);
      ::dup2(none, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      if (::chdir(folder.c_str()) != 0) {
        ::_exit(126);
      }
      ::execv(TALVERN_BINARY, argv.data());
      ::_exit(127);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (pid_ < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
  }

  ~Child() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) {
      ::close(outFd_);
    }
    if (errFd_ >= 0) {
      ::close(errFd_);
    }
  }

  void Signal(int signal) { ::kill(pid_, signal); }

  bool Running() {
    if (done_) {
      return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      status_ = status;
    }
    return !done_;
  }

  // Waits for the end, at most a minute.
  Outcome Wait() {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Running() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Outcome outcome;
    if (Running()) {
      ADD_FAILURE() << "the run did not end within 60 s";
      return outcome;
    }
    outcome.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    outcome.killedBy = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    outcome.out = ReadAll(outFd_);
    outcome.err = ReadAll(errFd_);
    return outcome;
  }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool done_ = false;
  int status_ = 0;
};

Child::Options WithFileSizeLimit(rlim_t limit) {
  Child::Options options;
  options.fileSizeLimit = limit;
  return options;
}

Outcome RunChild(const fs::path& folder, const Child::Options& options = {}) {
  Child child(folder, options);
  return child.Wait();
}

std::uint32_t Le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// What a reader needs of a dBASE III file: the header's count of records
// that are all there, the header's end, and the end mark after the last.
void ExpectValidDatabase(const std::string& bytes) {
  ASSERT_GE(bytes.size(), 66u);
  EXPECT_EQ(3, bytes[0]);
  const std::uint32_t headerLength = Le(bytes, 8, 2);
  const std::uint32_t recordLength = Le(bytes, 10, 2);
  const std::uint32_t count = Le(bytes, 4, 4);
  ASSERT_LT(headerLength, bytes.size());
  EXPECT_EQ('\x0D', bytes[headerLength - 1]);
  EXPECT_EQ(headerLength + static_cast<std::size_t>(count) * recordLength + 1, bytes.size());
  EXPECT_EQ('\x1A', bytes.back());
}

// Entries of `folder` whose names begin with ".", as the run's temporary
// files do; the tests' folders hold no other.
std::vector<std::string> TemporaryFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      found.push_back(name);
    }
  }
  return found;
}

// Outputs of an earlier run, put in place before a run that must not
// replace them.
struct EarlierOutputs {
  std::string database;
  std::string summary;

  void PlaceIn(const fs::path& databaseFolder, const fs::path& summaryFolder) const {
    WriteFile(databaseFolder / "TALVERN.DBF", database);
    WriteFile(summaryFolder / "TALVERN.SUM", summary);
  }

  // Byte for byte as placed, still valid, and nothing of the run left.
  void ExpectUntouchedIn(const fs::path& databaseFolder, const fs::path& summaryFolder) const {
    std::string now = ReadFile(databaseFolder / "TALVERN.DBF");
    EXPECT_TRUE(now == database) << "the earlier database changed: " << now.size() << " bytes";
    ExpectValidDatabase(now);
    EXPECT_EQ(summary, ReadFile(summaryFolder / "TALVERN.SUM"));
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(databaseFolder));
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(summaryFolder));
  }
};

// A copy of the shipped example with the folders its setup script builds.
fs::path Example(const fs::path& folder) {
  EXPECT_TRUE(PrepareExample(folder));
  return folder;
}

// The outputs of a normal run of the example searching only its first
// folder: valid, and unlike what the full example writes.
EarlierOutputs EarlierExampleOutputs(const fs::path& scratch) {
  fs::path folder = Example(scratch / "earlier");
  Replace(folder / "TALVERN.DEF", "2  directories", "1  directories");
  Outcome run = RunChild(folder);
  EXPECT_EQ(0, run.exitCode) << run.err;
  EarlierOutputs earlier{ReadFile(folder / "TALVERN.DBF"), ReadFile(folder / "TALVERN.SUM")};
  EXPECT_NO_FATAL_FAILURE(ExpectValidDatabase(earlier.database));
  return earlier;
}

// A main line with its line end; `offline` puts the mark in column 33.
std::string MainLine(const std::string& name, bool offline) {
  return CatalogLine(name, "1", "01-01-90", offline ? '*' : ' ', "entry", "CMP") + "\r\n";
}

// A copy of the example in scratch/"run FOLDER" that writes its database
// as `database` (as TALVERN.DEF names it) into its folder `databaseFolder`,
// where the earlier database stands, the earlier summary in the copy's
// own folder: the copy's folder.
fs::path ExampleOverEarlierOutputs(const fs::path& scratch, const EarlierOutputs& earlier,
                                   const std::string& database, const std::string& databaseFolder) {
  const fs::path folder = Example(scratch / ("run " + databaseFolder));
  Replace(folder / "TALVERN.DEF", "TALVERN.DBF  the", database + "  the");
  fs::create_directories(folder / databaseFolder);
  earlier.PlaceIn(folder / databaseFolder, folder);
  return folder;
}

// A definition like the example's, with another database and search list.
std::string Definition(const std::string& database, const std::string& searchFolder) {
  return DefinitionText({.catalog = "CATALOG.QEL",
                         .defaultCode = "CMP",
                         .defaultDescription = "Found on disk>",
                         .database = database,
                         .searchList = {searchFolder}});
}

// What a run in a RunFolder says of its FILES folder after it.
const std::string kEmptyFilesWarning =
    "talvern: warning: search folder FILES\\ (TALVERN.DEF line 20) is empty; is its disk "
    "mounted?";

// Makes `folder` with an empty FILES folder to search, a TALVERN.DEF that
// searches it and writes `database`, and `catalog` as CATALOG.QEL.
fs::path RunFolder(const fs::path& folder, const std::string& database,
                   const std::string& catalog) {
  fs::create_directories(folder / "FILES");
  WriteFile(folder / "TALVERN.DEF", Definition(database, "FILES\\"));
  WriteFile(folder / "CATALOG.QEL", catalog);
  return folder;
}

TEST(FaultRun, AFileSizeLimitAnywhereReplacesNothing) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  const fs::path folder = Example(dir.path() / "run");
  // The example writes 15 records: a database of 385 + 15 x 447 + 1 bytes.
  struct Case {
    std::string where;
    rlim_t limit;
  };
  std::vector<Case> cases = {
      {"nothing may be written", 0},
      {"inside the header", 100},
      {"just before the header's end mark", kHeader},
      {"mid-record", kHeader + 3 * kRecord + 200},
  };
  for (std::size_t k = 0; k <= 15; ++k) {
    cases.push_back({"exactly after record " + std::to_string(k), kHeader + k * kRecord});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    earlier.PlaceIn(folder, folder);
    Outcome run = RunChild(folder, WithFileSizeLimit(c.limit));
    // Not killed by SIGXFSZ: the limit comes back as a failed write.
    EXPECT_EQ(0, run.killedBy);
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_EQ("talvern: db/LIB: Write fault; nothing was replaced\n", run.err);
    EXPECT_NE(std::string::npos, run.out.find("db/LIB: Write fault; nothing was replaced"));
    earlier.ExpectUntouchedIn(folder, folder);
  }

  // One byte more and the database fits; the summary is smaller still.
  earlier.PlaceIn(folder, folder);
  Outcome run = RunChild(folder, WithFileSizeLimit(kHeader + 15 * kRecord + 1));
  EXPECT_EQ(0, run.exitCode) << run.err;
  std::string database = ReadFile(folder / "TALVERN.DBF");
  EXPECT_EQ(kHeader + 15 * kRecord + 1, database.size());
  ExpectValidDatabase(database);
  EXPECT_NE(std::string::npos, ReadFile(folder / "TALVERN.SUM").find("   15 Total files placed"));
  EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
}

TEST(FaultRun, AFileSizeLimitOnTheSummaryReplacesNothing) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  // Forty entries whose files are gone: 40 removal lines of 55 bytes and
  // the closing block, with a database of one empty header.
  const fs::path folder = dir.path() / "run";
  fs::create_directories(folder / "FILES");
  std::string catalog;
  for (int i = 0; i < 40; ++i) {
    catalog += MainLine("GONE" + std::to_string(i) + ".TXT", false);
  }
  WriteFile(folder / "CATALOG.QEL", catalog);
  WriteFile(folder / "TALVERN.DEF", Definition("TALVERN.DBF", "FILES\\"));
  const struct {
    const char* where;
    rlim_t limit;
  } cases[] = {
      {"among the removal lines", 1000},
      {"at the closing block", 40 * 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    earlier.PlaceIn(folder, folder);
    Outcome run = RunChild(folder, WithFileSizeLimit(c.limit));
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_EQ("talvern: Disk full writing TALVERN.SUM; nothing was replaced\n", run.err);
    earlier.ExpectUntouchedIn(folder, folder);
  }
}

// The writeback started while the outputs are written reports a fault of
// the disk for pages written: the run stops as at a failed write. A file
// system that cannot start one changes nothing. Each output is made larger
// than a piece of the writeback: the database by offline entries, the
// summary by entries whose files are gone.
TEST(FaultRun, AWriteFaultReportedByTheEarlyWritebackReplacesNothing) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  std::string offline;
  for (int i = 0; i < 20000; ++i) {
    offline += MainLine("F" + std::to_string(i) + ".TXT", true);
  }
  std::string gone;
  for (int i = 0; i < 160000; ++i) {
    gone += MainLine("G" + std::to_string(i) + ".TXT", false);
  }
  const fs::path database = RunFolder(dir.path() / "database", "TALVERN.DBF", offline);
  const fs::path summary = RunFolder(dir.path() / "summary", "TALVERN.DBF", gone);
  const struct {
    const char* what;
    fs::path folder;
    const char* faults;
    const char* err;
  } cases[] = {
      {"database, EIO", database, "writeback=5",
       "talvern: db/LIB: Write fault; nothing was replaced\n"},
      {"database, ENOSPC", database, "writeback=28",
       "talvern: db/LIB: Write fault; nothing was replaced\n"},
      {"summary, EIO", summary, "writeback=5",
       "talvern: Cannot write TALVERN.SUM: Input/output error; nothing was replaced\n"},
      {"summary, ENOSPC", summary, "writeback=28",
       "talvern: Disk full writing TALVERN.SUM; nothing was replaced\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    earlier.PlaceIn(c.folder, c.folder);
    Child::Options options;
    options.faults = c.faults;
    Outcome run = RunChild(c.folder, options);
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_EQ(c.err, run.err);
    earlier.ExpectUntouchedIn(c.folder, c.folder);
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(c.folder));
  }
  for (const fs::path& folder : {database, summary}) {
    SCOPED_TRACE(folder.filename().string());
    earlier.PlaceIn(folder, folder);
    Outcome plain = RunChild(folder);
    ASSERT_EQ(0, plain.exitCode) << plain.err;
    const std::string outputs[] = {ReadFile(folder / "TALVERN.DBF"),
                                   ReadFile(folder / "TALVERN.SUM")};
    earlier.PlaceIn(folder, folder);
    Child::Options options;
    options.faults = "writeback=22";
    Outcome unsupported = RunChild(folder, options);
    EXPECT_EQ(0, unsupported.exitCode) << unsupported.err;
    EXPECT_EQ(plain.err, unsupported.err);
    EXPECT_TRUE(outputs[0] == ReadFile(folder / "TALVERN.DBF"));
    EXPECT_TRUE(outputs[1] == ReadFile(folder / "TALVERN.SUM"));
  }
}

// A tmpfs of `bytes` mounted on `folder` for the life of the object.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const fs::path& folder, std::size_t bytes) : folder_(folder) {
    fs::create_directories(folder);
    std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = mounted_ ? "" : std::strerror(errno);
  }
  ~ScopedTmpfs() {
    if (mounted_) {
      ::umount(folder_.c_str());
    }
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string error_;
};

TEST(FaultRun, AFullFileSystemReplacesNothing) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "run";
  const fs::path out = folder / "OUT";
  fs::create_directories(folder / "FILES");
  WriteFile(folder / "TALVERN.DEF", Definition("OUT\\TALVERN.DBF", "FILES\\"));
  // The earlier outputs: a run of three entries, its database in the
  // small file system too.
  std::string small;
  for (int i = 0; i < 3; ++i) {
    small += MainLine("OLD" + std::to_string(i) + ".TXT", true);
  }
  // 1,500 entries need 670,886 bytes; the file system holds 92 pages, one
  // of them taken by the earlier database (1,727 bytes). The other 91 end
  // exactly after record 833 (385 + 833 x 447 = 91 x 4096), or, one page
  // more, in the middle of record 843.
  std::string large;
  for (int i = 0; i < 1500; ++i) {
    large += MainLine("F" + std::to_string(i) + ".TXT", true);
  }
  const struct {
    const char* where;
    std::size_t pages;
  } cases[] = {
      {"exactly at a record boundary", 92},
      {"mid-record", 93},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ScopedTmpfs tmpfs(out, c.pages * 4096);
    if (!tmpfs.mounted()) {
      if (UnderCi()) {
        FAIL() << "cannot mount a tmpfs under CI: " << tmpfs.error();
      }
      GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.error()
                   << "); the full file system is not tried";
    }
    WriteFile(folder / "CATALOG.QEL", small);
    Outcome first = RunChild(folder);
    ASSERT_EQ(0, first.exitCode) << first.err;
    const EarlierOutputs earlier{ReadFile(out / "TALVERN.DBF"), ReadFile(folder / "TALVERN.SUM")};
    ASSERT_EQ(kHeader + 3 * kRecord + 1, earlier.database.size());

    WriteFile(folder / "CATALOG.QEL", large);
    Outcome run = RunChild(folder);
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_EQ("talvern: db/LIB: Write fault; nothing was replaced\n", run.err);
    earlier.ExpectUntouchedIn(out, folder);
  }
}

// The disk full from each write to a file of the run's on, through the
// fault shim, so no file system of a fixed size is needed: the run that
// meets it stops and replaces nothing, whichever file it was writing; the
// first count it does not reach is a normal end.
TEST(FaultRun, ADiskFullAtEachWriteReplacesNothing) {
  ScopedTempDir dir;
  const fs::path folder = RunFolder(dir.path() / "run", "TALVERN.DBF", "");
  // Records in several blocks of 64 KiB (the offline entries), and a
  // summary of more than one (a line for each entry whose file is gone).
  std::string catalog;
  for (int i = 0; i < 3000; ++i) {
    catalog += MainLine("F" + std::to_string(i) + ".TXT", i % 2 == 0);
  }
  WriteFile(folder / "CATALOG.QEL", catalog);
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  int databaseFull = 0;
  int summaryFull = 0;
  for (int writes = 1;; ++writes) {
    SCOPED_TRACE("full from write " + std::to_string(writes));
    ASSERT_LT(writes, 100) << "the run never ended normally";
    earlier.PlaceIn(folder, folder);
    Child::Options options;
    options.faults = "full-disk=" + std::to_string(writes);
    Outcome run = RunChild(folder, options);
    if (run.exitCode == 0) {
      break;
    }
    EXPECT_EQ(1, run.exitCode) << run.err;
    if (run.err == "talvern: db/LIB: Write fault; nothing was replaced\n") {
      ++databaseFull;
    } else {
      EXPECT_EQ("talvern: Disk full writing TALVERN.SUM; nothing was replaced\n", run.err);
      ++summaryFull;
    }
    earlier.ExpectUntouchedIn(folder, folder);
  }
  // The database's header, its blocks and end, and the summary's lines.
  EXPECT_GT(databaseFull, 10);
  EXPECT_GT(summaryFull, 0);
}

// A folder that may be written but not read (mode 0311): files could be
// renamed into it, but it could not be opened to flush the renames, so the
// run refuses it before any work. Root may open any folder, so as root the
// binary runs as nobody, who owns the files.
TEST(FaultRun, AnOutputFolderThatCannotBeFlushedReplacesNothing) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  struct Case {
    const char* what;
    const char* database;
    const char* closed;  // the folder of mode 0311, in the run's folder
    const char* message;
  } cases[] = {
      {"the database's folder", "OUT\\TALVERN.DBF", "OUT",
       "Cannot open the folder of OUT/TALVERN.DBF to flush it: Permission denied"},
      {"the working folder, the summary's", "TALVERN.DBF", ".",
       "Cannot open the folder of TALVERN.SUM to flush it: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = ExampleOverEarlierOutputs(dir.path(), earlier, c.database, c.closed);
    const fs::path closed = folder / c.closed;
    std::optional<std::string> user = AsUnprivilegedOwner(dir.path(), folder);
    if (!user) {
      GTEST_SKIP() << "setpriv is missing";
    }
    fs::permissions(closed, static_cast<fs::perms>(0311));
    ShellResult run = RunIn(folder, *user + Quoted(TALVERN_BINARY));
    fs::permissions(closed, fs::perms::owner_all);
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_EQ("talvern: " + std::string(c.message) + "; nothing was replaced\n", run.err);
    earlier.ExpectUntouchedIn(closed, folder);
  }
}

// The folders' flush fails after both renames (EIO, from a shim): the
// outputs are in place all the same, which a warning for each folder and
// exit 0 say.
TEST(FaultRun, AFolderFlushThatFailsAfterTheRenamesIsAWarning) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  const fs::path reference = Example(dir.path() / "reference");
  ASSERT_EQ(0, RunChild(reference).exitCode);
  const std::string database = ReadFile(reference / "TALVERN.DBF");
  const std::string undo =
      " could not be flushed to disk (Input/output error): a crash may yet "
      "undo the replacement\n";
  struct Case {
    const char* what;
    const char* database;
    const char* databaseFolder;
    std::string warnings;
  } cases[] = {
      {"side by side", "TALVERN.DBF", ".",
       "talvern: warning: TALVERN.DBF and TALVERN.SUM were replaced, but their folder" + undo},
      {"in two folders", "OUT\\TALVERN.DBF", "OUT",
       "talvern: warning: OUT/TALVERN.DBF was replaced, but its folder" + undo +
           "talvern: warning: TALVERN.SUM was replaced, but its folder" + undo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder =
        ExampleOverEarlierOutputs(dir.path(), earlier, c.database, c.databaseFolder);
    const fs::path databaseFolder = folder / c.databaseFolder;
    Child::Options options;
    options.faults = "folder-fsync";
    Outcome run = RunChild(folder, options);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(c.warnings, run.err);
    EXPECT_TRUE(database == ReadFile(databaseFolder / "TALVERN.DBF"));
    EXPECT_TRUE(ReadFile(folder / "TALVERN.SUM")
                    .ends_with("Total files placed into " + std::string(c.database) + "\r\n"));
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(databaseFolder));
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
  }
}

constexpr int kOfflineLine = 2;
constexpr int kAddedLine = 3;
constexpr int kTotalLine = 6;

// The size of the run's temporary database in `folder`, or -1: the
// largest of its temporary files, as the summary grows far slower.
long TemporaryDatabaseSize(const fs::path& folder) {
  long largest = -1;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (IsTemporaryName(entry.path().filename().string())) {
      std::uintmax_t size = fs::file_size(entry.path(), error);
      if (!error) {
        largest = std::max(largest, static_cast<long>(size));
      }
    }
  }
  return largest;
}

// Waits until `ready` holds or `running` stops holding, at most a minute.
bool WaitUntil(const std::function<bool()>& ready, const std::function<bool()>& running) {
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    if (ready()) {
      return true;
    }
    if (!running()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// The program started on an 80x25 tmux terminal in `folder`.
class TerminalRun {
 public:
  TerminalRun(const fs::path& scratch, const fs::path& folder) : scratch_(scratch) {
    WriteFile(scratch / "tmux.conf", "set -g status off\n");
    const std::string pid = (scratch / "pid").string();
    const std::string status = (scratch / "status").string();
    // The inner shell becomes the program, so its number is the program's;
    // as a command in the foreground it keeps the signals' default actions.
    // After the run a mark is printed where the cursor was left, once the
    // test has looked at the cursor.
    WriteFile(scratch / "run.sh",
              "cd " + Quoted(folder.string()) + " || exit 1\n" + "sh -c " +
                  Quoted("echo $$ > " + Quoted(pid + ".new") + " && mv " + Quoted(pid + ".new") +
                         " " + Quoted(pid) + " && exec " + Quoted(TALVERN_BINARY)) +
                  "\necho $? > " + Quoted(status + ".new") + "\nmv " + Quoted(status + ".new") +
                  " " + Quoted(status) + "\nwhile [ ! -e " + Quoted((scratch / "go").string()) +
                  " ]; do sleep 0.02; done\nprintf X\nexec sleep 600\n");
    tmux_ = TmuxCommand("fault", scratch / "tmux.conf");
    ShellResult started = RunShell(tmux_ + " new-session -d -s run -x 80 -y 25 " +
                                   Quoted("sh " + Quoted((scratch / "run.sh").string())));
    if (started.exitCode != 0) {
      ADD_FAILURE() << "tmux did not start (exit status " << started.exitCode
                    << "): " << started.err;
      return;
    }
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(scratch / "pid") && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = std::atoi(ReadFile(scratch / "pid").c_str());
    if (pid_ <= 0) {
      ADD_FAILURE() << "the program did not start on the terminal";
    }
  }
  ~TerminalRun() { Shell(tmux_ + " kill-server 2>/dev/null"); }

  void Signal(int signal) {
    if (pid_ > 0) {
      ::kill(pid_, signal);
    }
  }
  bool Running() const { return pid_ > 0 && !fs::exists(scratch_ / "status"); }
  std::string Screen() { return Shell(tmux_ + " capture-pane -p -t run"); }

  struct End {
    int exitCode = -1;
    std::string screen;
    std::string cursor;  // "visible row column", from 0
    bool coloursReset = false;
  };

  End Wait() {
    End end;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Running() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (Running()) {
      ADD_FAILURE() << "the run did not end within 60 s:\n" << Screen();
      return end;
    }
    end.exitCode = std::atoi(ReadFile(scratch_ / "status").c_str());
    end.screen = Screen();
    end.cursor = Shell(tmux_ + " display -p -t run '#{cursor_flag} #{cursor_y} #{cursor_x}'");
    // The mark printed after the run takes the colours the program left.
    WriteFile(scratch_ / "go", "");
    std::string cells;
    deadline = Clock::now() + std::chrono::seconds(10);
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      cells = Shell(tmux_ + " capture-pane -e -p -t run");
    } while (cells.rfind('X') == std::string::npos && Clock::now() < deadline);
    end.coloursReset = DefaultColoursAtLastX(cells);
    return end;
  }

 private:
  static std::string Shell(const std::string& command) { return RunShell(command).out; }

  // Follows the colour settings of a capture with escapes up to its last
  // "X": true when that X has the terminal's own colours.
  static bool DefaultColoursAtLastX(const std::string& cells) {
    const std::size_t mark = cells.rfind('X');
    if (mark == std::string::npos) {
      return false;
    }
    bool defaultForeground = true;
    bool defaultBackground = true;
    for (std::size_t at = cells.find("\x1b["); at < mark; at = cells.find("\x1b[", at + 1)) {
      std::size_t end = cells.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || cells[end] != 'm') {
        continue;
      }
      std::stringstream codes(cells.substr(at + 2, end - at - 2));
      for (std::string code; std::getline(codes, code, ';');) {
        int n = code.empty() ? 0 : std::stoi(code);
        if (n == 0) {
          defaultForeground = defaultBackground = true;
        } else if (n == 39) {
          defaultForeground = true;
        } else if (n == 49) {
          defaultBackground = true;
        } else if ((n >= 30 && n <= 38) || (n >= 90 && n <= 97)) {
          defaultForeground = false;
        } else if ((n >= 40 && n <= 48) || (n >= 100 && n <= 107)) {
          defaultBackground = false;
        }
      }
    }
    return defaultForeground && defaultBackground;
  }

  fs::path scratch_;
  std::string tmux_;
  pid_t pid_ = 0;
};

// The moments a stop signal is sent at, each with the check that the run
// had reached it: what the screen shows at the end.
enum class Moment { kTitle, kPass, kDiscovery };

// Sizes that keep the run in its pass, or in discovery, for a good part of
// a second.
constexpr long kPassEntries = 200000;
constexpr long kDiscoveryFiles = 100000;

// Either no part of the panel is on `screen`, or its top and bottom edges
// stand whole: a message never writes over them.
void ExpectPanelWholeOrAbsent(const std::string& screen) {
  std::string edge;
  for (int i = 0; i < 54; ++i) {
    edge += "\u2550";
  }
  const bool top = screen.find("\u2554" + edge + "\u2557") != std::string::npos;
  const bool bottom = screen.find("\u255A" + edge + "\u255D") != std::string::npos;
  const bool any =
      screen.find("\u2554") != std::string::npos || screen.find("\u255A") != std::string::npos;
  EXPECT_EQ(any, top && bottom) << screen;
}

// A folder for a run of its own that reads what `from` holds: its files
// copied, its folders reached through symbolic links.
void ShareFolder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path there = to / entry.path().filename();
    if (entry.is_directory()) {
      fs::create_directory_symlink(fs::absolute(entry.path()), there);
    } else {
      fs::copy_file(entry.path(), there);
    }
  }
}

// Runs the case in `folder` once per stop signal, on a pipe and on the
// terminal: the pipe's runs one after the other in `folder`, the
// terminal's side by side with them and with each other, each in a folder
// of its own that shares `folder`'s contents, and each stopped by its
// signal once it has reached the moment.
void StopAtMoment(const fs::path& scratch, const fs::path& folder, Moment moment,
                  const EarlierOutputs& earlier,
                  const std::function<void(const std::string& screen)>& reached) {
  // On a pipe the title takes no time: the signal is sent before the
  // program starts and waits, held, for it to take it before the title.
  const bool hold = moment == Moment::kTitle;
  // Whether the run in `runFolder`, on the terminal `pane` if any, has
  // reached the moment.
  auto atMoment = [&](const fs::path& runFolder, TerminalRun* pane) {
    switch (moment) {
      case Moment::kTitle:
        // The title is on screen for about two seconds: stop it once its
        // first text shows.
        return pane == nullptr || pane->Screen().find("QEL/dBASE") != std::string::npos;
      case Moment::kPass:
        // Records are written in blocks of 64 KiB: a thousand of them on
        // disk means the pass is well under way.
        return TemporaryDatabaseSize(runFolder) >= long(kHeader + 1000 * kRecord);
      case Moment::kDiscovery:
        // The catalog gives one record; the rest come from discovery.
        return TemporaryDatabaseSize(runFolder) >= long(kHeader + 300 * kRecord);
    }
    return false;
  };

  // The terminal's runs start first: their title takes two seconds, in
  // which the pipe's runs are done.
  const bool terminal = HaveTmux();
  struct Pane {
    int signal;
    fs::path folder;
    std::unique_ptr<TerminalRun> run;
    bool signalled = false;
  };
  std::vector<Pane> panes;
  for (int signal : kStopSignals) {
    if (!terminal) {
      break;
    }
    const fs::path paneScratch = scratch / ("pane-" + std::to_string(signal));
    fs::create_directories(paneScratch);
    const fs::path paneFolder = paneScratch / "run";
    ShareFolder(folder, paneFolder);
    earlier.PlaceIn(paneFolder, paneFolder);
    panes.push_back({signal, paneFolder, std::make_unique<TerminalRun>(paneScratch, paneFolder)});
  }
  for (int signal : kStopSignals) {
    SCOPED_TRACE(std::string("pipe, ") + StopWord(signal));
    earlier.PlaceIn(folder, folder);
    Child::Options options;
    options.pendingStopSignal = hold ? signal : 0;
    Child child(folder, options);
    if (!hold) {
      ASSERT_TRUE(
          WaitUntil([&] { return atMoment(folder, nullptr); }, [&] { return child.Running(); }))
          << "the moment was not reached";
      child.Signal(signal);
    }
    Outcome run = child.Wait();
    EXPECT_EQ(128 + signal, run.exitCode) << run.out << run.err;
    const std::string message = std::string(StopWord(signal)) + "; nothing was replaced";
    EXPECT_EQ("talvern: " + message + "\n", run.err);
    // The message stands on a line of its own, the last of the screen, and
    // leaves whatever was drawn whole.
    EXPECT_TRUE(("\n" + run.out).ends_with("\n" + message + "\n")) << run.out;
    ExpectPanelWholeOrAbsent(run.out);
    reached(run.out);
    earlier.ExpectUntouchedIn(folder, folder);
  }

  if (!terminal) {
    GTEST_SKIP() << "tmux is not installed: the terminal runs are skipped";
  }
  // Each pane is given its signal as soon as it reaches the moment.
  WaitUntil(
      [&] {
        bool all = true;
        for (Pane& pane : panes) {
          if (!pane.signalled && atMoment(pane.folder, pane.run.get())) {
            pane.run->Signal(pane.signal);
            pane.signalled = true;
          }
          all = all && pane.signalled;
        }
        return all;
      },
      [&] {
        return std::any_of(panes.begin(), panes.end(),
                           [](const Pane& pane) { return !pane.signalled && pane.run->Running(); });
      });
  for (Pane& pane : panes) {
    SCOPED_TRACE(std::string("terminal, ") + StopWord(pane.signal));
    EXPECT_TRUE(pane.signalled) << "the moment was not reached:\n" << pane.run->Screen();
    TerminalRun::End end = pane.run->Wait();
    EXPECT_EQ(128 + pane.signal, end.exitCode) << end.screen;
    // The message stands on a row of its own below the panel or the title.
    const std::string message = std::string(StopWord(pane.signal)) + "; nothing was replaced";
    bool ownRow = false;
    std::istringstream lines(end.screen);
    for (std::string row; std::getline(lines, row);) {
      ownRow = ownRow || row.substr(0, row.find_last_not_of(' ') + 1) == message;
    }
    EXPECT_TRUE(ownRow) << end.screen;
    ExpectPanelWholeOrAbsent(end.screen);
    reached(end.screen);
    // The cursor shown again on row 25, column 1, and the colours reset.
    EXPECT_EQ("1 24 0\n", end.cursor);
    EXPECT_TRUE(end.coloursReset);
    earlier.ExpectUntouchedIn(pane.folder, pane.folder);
  }
}

TEST(FaultRun, AStopSignalDuringTheTitleReplacesNothing) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  const fs::path folder = Example(dir.path() / "run");
  StopAtMoment(dir.path(), folder, Moment::kTitle, earlier, [](const std::string& screen) {
    // Stopped before the panel was drawn.
    EXPECT_EQ(-1, PanelCount(screen, kTotalLine)) << screen;
  });
}

TEST(FaultRun, AStopSignalMidPassReplacesNothing) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  std::string catalog;
  catalog.reserve(kPassEntries * 81);
  for (long i = 0; i < kPassEntries; ++i) {
    catalog += MainLine("F" + std::to_string(i) + ".TXT", true);
  }
  const fs::path folder = RunFolder(dir.path() / "run", "TALVERN.DBF", catalog);
  StopAtMoment(dir.path(), folder, Moment::kPass, earlier, [](const std::string& screen) {
    // Part of the catalog read and written, nothing added yet.
    long total = PanelCount(screen, kTotalLine);
    EXPECT_GE(total, 1000) << screen;
    EXPECT_LT(total, kPassEntries) << screen;
    EXPECT_EQ(0, PanelCount(screen, kAddedLine)) << screen;
  });
}

TEST(FaultRun, AStopSignalInDiscoveryReplacesNothing) {
  ScopedTempDir dir;
  const EarlierOutputs earlier = EarlierExampleOutputs(dir.path());
  const fs::path folder =
      RunFolder(dir.path() / "run", "TALVERN.DBF", MainLine("LISTED.TXT", true));
  // The search folder in memory where the system keeps a tmpfs for it:
  // its files are made there in a third of the time.
  ScopedTempDir memory("/dev/shm");
  fs::remove(folder / "FILES");
  fs::create_directory(memory.path() / "FILES");
  fs::create_directory_symlink(memory.path() / "FILES", folder / "FILES");
  for (long i = 0; i < kDiscoveryFiles; ++i) {
    std::string name = (memory.path() / "FILES" / ("N" + std::to_string(i) + ".TXT")).string();
    int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  StopAtMoment(dir.path(), folder, Moment::kDiscovery, earlier, [](const std::string& screen) {
    // The pass done, discovery under way and not finished.
    EXPECT_EQ(1, PanelCount(screen, kOfflineLine)) << screen;
    long added = PanelCount(screen, kAddedLine);
    EXPECT_GT(added, 0) << screen;
    EXPECT_LT(added, kDiscoveryFiles) << screen;
  });
}

TEST(FaultRun, AFaultLeavesThePanelWholeWithItsMessageOnARowOfItsOwn) {
  ScopedTempDir dir;
  const fs::path folder = Example(dir.path() / "run");
  fs::remove(folder / "CATALOG.QEL");
  const std::string message = "File not found: CATALOG.QEL; nothing was replaced";

  ShellResult run = RunTalvern(folder);
  EXPECT_EQ(2, run.exitCode) << run.err;
  EXPECT_TRUE(("\n" + run.out).ends_with("\n" + message + "\n")) << run.out;
  EXPECT_NE(-1, PanelCount(run.out, kTotalLine)) << run.out;
  ExpectPanelWholeOrAbsent(run.out);

  if (!HaveTmux()) {
    GTEST_SKIP() << "tmux is not installed: the terminal run is skipped";
  }
  TerminalRun pane(dir.path() / "pane", folder);
  TerminalRun::End end = pane.Wait();
  EXPECT_EQ(2, end.exitCode) << end.screen;
  EXPECT_NE(-1, PanelCount(end.screen, kTotalLine)) << end.screen;
  ExpectPanelWholeOrAbsent(end.screen);
  // Row 25 holds the message; the cursor stands below it, on the last row.
  std::vector<std::string> rows;
  std::istringstream lines(end.screen);
  for (std::string row; std::getline(lines, row);) {
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  ASSERT_GE(rows.size(), 2u) << end.screen;
  EXPECT_EQ(message, rows[rows.size() - 2]) << end.screen;
  EXPECT_EQ("1 24 0\n", end.cursor);
}

// A catalog of `count` offline entries whose descriptions are `word` and
// their number.
std::string NumberedCatalog(const std::string& word, long count) {
  std::string catalog;
  catalog.reserve(static_cast<std::size_t>(count) * 81);
  for (long i = 1; i <= count; ++i) {
    catalog += CatalogLine("F" + std::to_string(i) + ".TXT", "1", "01-01-90", '*',
                           word + " " + std::to_string(i), "CMP") +
               "\r\n";
  }
  return catalog;
}

// The descriptions of a database's records, trailing blanks cut.
std::vector<std::string> Descriptions(const std::string& database) {
  std::vector<std::string> descriptions;
  for (std::size_t at = kHeader; at + kRecord <= database.size(); at += kRecord) {
    std::string description = database.substr(at + 30, 43);
    descriptions.push_back(description.substr(0, description.find_last_not_of(' ') + 1));
  }
  return descriptions;
}

// The line the run prints for a temporary file it removed.
std::string RemovedLine(const fs::path& file) {
  return "talvern: removed " + file.string() + ", left by a run that did not end";
}

// Lines of `text`, sorted, as the order of a folder's entries is the
// system's.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The catalog renamed over the moment the run has sized it and made its
// first temporary file, while it lists a large search folder: read as it
// was when opened, whole, never the first file's length of the second.
TEST(FaultRun, ACatalogRenamedOverMidRunIsReadAsItWasOpened) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "run";
  fs::create_directories(folder / "FILES");
  // Listed before the pass; none is added, as the search list takes only
  // names beginning with Q.
  for (long i = 0; i < 20000; ++i) {
    std::string name = (folder / "FILES" / ("A" + std::to_string(i) + ".TXT")).string();
    int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  WriteFile(folder / "TALVERN.DEF", Definition("TALVERN.DBF", "FILES\\Q"));
  constexpr long kOld = 5000;
  WriteFile(folder / "CATALOG.QEL", NumberedCatalog("OLD", kOld));
  WriteFile(folder / "NEXT.QEL", NumberedCatalog("NEW", 2 * kOld));

  int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0) << std::strerror(errno);
  Child child(folder, {});
  bool renamed = false;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!renamed && child.Running() && Clock::now() < deadline) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    alignas(inotify_event) char events[4096];
    ssize_t got = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; !renamed && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && event->name[0] == '.') {
        fs::rename(folder / "NEXT.QEL", folder / "CATALOG.QEL");
        renamed = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  Outcome run = child.Wait();
  ASSERT_TRUE(renamed) << "the run made no temporary file";
  EXPECT_EQ(0, run.exitCode) << run.err;
  std::vector<std::string> expected;
  for (long i = kOld; i >= 1; --i) {
    expected.push_back("OLD " + std::to_string(i));
  }
  const std::vector<std::string> written = Descriptions(ReadFile(folder / "TALVERN.DBF"));
  const auto fromNew = std::count_if(written.begin(), written.end(),
                                     [](const std::string& text) { return text[0] == 'N'; });
  EXPECT_TRUE(expected == written)
      << written.size() << " records, " << fromNew << " of them from the catalog renamed over";
}

// A run killed mid-pass leaves its two temporary files, in the database's
// folder and in the working folder; the next run removes both and says so.
// So it does when a umask of 0666 gives the outputs no permission bits, the
// temporary files being made without a name or, where the file system
// cannot do that, with a name.
TEST(FaultRun, AKilledRunsTemporaryFilesAreRemovedByTheNextRun) {
  struct Case {
    const char* what;
    std::optional<mode_t> umask;
    std::string faults;
  } cases[] = {
      {"the usual umask", std::nullopt, ""},
      {"a umask of 0666", 0666, ""},
      {"a umask of 0666 where no file can be made without a name", 0666, "no-tmpfile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path folder =
        RunFolder(dir.path() / "run", "OUT\\TALVERN.DBF", NumberedCatalog("ENTRY", kPassEntries));
    fs::create_directories(folder / "OUT");
    {
      Child::Options options;
      options.umask = c.umask;
      options.faults = c.faults;
      Child child(folder, options);
      ASSERT_TRUE(WaitUntil(
          [&] { return TemporaryDatabaseSize(folder / "OUT") >= long(kHeader + 1000 * kRecord); },
          [&] { return child.Running(); }))
          << "the pass was not reached";
      child.Signal(SIGKILL);
      EXPECT_EQ(SIGKILL, child.Wait().killedBy);
    }
    std::vector<std::string> expected;
    for (const fs::path& place : {folder, folder / "OUT"}) {
      std::vector<std::string> left = TemporaryFiles(place);
      ASSERT_EQ(1u, left.size()) << place;
      EXPECT_TRUE(IsTemporaryName(left[0])) << left[0];
      expected.push_back(RemovedLine(place / left[0]));
    }
    expected.push_back(kEmptyFilesWarning);
    std::sort(expected.begin(), expected.end());

    WriteFile(folder / "CATALOG.QEL", NumberedCatalog("ENTRY", 3));
    Outcome next = RunChild(folder);
    EXPECT_EQ(0, next.exitCode) << next.out << next.err;
    EXPECT_EQ(expected, SortedLines(next.err));
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
    EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder / "OUT"));
    ExpectValidDatabase(ReadFile(folder / "OUT" / "TALVERN.DBF"));

    // Nothing left, nothing said of it.
    EXPECT_EQ(kEmptyFilesWarning + "\n", RunChild(folder).err);
  }
}

// The two ways the commit keeps the earlier database: linked where the
// file system has hard links, renamed where it has none; the faults that
// give each.
struct LinkCase {
  const char* what;
  std::string faults;
};
const LinkCase kLinkCases[] = {
    {"with hard links", ""},
    {"without hard links", "no-hard-links,"},
};

// The lines a run prints for the temporary files a killed run left in
// `folder`, sorted: all it may say then.
std::vector<std::string> RemovedLines(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const std::string& name : TemporaryFiles(folder)) {
    lines.push_back(RemovedLine(folder / name));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

const char kOlderBackup[] = "the older backup";

// Outputs of an earlier run in `folder`, the database older than the
// summary as a run leaves them, and an older TALVERN.DBF.bak beside them.
void PlaceEarlierOutputsAndAnOlderBackup(const EarlierOutputs& earlier, const fs::path& folder) {
  WriteFile(folder / "TALVERN.DBF.bak", kOlderBackup);
  earlier.PlaceIn(folder, folder);
}

// A run killed outright at any step of its commit, in place of each link
// and rename it makes, over the outputs of an earlier run and an older
// TALVERN.DBF.bak: the earlier database's bytes stand under its own name or
// as TALVERN.DBF.bak, which otherwise is the older backup still. The next
// run ends normally, saying only that it removed what the killed one left:
// the summary is replaced first, so a kill between the two renames leaves
// the earlier database older than the new summary, never taken for one
// changed after its run. So it does where the file system has no hard
// links and the earlier file is renamed instead: for a moment then only
// the backup holds it.
TEST(FaultRun, AKillAtEachStepOfTheCommitLeavesTheEarlierDatabase) {
  ScopedTempDir scratch;
  const EarlierOutputs earlier = EarlierExampleOutputs(scratch.path());
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.what);
    bool ended = false;
    bool summaryAlone = false;  // killed with the summary replaced, the database not
    bool onlyInBackup = false;  // killed with the earlier file in the backup alone
    bool inBoth = false;        // killed with it under both names
    for (int step = 1; step <= 30 && !ended; ++step) {
      SCOPED_TRACE("killed at name change " + std::to_string(step));
      ScopedTempDir dir;
      const fs::path folder = Example(dir.path() / "run");
      PlaceEarlierOutputsAndAnOlderBackup(earlier, folder);
      Child::Options options;
      options.faults = c.faults + "kill-at-name-change=" + std::to_string(step);
      Outcome run = RunChild(folder, options);
      ended = run.killedBy == 0;
      EXPECT_EQ(ended ? 0 : SIGKILL, ended ? run.exitCode : run.killedBy) << run.err;
      const bool inDatabase = ReadFile(folder / "TALVERN.DBF") == earlier.database;
      const std::string backup = ReadFile(folder / "TALVERN.DBF.bak");
      EXPECT_TRUE(inDatabase || backup == earlier.database);
      EXPECT_TRUE(backup == kOlderBackup || backup == earlier.database) << backup.size();
      summaryAlone = summaryAlone ||
                     (!ended && inDatabase && ReadFile(folder / "TALVERN.SUM") != earlier.summary);
      onlyInBackup = onlyInBackup ||
                     (!ended && backup == earlier.database && !fs::exists(folder / "TALVERN.DBF"));
      inBoth = inBoth || (!ended && backup == earlier.database && inDatabase);
      if (ended) {
        EXPECT_EQ(earlier.database, backup);
        ExpectValidDatabase(ReadFile(folder / "TALVERN.DBF"));
        break;
      }
      const std::vector<std::string> left = RemovedLines(folder);
      Outcome next = RunChild(folder);
      EXPECT_EQ(0, next.exitCode) << next.err;
      EXPECT_EQ(left, SortedLines(next.err));
      EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
      EXPECT_EQ(earlier.database, ReadFile(folder / "TALVERN.DBF.bak"));
    }
    EXPECT_TRUE(ended) << "the run never got through";
    EXPECT_TRUE(summaryAlone) << "no kill between the summary's and the database's renames";
    EXPECT_TRUE(c.faults.empty() ? inBoth : onlyInBackup) << "no kill between the renames";
  }
}

// A disk that fails at some step of the commit, that step alone or each
// link and rename from there on, of a run and of a write-back of the
// catalog, over the outputs of an earlier run and older backups: the
// command ends with exit 1, and its message says what stands at NAME and
// NAME.bak, which the files bear out. The same command after it ends
// normally, with nothing to say, and keeps the earlier file as NAME.bak.
TEST(FaultRun, AFailureAtEachStepOfTheCommitSaysWhatBecameOfTheEarlierFiles) {
  ScopedTempDir scratch;
  const EarlierOutputs earlier = EarlierExampleOutputs(scratch.path());
  const std::string catalog = ReadFile(Example(scratch.path() / "example") / "CATALOG.QEL");
  const std::string older = kOlderBackup;
  const std::string kOlder = ", in place of the older backup";
  const std::string kNotReplaced = "; TALVERN.SUM was replaced, TALVERN.DBF was not";
  struct Ending {
    std::string text;  // how the message ends; the first that fits is taken
    bool summaryReplaced;
    const std::string* file;  // what stands at NAME; nullptr for nothing
    const std::string* backup;
  };
  struct Case {
    std::string what;
    std::string faults;
    bool fromThereOn;
    std::vector<int> endings;  // of the command's, each met at some step
  };
  const struct Command {
    const char* what;
    std::vector<std::string> arguments;
    std::string file;
    const std::string* earlier;
    std::vector<Ending> endings;
    std::vector<Case> cases;
  } kCommands[] = {
      {"a run",
       {},
       "TALVERN.DBF",
       &earlier.database,
       {
           {"; nothing was replaced", false, &earlier.database, &older},
           {kNotReplaced, true, &earlier.database, &older},
           {kNotReplaced + "; the earlier TALVERN.DBF is also kept as TALVERN.DBF.bak" + kOlder,
            true, &earlier.database, &earlier.database},
           {kNotReplaced + "; the older TALVERN.DBF.bak is gone", true, &earlier.database, nullptr},
           {kNotReplaced +
                "; the earlier TALVERN.DBF could not be put back: it is TALVERN.DBF.bak" + kOlder,
            true, nullptr, &earlier.database},
       },
       {
           {"with hard links, from a step on", "fail-name-change=", true, {0, 1, 2}},
           {"with hard links, one step", "fail-one-name-change=", false, {0, 1, 2}},
           {"without hard links, from a step on",
            "no-hard-links,fail-name-change=",
            true,
            {0, 1, 4}},
           {"without hard links, one step",
            "no-hard-links,fail-one-name-change=",
            false,
            {0, 1, 3}},
       }},
      {"a write-back of the catalog",
       {"--write-catalog", "CATALOG.QEL"},
       "CATALOG.QEL",
       &catalog,
       {
           {": Input/output error; the earlier CATALOG.QEL is also kept as CATALOG.QEL.bak" +
                kOlder,
            false, &catalog, &catalog},
           {": Input/output error; the older CATALOG.QEL.bak is gone", false, &catalog, nullptr},
           {": Input/output error; the earlier CATALOG.QEL could not be put back: it is "
            "CATALOG.QEL.bak" +
                kOlder,
            false, nullptr, &catalog},
           {": Input/output error", false, &catalog, &older},
       },
       {
           {"with hard links, from a step on", "fail-name-change=", true, {0, 3}},
           {"with hard links, one step", "fail-one-name-change=", false, {0, 3}},
           {"without hard links, from a step on", "no-hard-links,fail-name-change=", true, {2, 3}},
           {"without hard links, one step", "no-hard-links,fail-one-name-change=", false, {1, 3}},
       }},
  };
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.what);
    const std::string backupName = command.file + ".bak";
    for (const Case& c : command.cases) {
      SCOPED_TRACE(c.what);
      bool ended = false;
      std::vector<int> met;
      // A command makes fewer than 12 names; one that fails at a single
      // step may get through all the same (a temporary file made another
      // way).
      for (int step = 1; step <= 12 && !(ended && c.fromThereOn); ++step) {
        SCOPED_TRACE("failing at name change " + std::to_string(step));
        ScopedTempDir dir;
        const fs::path folder = Example(dir.path() / "run");
        PlaceEarlierOutputsAndAnOlderBackup(earlier, folder);
        WriteFile(folder / "CATALOG.QEL.bak", kOlderBackup);
        Child::Options options;
        options.arguments = command.arguments;
        options.faults = c.faults + std::to_string(step);
        Outcome run = RunChild(folder, options);
        if (run.exitCode == 0) {
          ended = true;
          EXPECT_EQ(*command.earlier, ReadFile(folder / backupName));
          continue;
        }
        EXPECT_EQ(1, run.exitCode) << run.err;
        const auto ending =
            std::find_if(command.endings.begin(), command.endings.end(), [&](const Ending& e) {
              const std::string line = e.text + "\n";
              return run.err.size() >= line.size() &&
                     run.err.compare(run.err.size() - line.size(), line.size(), line) == 0;
            });
        ASSERT_NE(command.endings.end(), ending) << run.err;
        met.push_back(static_cast<int>(ending - command.endings.begin()));
        EXPECT_EQ(!ending->summaryReplaced, ReadFile(folder / "TALVERN.SUM") == earlier.summary);
        for (const auto& [name, bytes] :
             {std::pair{command.file, ending->file}, std::pair{backupName, ending->backup}}) {
          EXPECT_EQ(bytes != nullptr, fs::exists(folder / name)) << name;
          EXPECT_TRUE(bytes == nullptr || *bytes == ReadFile(folder / name)) << name;
        }
        EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));

        options.faults.clear();
        Outcome next = RunChild(folder, options);
        EXPECT_EQ(0, next.exitCode) << next.err;
        EXPECT_EQ("", next.err);
        EXPECT_EQ(*command.earlier, ReadFile(folder / backupName));
      }
      EXPECT_TRUE(ended) << "the command never got through";
      std::sort(met.begin(), met.end());
      met.erase(std::unique(met.begin(), met.end()), met.end());
      EXPECT_EQ(c.endings, met);
    }
  }
}

// Another process making the backup's name a second name of the earlier
// file (ln -f NAME NAME.bak) at any step of the commit, of a run and of a
// write-back of the catalog: a rename between two names of one file does
// nothing and succeeds, and the temporary name it leaves is removed all
// the same. The command ends normally, no temporary file stays, the
// earlier file is NAME.bak, and the same command after it has nothing to
// remove.
TEST(FaultRun, ABackupLinkedToTheFileMeanwhileLeavesNoTemporaryName) {
  ScopedTempDir scratch;
  const EarlierOutputs earlier = EarlierExampleOutputs(scratch.path());
  const struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* file;
  } kCases[] = {
      {"a run", {}, "TALVERN.DBF"},
      {"a write-back of the catalog", {"--write-catalog", "CATALOG.QEL"}, "CATALOG.QEL"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (int step = 1; step <= 8; ++step) {
      SCOPED_TRACE("linked before name change " + std::to_string(step));
      ScopedTempDir dir;
      const fs::path folder = Example(dir.path() / "run");
      PlaceEarlierOutputsAndAnOlderBackup(earlier, folder);
      const fs::path file = folder / c.file;
      const fs::path backup = folder / (std::string(c.file) + ".bak");
      const std::string before = ReadFile(file);
      Child::Options options;
      options.arguments = c.arguments;
      options.faults = "link-at-name-change=" + std::to_string(step) + ":" + file.string() + ":" +
                       backup.string();
      Outcome run = RunChild(folder, options);
      EXPECT_EQ(0, run.exitCode) << run.err;
      EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
      EXPECT_EQ(before, ReadFile(backup));
      options.faults.clear();
      Outcome next = RunChild(folder, options);
      EXPECT_EQ(0, next.exitCode) << next.err;
      EXPECT_EQ("", next.err);
    }
  }
}

// A write-back of the catalog killed outright at any step of its commit,
// over an older CATALOG.QEL.bak: a whole catalog, the earlier one, stands
// at CATALOG.QEL or CATALOG.QEL.bak, the other holding the older backup or
// the earlier catalog too; the write-back again ends normally, saying only
// what it removed, and leaves the earlier catalog as CATALOG.QEL.bak. So
// it does where the file system has no hard links.
TEST(FaultRun, AKillAtEachStepOfTheCatalogsCommitLeavesAWholeCatalog) {
  ScopedTempDir scratch;
  // A database of one search folder, which does not give the example's
  // catalog back.
  const EarlierOutputs outputs = EarlierExampleOutputs(scratch.path());
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.what);
    bool ended = false;
    bool inBoth = false;
    bool onlyInBackup = false;
    for (int step = 1; step <= 30 && !ended; ++step) {
      SCOPED_TRACE("killed at name change " + std::to_string(step));
      ScopedTempDir dir;
      const fs::path folder = Example(dir.path() / "run");
      outputs.PlaceIn(folder, folder);
      WriteFile(folder / "CATALOG.QEL.bak", kOlderBackup);
      const std::string earlier = ReadFile(folder / "CATALOG.QEL");
      Child::Options options;
      options.arguments = {"--write-catalog", "CATALOG.QEL"};
      options.faults = c.faults + "kill-at-name-change=" + std::to_string(step);
      Outcome run = RunChild(folder, options);
      ended = run.killedBy == 0;
      const std::string catalog = ReadFile(folder / "CATALOG.QEL");
      const std::string backup = ReadFile(folder / "CATALOG.QEL.bak");
      EXPECT_TRUE(catalog == earlier || backup == earlier);
      EXPECT_TRUE(backup == earlier || backup == kOlderBackup);
      inBoth = inBoth || (!ended && catalog == earlier && backup == earlier);
      onlyInBackup = onlyInBackup || (!ended && !fs::exists(folder / "CATALOG.QEL"));
      if (ended) {
        EXPECT_EQ(0, run.exitCode) << run.err;
        EXPECT_EQ(earlier, backup);
      }
      options.faults.clear();
      const std::vector<std::string> left = RemovedLines(folder);
      Outcome again = RunChild(folder, options);
      EXPECT_EQ(0, again.exitCode) << again.err;
      EXPECT_EQ(left, SortedLines(again.err));
      EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(folder));
      // Written back again over a whole catalog, the earlier one is kept
      // (or, where the write-back got through, the one it wrote).
      EXPECT_EQ(ended ? catalog : earlier, ReadFile(folder / "CATALOG.QEL.bak"));
    }
    EXPECT_TRUE(ended) << "the write-back never got through";
    EXPECT_TRUE(c.faults.empty() ? inBoth : onlyInBackup) << "no kill between the renames";
  }
}

// A run held by SIGSTOP mid-pass keeps its temporary files through the
// clean-up of a run and of a write-back that write beside them, each of
// which removes a stale file there; let go, it ends normally.
TEST(FaultRun, ARunInProgressKeepsItsTemporaryFiles) {
  ScopedTempDir dir;
  const fs::path held =
      RunFolder(dir.path() / "HELD", "TALVERN.DBF", NumberedCatalog("ENTRY", kPassEntries));
  // A run writing its database into HELD, and a write-back writing there.
  const fs::path other = Example(dir.path() / "other");
  Replace(other / "TALVERN.DEF", "TALVERN.DBF  the", "..\\HELD\\OTHER.DBF  the");
  const fs::path writer = Example(dir.path() / "writer");
  ASSERT_EQ(0, RunChild(writer).exitCode);

  Child child(held, {});
  ASSERT_TRUE(
      WaitUntil([&] { return TemporaryDatabaseSize(held) >= long(kHeader + 1000 * kRecord); },
                [&] { return child.Running(); }))
      << "the pass was not reached";
  child.Signal(SIGSTOP);
  std::vector<std::string> live = TemporaryFiles(held);
  ASSERT_EQ(2u, live.size());
  std::sort(live.begin(), live.end());

  struct Second {
    const char* what;
    fs::path folder;
    std::string arguments;
    fs::path shownHeld;  // how its line names HELD
  } seconds[] = {
      {"a run", other, "", other / ".." / "HELD"},
      {"a write-back", writer, "--write-catalog ../HELD/NEW.QEL", writer / ".." / "HELD"},
  };
  for (const Second& second : seconds) {
    SCOPED_TRACE(second.what);
    WriteFile(held / ".talvern-stale0", "left");
    ShellResult run = RunTalvern(second.folder, second.arguments);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(RemovedLine(second.shownHeld / ".talvern-stale0") + "\n", run.err);
    std::vector<std::string> now = TemporaryFiles(held);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(live, now);
  }
  EXPECT_TRUE(fs::exists(held / "OTHER.DBF"));
  EXPECT_TRUE(fs::exists(held / "NEW.QEL"));

  child.Signal(SIGCONT);
  Outcome run = child.Wait();
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(kEmptyFilesWarning + "\n", run.err);
  EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(held));
  const std::string database = ReadFile(held / "TALVERN.DBF");
  ExpectValidDatabase(database);
  EXPECT_EQ(kHeader + kPassEntries * kRecord + 1, database.size());
}

}  // namespace
}  // namespace talvern
