#include "disk/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor the clean-up can lock `name` through: any access mode does,
// and the file's own permission bits decide which one opens.
int OpenToLock(int folderFd, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(folderFd, name, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) {
    fd = ::openat(folderFd, name, O_WRONLY | kFlags);
  }
  return fd;
}

// Removes `name` from the folder open as `folderFd` when it is a stale
// temporary file. True when it was removed.
bool RemoveIfStale(int folderFd, const char* name) {
  // Only a regular file is opened: opening a device can do things.
  struct stat named {};
  if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
    return false;
  }
  int fd = OpenToLock(folderFd, name);
  if (fd < 0) {
    return false;
  }
  bool removed = false;
  struct stat held {};
  // Each test closes a gap. The lock fails while a live run holds it. A
  // file with no permission bits may be one whose maker has not locked it
  // yet. The name must still lead to the file locked: between the listing
  // and the lock another clean-up may have removed it, or its run renamed
  // it into place.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
      (held.st_mode & 07777) != 0 && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(held, named)) {
    removed = ::unlinkat(folderFd, name, 0) == 0;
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

int CreateLockedTemporary(const std::filesystem::path& folder, mode_t mode, int* fd,
                          std::filesystem::path* path) {
  *fd = -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path name = folder / (kTemporaryPrefix + RandomSuffix());
    // No permission bits until the lock is held: a clean-up leaves such a
    // file alone, so the moment between the create and the lock is no gap.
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
    if (::fchmod(made, mode) != 0) {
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

std::vector<std::string> RemoveStaleTemporaries(std::span<const std::filesystem::path> folders,
                                                StopFlag stop) {
  std::vector<std::string> notices;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::filesystem::path& folder : folders) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) {
      continue;
    }
    const int folderFd = ::dirfd(listing);
    struct stat facts {};
    bool fresh = ::fstat(folderFd, &facts) == 0;
    for (const auto& [device, inode] : seen) {
      fresh = fresh && !(device == facts.st_dev && inode == facts.st_ino);
    }
    if (fresh) {
      seen.emplace_back(facts.st_dev, facts.st_ino);
    }
    while (fresh && !stop.raised()) {
      const dirent* entry = ::readdir(listing);
      if (entry == nullptr) {
        break;
      }
      if (IsTemporaryName(entry->d_name) && RemoveIfStale(folderFd, entry->d_name)) {
        notices.push_back("removed " + (folder / entry->d_name).string() +
                          ", left by a run that did not end");
      }
    }
    ::closedir(listing);
  }
  return notices;
}

}  // namespace talvern
