#include "disk/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace talvern {

namespace {

// The mode a newly created file gets: read and write for all, less the
// process's umask (mkstemp alone would make it private).
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

DurableFile::~DurableFile() {
  Discard();
}

bool DurableFile::Open(const std::filesystem::path& target, std::string shownName) {
  Discard();
  target_ = target;
  shownName_ = std::move(shownName);
  error_.clear();
  std::filesystem::path folder = target.parent_path();
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) {
    return Fail(errno);
  }
  temporary_ = pattern;
  if (::fchmod(fd_, NewFileMode()) != 0) {
    return Fail(errno);
  }
  return true;
}

bool DurableFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    return Fail(EBADF);
  }
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool DurableFile::Commit() {
  if (fd_ < 0) {
    return Fail(EBADF);
  }
  if (::fsync(fd_) != 0) {
    return Fail(errno);
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    return Fail(errno);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return Fail(errno);
  }
  temporary_.clear();
  std::filesystem::path folder = target_.parent_path();
  int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    return Fail(errno);
  }
  bool synced = ::fsync(folderFd) == 0;
  int syncError = errno;
  ::close(folderFd);
  return synced || Fail(syncError);
}

bool DurableFile::Fail(int errorNumber) {
  if (errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG) {
    error_ = "Disk full writing " + shownName_;
  } else {
    error_ = "Cannot write " + shownName_ + ": " + std::strerror(errorNumber);
  }
  Discard();
  return false;
}

void DurableFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace talvern
