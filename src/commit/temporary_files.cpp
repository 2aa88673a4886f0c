#include "commit/temporary_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "files/folder_reader.h"
#include "files/same_file.h"

namespace talvern {

namespace {

constexpr char kSuffixLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kSuffixLetterCount = sizeof kSuffixLetters - 1;
// Names tried before giving up when each is taken already.
constexpr int kNameAttempts = 100;

bool IsSuffixLetter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

// Six letters of the suffix, from the system's random source; from the
// clock and the process number should that fail, which only makes a taken
// name, and another try, likelier.
std::string RandomSuffix() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * 2654435761u ^
           static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
  }
  std::string suffix;
  for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) {
    suffix += kSuffixLetters[bits % kSuffixLetterCount];
    bits /= kSuffixLetterCount;
  }
  return suffix;
}

// Takes the lock, waiting out a clean-up that holds it for a moment to
// look at the file. False when the file system has no locks.
bool Lock(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The mode every temporary file has while its run writes it: its owner's
// alone, yet enough for that owner's next run to open it to look at it.
constexpr mode_t kWritingMode = 0600;
// How long a file without permission bits may be one being made.
constexpr time_t kMakingSeconds = 60;

// The name of `fd` under /proc, which opens, links or changes the very file
// the descriptor holds, whatever name it has or lacks.
std::string ProcName(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Whether `facts` may be those of a file being made at this moment: no
// permission bits, and modified less than a minute ago (or in the future).
bool MayBeBeingMade(const struct stat& facts) {
  if ((facts.st_mode & 07777) != 0) {
    return false;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - facts.st_mtim.tv_sec <= kMakingSeconds;
}

// Gives the unnamed file `fd` the name `name`: through /proc, or where that
// is not mounted through the descriptor itself, which the system allows
// privileged processes only. 0 or the errno of the link.
int GiveName(int fd, const char* name) {
  if (::linkat(AT_FDCWD, ProcName(fd).c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  if (errno == EEXIST) {
    return EEXIST;
  }
  return ::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// What the unnamed way gives when the file system cannot make such a file,
// or cannot name it: the named way is taken then.
constexpr int kNoUnnamedFile = -1;

// Makes the file without a name, gives it its mode and its lock, and only
// then a name: no clean-up ever sees it unlocked.
int CreateUnnamed(const std::filesystem::path& folder, int* fd, std::filesystem::path* path) {
  int made =
      ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kWritingMode);
  if (made < 0) {
    // A kernel without O_TMPFILE opens the folder itself and refuses to
    // write it (EISDIR); a file system without it says so in one of these.
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS
               ? kNoUnnamedFile
               : errno;
  }
  // The umask may have taken bits of the mode away.
  if (::fchmod(made, kWritingMode) != 0) {
    int error = errno;
    ::close(made);
    return error;
  }
  Lock(made);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path name = folder / (kTemporaryPrefix + RandomSuffix());
    int error = GiveName(made, name.c_str());
    if (error == EEXIST) {
      continue;
    }
    if (error != 0) {
      // No /proc and no privilege, say: the named way reports any fault
      // of the folder itself.
      ::close(made);
      return kNoUnnamedFile;
    }
    *fd = made;
    *path = std::move(name);
    return 0;
  }
  ::close(made);
  return EEXIST;
}

// Makes the file under its name with no permission bits: a clean-up leaves
// such a file alone while it is new, so the moment between the create and
// the lock is no gap; then gives it its mode.
int CreateNamed(const std::filesystem::path& folder, int* fd, std::filesystem::path* path) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path name = folder / (kTemporaryPrefix + RandomSuffix());
    int made = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (made < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return errno;
    }
    const bool locked = Lock(made);
    struct stat held {};
    struct stat named {};
    if (locked && (::fstat(made, &held) != 0 || ::lstat(name.c_str(), &named) != 0 ||
                   !SameFile(held, named))) {
      // Someone else removed the name before the lock was ours; it is not
      // ours to remove now.
      ::close(made);
      continue;
    }
    if (::fchmod(made, kWritingMode) != 0) {
      int error = errno;
      ::unlink(name.c_str());
      ::close(made);
      return error;
    }
    *fd = made;
    *path = std::move(name);
    return 0;
  }
  return EEXIST;
}

// A descriptor the clean-up can lock `name` through: any access mode does,
// and the file's own permission bits decide which one opens; without
// `mayWrite`, only reading.
int OpenToLock(int folderFd, const char* name, bool mayWrite = true) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(folderFd, name, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES && mayWrite) {
    fd = ::openat(folderFd, name, O_WRONLY | kFlags);
  }
  return fd;
}

// For a file without permission bits that this process may not open: gives
// the file `named` describes the mode 0600 and opens it, if its owner may.
// The mode is given and opened through a descriptor of the file itself, so
// a name changed meanwhile cannot lead elsewhere. -1 when it cannot.
int LendModeAndOpen(int folderFd, const char* name, const struct stat& named) {
  int file = ::openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) {
    return -1;
  }
  int fd = -1;
  struct stat facts {};
  const std::string self = ProcName(file);
  if (::fstat(file, &facts) == 0 && SameFile(facts, named) && (facts.st_mode & 07777) == 0 &&
      ::chmod(self.c_str(), kWritingMode) == 0) {
    fd = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      ::chmod(self.c_str(), 0);
    }
  }
  ::close(file);
  return fd;
}

// Removes `name` from the folder open as `folderFd` when it is a stale
// temporary file; with kNameOnly only tells whether it would. True when it
// was, or would be, removed.
bool RemoveIfStale(int folderFd, const char* name, Leftovers leftovers) {
  // Only a regular file is opened: opening a device can do things.
  struct stat named {};
  if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      MayBeBeingMade(named)) {
    return false;
  }
  const bool nameOnly = leftovers == Leftovers::kNameOnly;
  int fd = OpenToLock(folderFd, name, !nameOnly);
  if (fd < 0 && errno == EACCES && nameOnly) {
    // Looking closer would take opening it for writing or lending it a
    // mode: it is named when the clean-up could, as it most likely would
    // remove it then.
    return (named.st_mode & 07777) == 0 ? named.st_uid == ::geteuid()
                                        : ::faccessat(folderFd, name, W_OK, AT_EACCESS) == 0;
  }
  const bool lent = fd < 0 && errno == EACCES && (named.st_mode & 07777) == 0;
  if (lent) {
    fd = LendModeAndOpen(folderFd, name, named);
  }
  if (fd < 0) {
    return false;
  }
  bool removed = false;
  struct stat held {};
  // Each test closes a gap. The lock fails while a live run holds it. A
  // file with no permission bits may be one whose maker has not locked it
  // yet, unless it is older than that takes. The name must still lead to
  // the file locked: between the listing and the lock another clean-up may
  // have removed it, or its run renamed it into place.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0) {
    if (lent) {
      held.st_mode &= ~static_cast<mode_t>(07777);
    }
    removed = !MayBeBeingMade(held) &&
              ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
              SameFile(held, named) &&
              (leftovers == Leftovers::kNameOnly || ::unlinkat(folderFd, name, 0) == 0);
  }
  // A file kept, a live run's above all, gets back the mode it had.
  if (lent && !removed) {
    ::fchmod(fd, 0);
  }
  ::close(fd);
  return removed;
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
  const std::string_view prefix = kTemporaryPrefix;
  if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix)) {
    return false;
  }
  for (char c : name.substr(prefix.size())) {
    if (!IsSuffixLetter(c)) {
      return false;
    }
  }
  return true;
}

int CreateLockedTemporary(const std::filesystem::path& folder, int* fd,
                          std::filesystem::path* path) {
  *fd = -1;
  int error = CreateUnnamed(folder, fd, path);
  return error == kNoUnnamedFile ? CreateNamed(folder, fd, path) : error;
}

int LinkLockedTemporary(const std::filesystem::path& file, int* lockFd,
                        std::filesystem::path* link) {
  *lockFd = OpenToLock(AT_FDCWD, file.c_str());
  // Held by another for more than a moment: linked unlocked all the same.
  if (*lockFd >= 0 && ::flock(*lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(*lockFd);
    *lockFd = -1;
  }
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    std::filesystem::path name = file.parent_path() / (kTemporaryPrefix + RandomSuffix());
    if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), 0) == 0) {
      *link = std::move(name);
      return 0;
    }
    error = errno;
  }
  if (*lockFd >= 0) {
    ::close(*lockFd);
    *lockFd = -1;
  }
  return error;
}

std::vector<std::string> RemoveStaleTemporaries(std::span<const std::filesystem::path> folders,
                                                StopFlag stop, Leftovers leftovers) {
  std::vector<std::string> notices;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::filesystem::path& folder : folders) {
    FolderReader listing;
    if (listing.Open(folder.c_str()) != 0) {
      continue;
    }
    const int folderFd = listing.fd();
    struct stat facts {};
    bool fresh = ::fstat(folderFd, &facts) == 0;
    for (const auto& [device, inode] : seen) {
      fresh = fresh && !(device == facts.st_dev && inode == facts.st_ino);
    }
    if (fresh) {
      seen.emplace_back(facts.st_dev, facts.st_ino);
    }
    // A listing cut short leaves some files to the next run: nothing is
    // lost by it.
    FolderReader::Entry entry;
    while (fresh && !stop.raised() && listing.Next(&entry)) {
      if (!IsTemporaryName(entry.name)) {
        continue;
      }
      const std::string name(entry.name);
      if (RemoveIfStale(folderFd, name.c_str(), leftovers)) {
        notices.push_back((leftovers == Leftovers::kNameOnly ? "would remove " : "removed ") +
                          (folder / name).string() + ", left by a run that did not end");
      }
    }
  }
  return notices;
}

}  // namespace talvern
